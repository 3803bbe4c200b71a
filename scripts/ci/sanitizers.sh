#!/usr/bin/env bash
# CI's sanitizer stages:
#   AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite (with the replay of every fuzz corpus),
#   in the clang build (scripts/ci/clang-build.sh, run first);
#   ThreadSanitizer over the concurrency tests, in a GCC build of its own (build/tsan).
# The project's code compiled here is instrumented; JUCE's modules are for ThreadSanitizer, which must see
# every synchronisation, not for AddressSanitizer. The clang build's VST3 and LV2 bundles have the plug-in's
# code and the guarded JUCE wrappers instrumented and the host tests load them, so that a bad read of a
# host's data, or a refresh that reaches a parameter after its instance is gone, fails a test.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/stages.sh
source scripts/lib/ci-paths.sh

run_suite() {
    local name=$1 dir=$2; shift 2
    count_tests "$name" xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure -j "$((2 * jobs))" "$@"
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/ci/clang-build.sh
stage_done "AddressSanitizer build"
# LeakSanitizer crashes at exit after dlclose of a hosted bundle.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp" \
    run_suite "AddressSanitizer suite" "$clang_build"
stage_done "AddressSanitizer suite"

echo "== ThreadSanitizer (concurrency tests)"
# -O1 with line tables only, as in the clang build.
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTARVO_BUILD_BENCHMARKS=OFF -DTARVO_BUILD_TOOLS=OFF \
    "-DTARVO_HOST_BUNDLE_DIR=$bundles" "-DTARVO_ARTWORK_TOOL=$artwork" -DTARVO_SANITIZER=thread \
    -DTARVO_BUILD_PLUGIN=OFF >/dev/null
cmake --build "$tsan_build" --parallel "$jobs" --target tarvo_concurrency_tests
stage_done "ThreadSanitizer build"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
    count_tests "ThreadSanitizer tests" xvfb-run -a -s "-screen 0 1280x1024x24" "$tsan_build/tests/tarvo_concurrency_tests"
stage_done "ThreadSanitizer tests"
