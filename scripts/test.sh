#!/usr/bin/env bash
# Sets up the machine, builds everything with the tests and runs them all: the suite through ctest under
# Xvfb, the fuzz targets and the sanitizer runs. Each stage is a script of scripts/ci/ that can also run
# alone (it builds what it needs first); each prints its time, and the last line sums up every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

# Every suite adds its totals here; the last line sums them up, also when a stage fails.
TARVO_TALLY=$(mktemp "${TMPDIR:-/tmp}/tarvo-tally-XXXXXX")
export TARVO_TALLY
trap 'status=$?; print_verdict "$status"; rm -f "$TARVO_TALLY"; exit "$status"' EXIT

bash scripts/lib/setup.sh
stage_done "set-up"

bash scripts/check-format.sh
stage_done "formatting"

# The Release build (build/test) and its suite.
bash scripts/ci/suite.sh
stage_resume

# One clang build (build/asan) for AddressSanitizer + UndefinedBehaviorSanitizer and the fuzz targets.
bash scripts/ci/clang-build.sh
stage_done "clang build (ASan+UBSan, fuzz targets)"

# AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite, ThreadSanitizer over the concurrency
# tests; both host the Release bundles built above where a format is not instrumented.
bash scripts/ci/sanitizers.sh
stage_resume

# The fuzz targets, each for a bounded time.
bash scripts/ci/fuzz.sh
