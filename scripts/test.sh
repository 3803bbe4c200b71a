#!/usr/bin/env bash
# Sets up the machine, builds everything with the tests and runs them all through ctest under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/test --parallel "$jobs"

# No display on CI: the GUI and hosting tests run in a virtual X server. Every test passes the first
# time or fails the run: no retries.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build/test --output-on-failure --timeout 600 -j "$jobs"

# The state fuzzer: arbitrary bytes as a host's state blob, for a bounded time. A build of its own with
# clang, libFuzzer, ASan and UBSan that holds only the fuzz target and what it links. It starts from the
# seed corpus in tests/fixtures/state-corpus, where every input that ever made it fail is kept; new inputs
# go to a corpus inside the build folder.
fuzz_build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVO_BUILD_FUZZ=ON -DTARVO_BUILD_PLUGIN=OFF -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_TOOLS=OFF \
    -DTARVO_BUILD_BENCHMARKS=OFF -DTARVO_SANITIZER=address
cmake --build "$fuzz_build" --target tarvo_state_fuzzer --parallel "$jobs"

mkdir -p "$fuzz_build/corpus" "$fuzz_build/crashes"
if ! "$fuzz_build/tests/fuzz/tarvo_state_fuzzer" -max_total_time=60 -timeout=20 -max_len=65536 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/crashes/" \
        "$fuzz_build/corpus" tests/fixtures/state-corpus; then
    echo "The state fuzzer failed; the input is in $fuzz_build/crashes/. Fix the fault and add the input to" \
         "tests/fixtures/state-corpus." >&2
    exit 1
fi

# AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite, ThreadSanitizer over the concurrency
# tests; both host the Release bundles built above.
bash scripts/sanitizers.sh
