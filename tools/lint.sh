#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the project's own C++ sources are formatted as .clang-format
# says and that clang-tidy finds nothing in them (.clang-tidy), using the
# compile commands of build/tidy. Changes no file; prints what it would have
# changed and fails when there is anything.
#   tools/lint.sh            both checks
#   tools/lint.sh format     formatting only
#   tools/lint.sh tidy       clang-tidy only
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${HARDEN_PACKAGES[@]}"

what=${1:-all}
build=build/tidy
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | grep -v '^build/' | sort)
status=0

if [ "$what" = all ] || [ "$what" = format ]; then
  unformatted=()
  for f in "${sources[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    status=1
    echo "Not formatted (see: clang-format --dry-run FILE; fix: clang-format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
  else
    echo "format: ${#sources[@]} files formatted"
  fi

  # Every system call of the file layer goes through WAV_SYSTEM, the seam
  # through which the tests make one fail: a bare ::call( there bypasses it.
  if bare=$(grep -nE '(^|[^[:alnum:]_>])::[a-z_0-9]+\(' files/file.cpp); then
    status=1
    echo "System calls outside WAV_SYSTEM in files/file.cpp:" >&2
    printf '%s\n' "$bare" >&2
  else
    echo "seam: every system call of files/file.cpp goes through WAV_SYSTEM"
  fi

  # Every function of the core, the command line and the start-up reads in
  # one go: none runs over 60 lines, unless it is a table.
  rooms=(text wav files commands cli app)
  if long=$(tools/long_functions.py 60 "${rooms[@]}"); then
    echo "length: no function of ${rooms[*]} runs over 60 lines"
  else
    status=1
    echo "Functions over 60 lines (make them shorter, or a table):" >&2
    printf '%s\n' "$long" >&2
  fi
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWAVHEADER_BUILD_TESTS=ON \
    -DWAVHEADER_BUILD_BENCH=ON >/dev/null
  # The headers that moc and uic write must exist before clang-tidy reads
  # the sources that include them; nothing else needs building.
  mapfile -t generated < <(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*_autogen\): phony$/\1/p')
  [ ${#generated[@]} -eq 0 ] || cmake --build "$build" --target "${generated[@]}" >/dev/null
  units=()
  for f in "${sources[@]}"; do
    [[ $f == *.cpp ]] || continue
    if grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json"; then
      units+=("$f")
    else
      echo "clang-tidy: $f is built by no target, not checked" >&2
    fi
  done
  log=$build/clang-tidy.log
  if printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1; then
    echo "clang-tidy: ${#units[@]} files clean"
  else
    status=1
    grep -E '(warning|error):' "$log" | sort -u >&2
    echo "clang-tidy found the above; full output in $log" >&2
  fi
fi
exit $status
