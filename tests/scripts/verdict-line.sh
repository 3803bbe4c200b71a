#!/usr/bin/env bash
# The test command's last line: scripts/lib/stages.sh sums every counted suite (ctest's summary, GoogleTest's
# PASSED/FAILED lines, results added by a script) and says FAILED when a stage failed or a test failed.
# Usage: verdict-line.sh SOURCE_FOLDER
set -euo pipefail
source_dir="$1"
fail() { echo "FAILED: $*" >&2; exit 1; }

# last_line SCRIPT: the last line a test-command-like script prints, run with the real scripts/lib/stages.sh.
last_line() {
    bash -c "set -euo pipefail
        source '$source_dir/scripts/lib/stages.sh'
        TARVO_TALLY=\$(mktemp); export TARVO_TALLY
        trap 'status=\$?; print_verdict \"\$status\"; rm -f \"\$TARVO_TALLY\"; exit \"\$status\"' EXIT
        $1" 2>/dev/null | tail -n 1 || true
}

ctest_ok='count_tests suite echo "100% tests passed, 0 tests failed out of 12"'
gtest_ok='count_tests threads echo "[  PASSED  ] 7 tests."'
line=$(last_line "$ctest_ok; $gtest_ok; tally_add fuzz 1 0; tally_add fuzz 1 0")
[[ "$line" =~ ^==\ PASSED:\ 21\ passed,\ 0\ failed\ \(suite\ 12\ of\ 12,\ threads\ 7\ of\ 7,\ fuzz\ 2\ of\ 2\)\;\ [0-9]+\ s\ in\ all$ ]] ||
    fail "all passing: $line"

ctest_bad='count_tests suite bash -c "echo \"95% tests passed, 1 tests failed out of 20\"; exit 8"'
line=$(last_line "$ctest_bad; echo not reached")
[[ "$line" == "== FAILED: 19 passed, 1 failed (suite 19 of 20);"* ]] || fail "a failing suite: $line"

gtest_bad='count_tests threads bash -c "echo \"[  PASSED  ] 5 tests.\"; echo \"[  FAILED  ] 2 tests, listed below:\"; exit 1"'
line=$(last_line "$gtest_bad")
[[ "$line" == "== FAILED: 5 passed, 2 failed (threads 5 of 7);"* ]] || fail "failing GoogleTest cases: $line"

# A suite that dies before printing any count still counts as one failure.
line=$(last_line "count_tests crashed false")
[[ "$line" == "== FAILED: 0 passed, 1 failed (crashed 0 of 1);"* ]] || fail "a crashed suite: $line"

# A stage failing outside any suite (a build) fails the verdict though every counted test passed.
line=$(last_line "$ctest_ok; false")
[[ "$line" == "== FAILED: 12 passed, 0 failed (suite 12 of 12);"* ]] || fail "a failed stage: $line"
echo "verdict lines as expected"
