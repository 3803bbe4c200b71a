# Sourced by scripts/test.sh and the stages of scripts/ci/: after each stage, one line with its own time
# and the time since the test command started (TARVO_STAGE_START is inherited by the scripts it calls).
# Suites run through count_tests add their totals to a tally file that the test command sums up in its
# last line.
: "${TARVO_STAGE_START:=$(date +%s)}"
export TARVO_STAGE_START
tarvo_stage_begin=$(date +%s)

stage_done() {
  local now
  now=$(date +%s)
  printf '== %s: %d s (%d s elapsed)\n' "$1" "$((now - tarvo_stage_begin))" "$((now - TARVO_STAGE_START))"
  tarvo_stage_begin=$now
}

# stage_resume: the next stage's time starts now, after a script of its own printed its stages' lines.
stage_resume() {
  tarvo_stage_begin=$(date +%s)
}

# count_tests NAME COMMAND...: runs COMMAND (ctest or a GoogleTest executable), shows its output and adds
# its passed and failed counts to the tally as "NAME<TAB>passed<TAB>failed". Returns COMMAND's status.
count_tests() {
  local name=$1 log rc=0
  shift
  log=$(mktemp "${TMPDIR:-/tmp}/tarvo-suite-XXXXXX")
  { "$@" 2>&1 | tee "$log"; rc=${PIPESTATUS[0]}; } || true
  if [ -n "${TARVO_TALLY:-}" ]; then
    awk -v name="$name" -v rc="$rc" '
      /tests passed, [0-9]+ tests? failed out of/ { total = $NF; failed = $4; ctest = 1 }
      /^\[  PASSED  \] [0-9]+ test/ { passed = $4 }
      /^\[  FAILED  \] [0-9]+ test/ { failed = $4 }
      END {
        if (ctest) passed = total - failed
        if (passed + failed == 0 && rc != 0) failed = 1
        printf "%s\t%d\t%d\n", name, passed, failed
      }' "$log" >>"$TARVO_TALLY"
  fi
  rm -f "$log"
  return "$rc"
}

# tally_add NAME PASSED FAILED: a result counted by the script itself (a fuzz target).
tally_add() {
  [ -z "${TARVO_TALLY:-}" ] || printf '%s\t%d\t%d\n' "$1" "$2" "$3" >>"$TARVO_TALLY"
}

# The last line: every suite's totals, passed or failed, and the whole time.
print_verdict() {
  local status=$1 now
  now=$(date +%s)
  awk -F'\t' -v status="$status" -v seconds="$((now - TARVO_STAGE_START))" '
    !($1 in p) { order[n++] = $1 }
    { p[$1] += $2; f[$1] += $3; passed += $2; failed += $3 }
    END {
      for (i = 0; i < n; i++) parts = parts (i ? ", " : "") order[i] " " p[order[i]] " of " p[order[i]] + f[order[i]]
      verdict = (status == 0 && failed == 0) ? "PASSED" : "FAILED"
      printf "== %s: %d passed, %d failed (%s); %d s in all\n", verdict, passed, failed,
             (parts ? parts : "no suite ran"), seconds
    }' "$TARVO_TALLY"
}
