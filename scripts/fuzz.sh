#!/usr/bin/env bash
# The fuzz stage of CI: one build with clang, libFuzzer, ASan and UBSan holding only the fuzz targets and
# what they link, then each target for a bounded time (about four minutes in all). Each starts from its
# seed corpus in tests/fixtures/, where every input that ever made it fail is kept; new inputs go to a
# corpus inside the build folder. A crash, a broken check or an input slower than the time-out fails.
#   TARVO_FUZZ_SECONDS=N  scales every target's time to N seconds (e.g. 300 for a longer local run).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

jobs=${TARVO_JOBS:-$(nproc)}
fuzz_build=build/fuzz
# The Release build's artwork tool draws the images, so JUCE is not compiled again for it.
artwork=${TARVO_ARTWORK_TOOL:-"$PWD/build/test/tools/artwork/tarvo_artwork_artefacts/Release/tarvo_artwork"}
[ -x "$artwork" ] || artwork=""
# The whole-processor target links the Release build's JUCE, as the AddressSanitizer suite does; the reader
# targets compile and instrument juce_core, whose XML parser they exercise.
juce_base=${TARVO_JUCE_BASE_LIBRARY:-"$PWD/build/test/libtarvo_juce_base.a"}
[ -f "$juce_base" ] || juce_base=""

CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVO_BUILD_FUZZ=ON -DTARVO_BUILD_PLUGIN=OFF -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_TOOLS=OFF \
    -DTARVO_BUILD_BENCHMARKS=OFF -DTARVO_SANITIZER=address "-DTARVO_ARTWORK_TOOL=$artwork" \
    "-DTARVO_JUCE_BASE_LIBRARY=$juce_base"
#        target    seconds  time-out  max bytes  corpus
targets=(state     60       20        65536      state-corpus
         xml       50       3         8192       xml-corpus
         blob      45       3         8192       blob-corpus
         settings  40       3         8192       settings-corpus
         size      40       3         8192       size-corpus)

build_targets=()
for ((i = 0; i < ${#targets[@]}; i += 5)); do
    build_targets+=("tarvo_${targets[i]}_fuzzer")
done
cmake --build "$fuzz_build" --target "${build_targets[@]}" --parallel "$jobs"
stage_done "fuzz build"

for ((i = 0; i < ${#targets[@]}; i += 5)); do
    name=${targets[i]} seconds=${TARVO_FUZZ_SECONDS:-${targets[i + 1]}} timeout=${targets[i + 2]}
    max_len=${targets[i + 3]} seeds=tests/fixtures/${targets[i + 4]}
    corpus=$fuzz_build/corpus/$name crashes=$fuzz_build/crashes/$name/
    mkdir -p "$corpus" "$crashes"
    dict=()
    [ "$name" != state ] && dict=(-dict=tests/fuzz/xml.dict)

    start=$(date +%s)
    if ! "$fuzz_build/tests/fuzz/tarvo_${name}_fuzzer" -max_total_time="$seconds" -timeout="$timeout" \
            -max_len="$max_len" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes" \
            "${dict[@]}" "$corpus" "$seeds" 2> "$fuzz_build/$name.log"; then
        tail -n 60 "$fuzz_build/$name.log" >&2
        tally_add "fuzz targets" 0 1
        echo "The $name fuzzer failed; the input is in $crashes. Fix the fault and add the input to $seeds." >&2
        exit 1
    fi
    tally_add "fuzz targets" 1 0
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_build/$name.log")
    echo "fuzz $name: $((execs / seconds)) inputs/s, $execs inputs, $(($(date +%s) - start)) s"
done
stage_done "fuzzing"
