#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds in release mode and runs the benchmarks.
#   ./bench.sh               every benchmark
#   ./bench.sh create [MiB...]  the create benchmark alone, on each MiB of input (1, 16 and 1024 by default)
#   ./bench.sh start [ROUNDS] the window's start alone: ROUNDS of each start folder (15 by default), then
#                             ROUNDS of the whole program against a bare Qt window under Xvfb (30 by default),
#                             and, as root, in a mount namespace of 330 mounts against one of 30
#   ./bench.sh repair [MiB...]  the repair of a header against cp, on each MiB of file (16, 256 and 1024 by default)
#   ./bench.sh cli [ROUNDS]   the built program as whole processes beside soxi and a copy (101 by default)
#   ./bench.sh guess          --guess on raw sound cut from this machine's recordings: the share it gets right
# Files go in $BENCH_DIR, by default /dev/shm where it exists, else the temporary folder.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

usage() {
  echo "usage: ./bench.sh [create [MiB...] | start [ROUNDS] | repair [MiB...] | cli [ROUNDS] | guess]" >&2
  exit 2
}

cmake --preset release >/dev/null
cmake --build --preset release

bench_dir=build/release/bench
run_create() { "$bench_dir/create_bench" "$@"; }
run_start() {
  "$bench_dir/start_bench" "${1:-15}"
  "$bench_dir/window_start_bench" ${1:+"$1"}
}
run_repair() { "$bench_dir/repair_bench" "$@"; }
run_cli() { "$bench_dir/cli_bench" "$@"; }
run_guess() {
  need_packages "${GUESS_BENCH_PACKAGES[@]}"
  /usr/bin/python3 bench/guess_survey.py build/release/app/wavheader /usr/share /usr/lib
}

case "${1:-all}" in
  all)
    [ $# -le 1 ] || usage
    run_create
    run_start
    run_repair
    run_cli
    run_guess
    ;;
  create)
    shift
    run_create "$@"
    ;;
  repair)
    shift
    run_repair "$@"
    ;;
  start)
    [ $# -le 2 ] || usage
    run_start ${2:+"$2"}
    ;;
  cli)
    [ $# -le 2 ] || usage
    shift
    run_cli "$@"
    ;;
  guess)
    [ $# -le 1 ] || usage
    run_guess
    ;;
  *) usage ;;
esac
