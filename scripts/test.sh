#!/usr/bin/env bash
# Sets up the machine, builds everything with the tests and runs them all through ctest under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

# Every suite adds its totals here; the last line sums them up, also when a stage fails.
TARVO_TALLY=$(mktemp "${TMPDIR:-/tmp}/tarvo-tally-XXXXXX")
export TARVO_TALLY
trap 'status=$?; print_verdict "$status"; rm -f "$TARVO_TALLY"; exit "$status"' EXIT

bash scripts/setup.sh
stage_done "set-up"

bash scripts/check-format.sh
stage_done "formatting"

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/test --parallel "$jobs"
stage_done "Release build"

# No display on CI: the GUI and hosting tests run in a virtual X server. Every test passes the first
# time or fails the run: no retries. Many tests wait on timers and the X server, so twice as many run as
# there are cores.
count_tests "suite" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build/test --output-on-failure --timeout 600 -j "$((2 * jobs))"
stage_done "test suite"

# The fuzz targets, each for a bounded time (scripts/fuzz.sh).
bash scripts/fuzz.sh

# AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite, ThreadSanitizer over the concurrency
# tests; both host the Release bundles built above.
bash scripts/sanitizers.sh
