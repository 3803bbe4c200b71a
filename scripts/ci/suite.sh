#!/usr/bin/env bash
# CI's test suite: every test of the Release build (scripts/ci/release-build.sh, run first) through ctest
# under Xvfb. Every test passes the first time or fails the run: no retries. Each test has its own
# time-out (tests/TestTimeouts.cmake), so a hang is reported within seconds, not minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/stages.sh
source scripts/lib/ci-paths.sh

bash scripts/ci/release-build.sh
stage_done "Release build"

# Many tests wait on timers and the X server, so twice as many run as there are cores.
count_tests "suite" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$release_build" --output-on-failure -j "$((2 * jobs))"
stage_done "test suite"
