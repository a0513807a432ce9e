#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the tests; then says why each
# skipped test was skipped.
#   ./test.sh            every test but the long ones, in the default build
#   ./test.sh asan       the same tests under AddressSanitizer and UBSan
#   ./test.sh long       the long ones alone (label long), in the default
#                        build: creates of several GiB, one after another
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${HARDEN_PACKAGES[@]}" "${PEER_PACKAGES[@]}"

case ${1:-default} in
  long) preset=default labels=(-L long) ;;
  *) preset=${1:-default} labels=(-LE long) ;;
esac
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake --preset "$preset" -DWAVHEADER_WERROR="$werror" >/dev/null
cmake --build --preset "$preset"
tools/ctest.sh --preset "$preset" -j "$(nproc)" --timeout 600 "${labels[@]}"
