#!/usr/bin/env bash
# CI's one clang build, in build/asan: AddressSanitizer + UndefinedBehaviorSanitizer over the suite, the
# VST3 and LV2 bundles with their own code and the guarded JUCE wrappers instrumented (the host tests load
# them), and the libFuzzer targets, which share its instrumented product code. scripts/ci/sanitizers.sh
# runs the suite, scripts/ci/fuzz.sh the fuzzers; both run this first, which costs a few seconds when
# nothing changed. JUCE's modules are not compiled again, neither for the tests nor for the bundles: it links
# the Release build's (scripts/ci/release-build.sh, run first), whose artwork tool also draws the images.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-paths.sh

bash scripts/ci/release-build.sh

# A build folder configured with GCC (as the sanitizer build once was) cannot switch compilers.
if [ -f "$clang_build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$clang_build/CMakeCache.txt"; then
    rm -rf "$clang_build"
fi
# -O1 with line tables only: the usual sanitizer set-up, and it keeps the build short on two cores.
CC=clang CXX=clang++ cmake -S . -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTARVO_BUILD_BENCHMARKS=OFF "-DTARVO_HOST_BUNDLE_DIR=$bundles" "-DTARVO_ARTWORK_TOOL=$artwork" \
    -DTARVO_SANITIZER=address -DTARVO_BUILD_FUZZ=ON -DTARVO_BUILD_PLUGIN=ON "-DTARVO_PLUGIN_FORMATS=VST3;LV2" \
    "-DTARVO_JUCE_BASE_LIBRARY=$juce_base" "-DTARVO_PLUGIN_JUCE_FROM_BUILD=$release_build" >/dev/null
cmake --build "$clang_build" --parallel "$jobs"
