// JUCE's LV2 helper, in a sanitizer build: it loads the instrumented plug-in library to write the bundle's
// Turtle and unloads it again, and LeakSanitizer fails at exit after such an unload.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
