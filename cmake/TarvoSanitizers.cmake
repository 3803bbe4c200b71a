# TARVO_SANITIZER=address builds ASan+UBSan, =thread builds TSan; applied to everything compiled here.
set(TARVO_SANITIZER_FLAGS "")
if(TARVO_SANITIZER STREQUAL "address")
    # UBSan stays recoverable so that its suppressions file works; UBSAN_OPTIONS=halt_on_error=1 still stops
    # at the first report that is not suppressed (scripts/ci/sanitizers.sh).
    set(TARVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(TARVO_SANITIZER STREQUAL "thread")
    set(TARVO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TARVO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TARVO_SANITIZER '${TARVO_SANITIZER}'")
endif()

# clang links its sanitizer runtime statically into executables only, and JUCE links the plug-in with
# --no-undefined: the instrumented bundles and the executables that load them take the shared runtime
# instead, found through the rpath. Everything else keeps the static one (libFuzzer wants it first).
set(TARVO_SHARED_SANITIZER_RUNTIME "")
if(TARVO_SANITIZER STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE tarvo_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(tarvo_asan_runtime_dir "${tarvo_asan_runtime}" DIRECTORY)
    set(TARVO_SHARED_SANITIZER_RUNTIME -shared-libsan "-Wl,-rpath,${tarvo_asan_runtime_dir}")
endif()

function(tarvo_use_shared_sanitizer_runtime target)
    if(TARVO_SHARED_SANITIZER_RUNTIME)
        target_link_options(${target} PRIVATE ${TARVO_SHARED_SANITIZER_RUNTIME})
    endif()
endfunction()

function(tarvo_apply_sanitizer target)
    if(TARVO_SANITIZER_FLAGS)
        target_compile_options(${target} PUBLIC ${TARVO_SANITIZER_FLAGS})
        target_link_options(${target} PUBLIC ${TARVO_SANITIZER_FLAGS})
    endif()
endfunction()
