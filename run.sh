#!/usr/bin/env bash
# Installs what is missing, builds, and opens the program.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default
echo "The window is not built yet." >&2
exit 1
