#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in build/fuzz
# and runs them side by side for a bounded time, starting from the kept
# corpora in fuzz/corpus/. New inputs go to build/fuzz/corpus/, never into the
# tree; a failing input is saved under build/fuzz/artifacts/ and the script
# fails. Keep such an input in fuzz/corpus/<target>/ once it is fixed.
#   tools/fuzz.sh [SECONDS]     each target runs SECONDS (default 150)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${HARDEN_PACKAGES[@]}"

seconds=${1:-150}
build=build/fuzz
targets=(header_image record_texts header_from_fields chunk_walk escapes size_repair pcm_guess metadata)
declare -A max_len=([header_image]=64 [record_texts]=128 [header_from_fields]=512 [chunk_walk]=16384 [escapes]=256 [size_repair]=16384 [pcm_guess]=65536 [metadata]=16384)

werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWAVHEADER_FUZZ=ON -DWAVHEADER_SANITIZE=ON -DWAVHEADER_WERROR="$werror" \
  -DWAVHEADER_BUILD_TESTS=OFF -DWAVHEADER_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/fuzz_$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "fuzz/corpus/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$') runs, no failure"
  else
    status=1
    echo "fuzz_$t FAILED; its log:" >&2
    tail -n 40 "$build/$t.log" >&2
    ls "$build/artifacts/$t/" >&2
  fi
done
exit $status
