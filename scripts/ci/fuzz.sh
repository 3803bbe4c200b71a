#!/usr/bin/env bash
# CI's fuzz stage: the fuzz targets of the clang build (libFuzzer, ASan and UBSan; scripts/ci/clang-build.sh,
# run first), each for a bounded time (about four minutes of fuzzing in all, as many targets at once as
# there are cores). Each starts from its seed corpus in tests/fixtures/, where every input that ever made
# it fail is kept; new inputs go to a corpus inside the build folder. A crash, a broken check or an input
# slower than the time-out fails.
#   TARVO_FUZZ_SECONDS=N  scales every target's time to N seconds (e.g. 300 for a longer local run).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/stages.sh
source scripts/lib/ci-paths.sh

bash scripts/ci/clang-build.sh
stage_done "fuzz build"
fuzz_build=$clang_build
#        target    seconds  time-out  max bytes  corpus
targets=(state     60       20        65536      state-corpus
         xml       50       3         8192       xml-corpus
         blob      45       3         8192       blob-corpus
         settings  40       3         8192       settings-corpus
         size      40       3         8192       size-corpus)

# run_target I: the target at index I of the table for its time; its outcome goes to <build>/<name>.result.
run_target() {
    local i=$1
    local name=${targets[i]} seconds=${TARVO_FUZZ_SECONDS:-${targets[i + 1]}} timeout=${targets[i + 2]}
    local max_len=${targets[i + 3]} seeds=tests/fixtures/${targets[i + 4]}
    local corpus=$fuzz_build/corpus/$name crashes=$fuzz_build/crashes/$name/
    mkdir -p "$corpus" "$crashes"
    local dict=()
    [ "$name" != state ] && dict=(-dict=tests/fuzz/xml.dict)
    local start execs
    start=$(date +%s)
    if "$fuzz_build/tests/fuzz/tarvo_${name}_fuzzer" -max_total_time="$seconds" -timeout="$timeout" \
            -max_len="$max_len" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes" \
            "${dict[@]}" "$corpus" "$seeds" 2> "$fuzz_build/$name.log"; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_build/$name.log")
        echo "fuzz $name: $((execs / seconds)) inputs/s, $execs inputs, $(($(date +%s) - start)) s" >"$fuzz_build/$name.result"
    else
        echo failed >"$fuzz_build/$name.result"
    fi
}

# Each target is one process on one core: as many run at once as there are cores, each for its own time.
for ((i = 0; i < ${#targets[@]}; i += 5)); do
    rm -f "$fuzz_build/${targets[i]}.result"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_target "$i" &
done
wait

failed=0
for ((i = 0; i < ${#targets[@]}; i += 5)); do
    name=${targets[i]}
    result=$(cat "$fuzz_build/$name.result" 2>/dev/null || echo failed)
    if [ "$result" = failed ]; then
        tail -n 60 "$fuzz_build/$name.log" >&2
        tally_add "fuzz targets" 0 1
        echo "The $name fuzzer failed; the input is in $fuzz_build/crashes/$name/. Fix the fault and add the" \
             "input to tests/fixtures/${targets[i + 4]}." >&2
        failed=1
    else
        tally_add "fuzz targets" 1 0
        echo "$result"
    fi
done
[ "$failed" -eq 0 ] || exit 1
stage_done "fuzzing"
