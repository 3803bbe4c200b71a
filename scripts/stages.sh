# Sourced by the test scripts: after each stage, one line with its own time and the time since the test
# command started (TARVO_STAGE_START is inherited by the scripts it calls).
: "${TARVO_STAGE_START:=$(date +%s)}"
export TARVO_STAGE_START
tarvo_stage_begin=$(date +%s)

stage_done() {
  local now
  now=$(date +%s)
  printf '== %s: %d s (%d s elapsed)\n' "$1" "$((now - tarvo_stage_begin))" "$((now - TARVO_STAGE_START))"
  tarvo_stage_begin=$now
}
