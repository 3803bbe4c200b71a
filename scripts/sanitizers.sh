#!/usr/bin/env bash
# Sanitizer runs, after scripts/test.sh has built the Release bundles in build/test:
#   AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite (with the replay of every fuzz corpus),
#   ThreadSanitizer over the concurrency tests.
# The project's code compiled here is instrumented, JUCE's modules are not. The ASan build also builds the VST3
# and LV2 bundles with the plug-in's code and the guarded JUCE wrappers instrumented, which the host tests load,
# so that a bad read of a host's data, or a refresh that reaches a parameter after its instance is gone, fails a
# test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

# TARVO_JOBS caps the parallelism on a shared machine; TARVO_BUNDLE_DIR points at another Release build.
jobs=${TARVO_JOBS:-$(nproc)}
bundles=${TARVO_BUNDLE_DIR:-"$PWD/build/test/MorvishTarvoX_artefacts/Release"}
if [ ! -d "$bundles/VST3" ] || [ ! -d "$bundles/LV2" ]; then
    echo "no built bundles in $bundles: run scripts/test.sh first (or set TARVO_BUNDLE_DIR)" >&2
    exit 1
fi
# The artwork tool of that build draws the images here too, so JUCE is not compiled again for it.
artwork=${TARVO_ARTWORK_TOOL:-"$PWD/build/test/tools/artwork/tarvo_artwork_artefacts/Release/tarvo_artwork"}
[ -x "$artwork" ] || artwork=""
# -O1 with line tables only: the usual sanitizer set-up, and it keeps the builds short on two cores.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTARVO_BUILD_BENCHMARKS=OFF
        "-DTARVO_HOST_BUNDLE_DIR=$bundles" "-DTARVO_ARTWORK_TOOL=$artwork")

run_suite() {
    local name=$1 dir=$2; shift 2
    count_tests "$name" xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$((2 * jobs))" "$@"
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# JUCE's modules stay as they ship here: link the Release build's copy instead of compiling it again.
juce_base=${TARVO_JUCE_BASE_LIBRARY:-"$PWD/build/test/libtarvo_juce_base.a"}
[ -f "$juce_base" ] || juce_base=""
cmake -S . -B build/asan "${common[@]}" -DTARVO_SANITIZER=address -DTARVO_BUILD_PLUGIN=ON "-DTARVO_PLUGIN_FORMATS=VST3;LV2" \
    "-DTARVO_JUCE_BASE_LIBRARY=$juce_base"
cmake --build build/asan --parallel "$jobs"
stage_done "AddressSanitizer build"
# LeakSanitizer crashes at exit after dlclose of a hosted bundle.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp" \
    run_suite "AddressSanitizer suite" build/asan
stage_done "AddressSanitizer suite"

echo "== ThreadSanitizer (concurrency tests)"
cmake -S . -B build/tsan "${common[@]}" -DTARVO_BUILD_TOOLS=OFF -DTARVO_SANITIZER=thread -DTARVO_BUILD_PLUGIN=OFF
cmake --build build/tsan --parallel "$jobs" --target tarvo_concurrency_tests
stage_done "ThreadSanitizer build"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
    count_tests "ThreadSanitizer tests" xvfb-run -a -s "-screen 0 1280x1024x24" build/tsan/tests/tarvo_concurrency_tests
stage_done "ThreadSanitizer tests"
