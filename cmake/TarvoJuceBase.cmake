# JUCE settings shared by the plug-in and by tarvo_juce_base, and tarvo_juce_base itself: the JUCE
# modules compiled once into a static library for the tests, tools and benchmarks, so that each of
# those executables does not compile JUCE again.

set(TARVO_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1      # the parameter context menu is shown synchronously
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

set(TARVO_JUCE_MODULES
    juce::juce_audio_utils juce::juce_audio_processors juce::juce_audio_formats juce::juce_audio_devices
    juce::juce_audio_basics juce::juce_dsp juce::juce_gui_extra juce::juce_gui_basics juce::juce_graphics
    juce::juce_events juce::juce_data_structures juce::juce_core)

find_package(PkgConfig REQUIRED)
# Debian's JUCE uses the system codec libraries instead of its bundled copies.
pkg_check_modules(TARVO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

get_target_property(TARVO_JUCE_MODULES_DIR juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

set(tarvo_juce_base_definitions
    ${TARVO_JUCE_DEFINITIONS}
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1            # tests host the built bundles the way a DAW does
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)
set(tarvo_juce_base_links PkgConfig::TARVO_CODECS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# An AddressSanitizer or fuzz build whose JUCE stays as it ships links the library of a Release build with these same
# settings instead of compiling JUCE again; the usage requirements are those the modules give.
set(TARVO_JUCE_BASE_LIBRARY "" CACHE FILEPATH "A libtarvo_juce_base.a built elsewhere with the same settings")
if(TARVO_JUCE_BASE_LIBRARY)
    if(TARVO_SANITIZER STREQUAL "thread")
        message(FATAL_ERROR "ThreadSanitizer builds instrument JUCE: leave TARVO_JUCE_BASE_LIBRARY empty")
    endif()
    add_library(tarvo_juce_base STATIC IMPORTED GLOBAL)
    set_target_properties(tarvo_juce_base PROPERTIES IMPORTED_LOCATION "${TARVO_JUCE_BASE_LIBRARY}")
    target_link_libraries(tarvo_juce_base INTERFACE ${tarvo_juce_base_links}
        juce::pkgconfig_juce_audio_devices_LINUX_DEPS juce::pkgconfig_juce_graphics_LINUX_DEPS
        juce::juce_atomic_wrapper z rt dl pthread)
    set(tarvo_module_definitions LINUX=1)
    foreach(module IN LISTS TARVO_JUCE_MODULES)
        string(REPLACE "juce::" "" module "${module}")
        list(APPEND tarvo_module_definitions JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_definitions(tarvo_juce_base INTERFACE ${tarvo_juce_base_definitions} ${tarvo_module_definitions})
    _juce_add_standard_defs(tarvo_juce_base)
    target_include_directories(tarvo_juce_base SYSTEM INTERFACE ${TARVO_JUCE_MODULES_DIR})
    return()
endif()

add_library(tarvo_juce_base STATIC)
# JUCE's recommended flags (-O3 in Release) stay private: a consumer keeps its own optimisation level.
target_link_libraries(tarvo_juce_base PRIVATE ${TARVO_JUCE_MODULES} juce::juce_recommended_config_flags
    PUBLIC ${tarvo_juce_base_links})
target_compile_definitions(tarvo_juce_base PUBLIC ${tarvo_juce_base_definitions})
_juce_add_standard_defs(tarvo_juce_base)
_juce_get_module_definitions(tarvo_juce_base ON tarvo_enabled_modules)
target_compile_definitions(tarvo_juce_base INTERFACE ${tarvo_enabled_modules})
target_include_directories(tarvo_juce_base SYSTEM INTERFACE ${TARVO_JUCE_MODULES_DIR})
set_target_properties(tarvo_juce_base PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE itself is instrumented for ThreadSanitizer, which must see every synchronisation, and for a fuzz
# build that compiles it. For the AddressSanitizer suite the project's code is checked and JUCE stays as it
# ships (see TARVO_JUCE_BASE_LIBRARY above).
if(TARVO_SANITIZER STREQUAL "thread" OR TARVO_BUILD_FUZZ)
    tarvo_apply_sanitizer(tarvo_juce_base)
endif()
