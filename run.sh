#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the program (and nothing else: no tests,
# no benchmarks), and opens it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default --target wavheader
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on: run ./run.sh in a desktop session (DISPLAY or WAYLAND_DISPLAY unset)." >&2
  exit 1
fi
exec build/default/app/wavheader "$@"
