# TARVO_SANITIZER=address builds ASan+UBSan, =thread builds TSan; applied to everything compiled here.
set(TARVO_SANITIZER_FLAGS "")
if(TARVO_SANITIZER STREQUAL "address")
    # UBSan stays recoverable so that its suppressions file works; UBSAN_OPTIONS=halt_on_error=1 still stops
    # at the first report that is not suppressed (scripts/sanitizers.sh).
    set(TARVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(TARVO_SANITIZER STREQUAL "thread")
    set(TARVO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TARVO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TARVO_SANITIZER '${TARVO_SANITIZER}'")
endif()

function(tarvo_apply_sanitizer target)
    if(TARVO_SANITIZER_FLAGS)
        target_compile_options(${target} PUBLIC ${TARVO_SANITIZER_FLAGS})
        target_link_options(${target} PUBLIC ${TARVO_SANITIZER_FLAGS})
    endif()
endfunction()
