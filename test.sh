#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test; then says why each
# skipped test was skipped.
#   ./test.sh            the default build
#   ./test.sh asan       the same tests under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${HARDEN_PACKAGES[@]}" "${PEER_PACKAGES[@]}"

preset=${1:-default}
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake --preset "$preset" -DWAVHEADER_WERROR="$werror" >/dev/null
cmake --build --preset "$preset"
tools/ctest.sh --preset "$preset" -j "$(nproc)" --timeout 600
