# Warning flags for the project's own sources only: JUCE's module sources are compiled without them,
# and JUCE's headers are included as system headers (see TarvoJuceBase.cmake).
set(TARVO_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wreorder
    -Wsign-compare -Wsign-conversion -Wfloat-conversion -Wunused-parameter -Wuninitialized
    -Wcast-align -Wno-ignored-qualifiers -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND TARVO_WARNING_FLAGS -Wno-gnu-zero-variadic-macro-arguments)
endif()
