# SPDX-License-Identifier: MIT
# Sourced by the set-up scripts: installs the Debian packages the project
# needs when some are missing, and stays quiet when none are.

# Packages for building and testing the header and command code (strace
# traces the end of a create, and injects signals at its system calls).
CORE_PACKAGES=(cmake ninja-build g++ libgtest-dev strace)
# Packages for the window and its tests (an X server, tools to find its windows,
# xcb for the tests' own helper that photographs, pings and closes them, and
# the toolkit's private headers, through which a test asks the window to
# close as the window system does, a window manager that places windows
# as a desktop does, and a headless Wayland compositor with the toolkit's
# Wayland plugin).
GUI_PACKAGES=(qt6-base-dev qt6-base-private-dev libxcb1-dev xvfb xauth xdotool x11-utils fonts-dejavu-core openbox
  weston qt6-wayland)
# Tools of the field whose WAV files the tests walk and repair: ffmpeg's LIST,
# bext and RF64, sox's extensible fmt and odd 8-bit data, espeak-ng's sizes
# that were never filled in, and Python's wave; and the metadata that the
# display shows: libsndfile's tags and bext (sndfile-metadata-set), Perl's
# Audio::Wav cue points and labels, and Debian's packaged sounds with INFO
# tags (pidgin-data). Without them those tests are skipped.
PEER_PACKAGES=(sox ffmpeg espeak-ng python3 sndfile-programs libaudio-wav-perl pidgin-data)
# Packages for the screenshot in the README (tools/screenshot.sh).
SCREENSHOT_PACKAGES=(imagemagick)
# Packages for fuzzing, linting, the manual page (help2man) and checking the
# installed files, the bash completion and the .deb (man -l, lintian).
HARDEN_PACKAGES=(clang libclang-rt-14-dev clang-format clang-tidy desktop-file-utils appstream dpkg-dev help2man
  man-db lintian bash-completion)

# Packages for the benchmarks' peers: soxi, beside which the command line is timed.
BENCH_PACKAGES=(sox)
# Packages for the benchmark of the guess: recordings that Debian ships as
# WAV files (sound-icons, alsa-utils' voices, scipy's test data) and as Ogg
# Vorbis (sound-theme-freedesktop), the decoders and encoders that turn them
# into raw sound and into containers (ffmpeg, oggdec, flac, lame), and the
# producers whose own files it cuts (sox, espeak-ng).
GUESS_BENCH_PACKAGES=(sox ffmpeg espeak-ng vorbis-tools flac lame sound-icons alsa-utils sound-theme-freedesktop
  python3-scipy)

# need_packages PKG...: installs the missing ones, or says how and exits.
need_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
      sudo=(sudo)
    else
      echo "Missing packages: ${missing[*]}. Install them with:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing ${missing[*]} ..."
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
