# SPDX-License-Identifier: MIT
# Sourced by the set-up scripts: installs the Debian packages the project
# needs when some are missing, and stays quiet when none are.

# Packages for building and testing the header and command code (strace
# traces the end of a create, and injects signals at its system calls), and
# help2man, which writes the manual page that every build makes.
CORE_PACKAGES=(cmake ninja-build g++ libgtest-dev strace help2man python3)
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
# that were never filled in, and Python's wave; the readers that must take
# a float create as float with its samples (sndfile-info, Python's soundfile);
# and the metadata that the display shows: libsndfile's tags and bext
# (sndfile-metadata-set), Perl's Audio::Wav cue points and labels, and
# Debian's packaged sounds with INFO tags (pidgin-data). Without them those
# tests are skipped.
PEER_PACKAGES=(sox ffmpeg espeak-ng python3 sndfile-programs python3-soundfile python3-numpy libaudio-wav-perl
  pidgin-data)
# Packages for the screenshot in the README (tools/screenshot.sh).
SCREENSHOT_PACKAGES=(imagemagick)
# Packages for fuzzing, linting and checking the installed files, the bash
# completion and the .deb (man -l, lintian), and which program a desktop
# opens a file with once the package is installed (update-desktop-database,
# xdg-mime, gio, and the MIME database that types a file).
HARDEN_PACKAGES=(clang libclang-rt-14-dev clang-format clang-tidy desktop-file-utils appstream dpkg-dev man-db
  lintian bash-completion xdg-utils libglib2.0-bin shared-mime-info)

# Packages for the benchmarks' peers: soxi, beside which the command line is
# timed, and file (libmagic), beside which --guess is.
BENCH_PACKAGES=(sox file)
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

  # env and sudo both take the variables for the command before it; sudo
  # drops those of its own environment (env_reset), so debconf would ask.
  local as_root=(env)
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      as_root=(sudo)
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
      as_root=(sudo)
    else
      echo "Missing packages: ${missing[*]}. Install them with:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing ${missing[*]} ..."
  "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
