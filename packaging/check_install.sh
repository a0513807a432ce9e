#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The checks of the installed files and of the .deb that ctest runs.
#   check_install.sh stage BUILD STAGE          install BUILD into STAGE/usr
#   check_install.sh files STAGE ID FILE...     STAGE holds exactly FILE...,
#                                               and the three files name ID
#   check_install.sh desktop FILE               desktop-file-validate passes
#   check_install.sh appstream FILE             appstreamcli validate passes
#   check_install.sh start PROGRAM              PROGRAM stays up 2 s offscreen
#   check_install.sh deb BUILD DIR FILE...      cpack's .deb has the right
#                                               control fields and FILE...,
#                                               a stripped program and a
#                                               changelog of its version
#   check_install.sh lintian DIR                lintian finds no error or
#                                               warning in DIR's .deb
#   check_install.sh man PAGE PROGRAM           man -l renders PAGE, which
#                                               names every option of PROGRAM
#   check_install.sh hardening PROGRAM COMMANDS PROGRAM and every compile in
#                                               COMMANDS carry the hardening
#   check_install.sh completion FILE            the bash completion FILE
#                                               completes options and files
#   check_install.sh runpath built PROGRAM...   no empty run path entry, and
#                                               no library taken from the
#                                               current folder
#   check_install.sh runpath installed PROGRAM... no run path at all
#   check_install.sh defaults FILE              the desktop entry FILE takes
#                                               no file type from a player,
#                                               nor application/octet-stream
# CMAKE and CPACK name the programs to use, cmake and cpack by default.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Compares two sorted lists of files, one per line, and shows the difference.
same_files() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "$what does not hold exactly the expected files (< expected, > found)"
  fi
}

mode=$1
shift
case $mode in
  stage)
    build=$1 stage=$2
    rm -rf "$stage"
    DESTDIR=$stage "${CMAKE:-cmake}" --install "$build" --prefix /usr >/dev/null
    ;;

  files)
    stage=$1 id=$2
    shift 2
    same_files "$stage" "$(printf '%s\n' "$@" | sort)" \
      "$(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort)"
    [ -x "$stage/usr/bin/wavheader" ] || fail "usr/bin/wavheader is not executable"
    desktop=$stage/usr/share/applications/$id.desktop
    grep -qx "Icon=$id" "$desktop" || fail "$desktop does not name the icon $id"
    metainfo=$stage/usr/share/metainfo/$id.metainfo.xml
    grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo does not carry the id $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
      fail "$metainfo does not launch $id.desktop"
    grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "$metainfo does not give the MIT licence"
    # The project's page, and the picture of the window that the README shows.
    grep -q '<url type="homepage">https://wavheader.org/</url>' "$metainfo" || fail "$metainfo gives no homepage"
    grep -q '<image>https://wavheader.org/docs/window.png</image>' "$metainfo" ||
      fail "$metainfo shows no screenshot of the window"
    grep -qx 'Exec=wavheader %f' "$desktop" || fail "$desktop does not hand the program a file"
    ;;

  desktop)
    # Errors and warnings fail; hints are advice.
    out=$(desktop-file-validate "$1" 2>&1) || { echo "$out" >&2; fail "desktop-file-validate $1"; }
    echo "$out"
    if grep -qE '(error|warning):' <<<"$out"; then fail "desktop-file-validate warns about $1"; fi
    ;;

  appstream)
    appstreamcli validate --no-net --no-color "$1" || fail "appstreamcli validate --no-net $1"
    ;;

  start)
    program=$1
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$program" &
    pid=$!
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      fail "$program ended within 2 s with status $status"
    fi
    kill -TERM "$pid"
    wait "$pid" || true
    echo "$program was still running after 2 s"
    ;;

  deb)
    build=$1 dir=$2
    shift 2
    rm -rf "$dir"
    "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >/dev/null
    debs=("$dir"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack wrote no single .deb into $dir"
    deb=${debs[0]}
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
    arch=$(dpkg --print-architecture)
    [ "$(basename "$deb")" = "wavheader_${version}_${arch}.deb" ] || fail "unexpected file name $(basename "$deb")"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = wavheader ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Section)" = sound ] || fail "Section: $(field Section)"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ -n "$(field Description)" ] || fail "no Description"
    depends=$(field Depends)
    names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
    for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
      grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
    done
    [ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends), not qt6-wayland"
    same_files "$deb" "$(printf '%s\n' "$@" | sort)" \
      "$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sed 's|^\./||' | sort)"
    unpacked=$dir/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    program=$unpacked/usr/bin/wavheader
    sections=$(readelf -SW "$program")
    if grep -qE '\.symtab|\.debug_' <<<"$sections"; then fail "the packaged program is not stripped"; fi
    if grep -qF '.comment' <<<"$sections"; then fail "the packaged program keeps its .comment section"; fi
    entry=$(zcat "$unpacked/usr/share/doc/wavheader/changelog.gz" | head -n 1)
    [[ $entry == "wavheader ($version) "* ]] || fail "the changelog starts with '$entry', not version $version"
    echo "$(basename "$deb"): Depends: $depends"
    ;;

  lintian)
    debs=("$1"/*.deb)
    # Root is warned that lintian need not run as root; that is no finding.
    out=$(lintian --display-info --show-overrides "${debs[@]}" 2>&1 | grep -vx 'running with root privileges is not recommended!' || true)
    echo "$out"
    if grep -qE '^[EW]: ' <<<"$out"; then fail "lintian reports errors or warnings"; fi
    grep -qx 'O: wavheader: spelling-error-in-binary bellow below \[usr/libexec/wavheader/wavheader-window\]' <<<"$out" ||
      fail "the override for the caption's 'bellow' is not used"
    grep -qx 'O: wavheader: shared-library-lacks-prerequisites \[usr/bin/wavheader\]' <<<"$out" ||
      fail "the override for the static command, which lintian takes for a library, is not used"
    if [ "$(grep -c '^O: ' <<<"$out")" -ne 2 ]; then fail "lintian shows more than the two overrides"; fi
    ;;

  man)
    page=$1 program=$2
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "$rendered" >&2; fail "man -l $page"; }
    echo "$rendered"
    grep -qE '^ +wavheader +- ' <<<"$rendered" || fail "$page has no NAME line for wavheader"
    for section in "EXIT STATUS" EXAMPLES "SEE ALSO"; do
      grep -qx "$section" <<<"$rendered" || fail "$page has no $section section"
    done
    grep -qE '^ +soxi\(1\), ffprobe\(1\), sox\(1\)$' <<<"$rendered" || fail "$page does not refer to soxi, ffprobe and sox"
    # Every option that --help names has its paragraph in the page.
    for option in $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
      grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
      grep -qE "^ +(-[a-z], )?$option\b" <<<"$rendered" || fail "$page does not describe $option"
    done
    ;;

  hardening)
    program=$1 commands=$2
    # The compile flags that Debian's packages get from dpkg-buildflags with
    # hardening=+all, less the ones that are not about hardening (debug
    # information, file prefix maps, -Wdate-time).
    wanted=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS
      DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
    flags=$(tr ' ' '\n' <<<"$wanted" | grep -E '^(-O[0-9s]|-D_FORTIFY_SOURCE=|-fstack-|-fcf-|-Wformat|-Werror=format)' || true)
    grep -q -- '-D_FORTIFY_SOURCE=' <<<"$flags" || fail "dpkg-buildflags gives no _FORTIFY_SOURCE: $wanted"
    compiles=$(grep -E '^ *"command": ' "$commands" || true)
    [ -n "$compiles" ] || fail "no compile commands in $commands"
    for flag in $flags; do
      missing=$(grep -vF -- " $flag " <<<"$compiles" || true)
      [ -z "$missing" ] || { echo "$missing" >&2; fail "compiles without $flag"; }
    done
    # The listings are read whole: grep -q in a pipe would end it early, and
    # the lister's broken pipe would fail the check.
    dynamic=$(readelf -dW "$program")
    segments=$(readelf -lW "$program")
    grep -qE 'FLAGS_1\).*\bPIE\b' <<<"$dynamic" || fail "$program is not a position-independent executable"
    grep -qE '\(FLAGS\) .*BIND_NOW' <<<"$dynamic" || fail "$program does not bind immediately (-z now)"
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no RELRO segment"
    # A static program (no interpreter) holds the stack protector's handler
    # itself; a dynamic one takes it from the C library.
    if grep -q INTERP <<<"$segments"; then
      kind=dynamic
      symbols=$(nm -D --undefined-only "$program")
    else
      kind=static
      symbols=$(nm --defined-only "$program")
    fi
    grep -qw __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
    echo "$program ($kind): PIE, BIND_NOW, RELRO and the stack protector; every compile with" $flags
    ;;

  completion)
    script=$1
    # As bash-completion runs it: its functions first, then the script.
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
    touch "$folder/song.raw" "$folder/-dash.raw" "$folder/good.wav"
    mkdir "$folder/takes"
    # complete WORD...: what the script offers for the last word.
    complete() {
      (cd "$folder" && bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _comp_wavheader wavheader "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' "$script" "$@")
    }
    expect_completion() {
      local expected=$1
      shift
      local got
      got=$(complete "$@")
      [ "$got" = "$expected" ] || fail "completing '$*': <<$got>>, not <<$expected>>"
    }
    expect_completion --display wavheader --di
    expect_completion --quiet wavheader --create --q
    expect_completion "$(printf '%s
' --bits --channels --create --display --dry-run --float --guess --help --json \
      --like --no-clobber --output --output-dir --quiet --rate --repair --to-end --version)" wavheader --
    # --like takes a WAV file, and folders to find one in.
    expect_completion "$(printf '%s
' good.wav takes)" wavheader --repair --like ""
    expect_completion --guess wavheader --create --g
    expect_completion "$(printf '%s\n' --output --output-dir)" wavheader --create --out
    # -o takes a file, -O a folder.
    expect_completion song.raw wavheader --create -o so
    expect_completion takes wavheader --create --output-dir ""
    expect_completion takes wavheader --create -O t
    expect_completion --repair wavheader --rep
    expect_completion "$(printf '%s\n' 16 24 32 8)" wavheader --create --bits ""
    expect_completion "$(printf '%s\n' 44100 48000)" wavheader --create --rate=4
    expect_completion "$(printf '%s\n' 44100 48000)" wavheader --create -r 4
    expect_completion "$(printf '%s\n' 1)" wavheader --create --channels 1
    expect_completion song.raw wavheader --create --bits 24 s
    expect_completion song.raw wavheader --display s
    expect_completion -dash.raw wavheader --display -- -d
    echo "$script completes options and files"
    ;;

  runpath)
    kind=$1
    shift
    for program in "$@"; do
      paths=$(readelf -dW "$program" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
      if [ "$kind" = installed ]; then
        [ -z "$paths" ] || fail "$program carries a run path: $paths"
        continue
      fi
      # The loader reads an empty entry as the current folder.
      if [ -n "$paths" ] && grep -qE '(^|:)(:|$)' <<<"$paths"; then fail "$program has an empty run path entry: '$paths'"; fi
    done
    if [ "$kind" = built ]; then
      # Started in a folder of junk libraries, the programs load none of them.
      junk=$(mktemp -d)
      trap 'rm -rf "$junk"' EXIT
      for library in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libstdc++.so.6 libxcb.so.1; do
        echo junk >"$junk/$library"
      done
      for program in "$@"; do
        status=0
        (cd "$junk" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>"$junk/err") ||
          status=$?
        if grep -q "$junk" "$junk/err"; then fail "$program loaded a library of the current folder: $(cat "$junk/err")"; fi
        [ "$status" != 127 ] || fail "$program could not start: $(cat "$junk/err")"
      done
    fi
    echo "no run path entry leads to the current folder"
    ;;

  defaults)
    # What a desktop opens a file with once the package is installed, in a
    # private set of data folders that holds the system's MIME database, the
    # installed desktop entry and, in the second round, a player whose id
    # sorts after the entry's. No user has chosen a default.
    desktop=$1
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    data=$home/share
    mkdir -p "$data/applications" "$home/config"
    ln -s /usr/share/mime "$data/mime"
    cp "$desktop" "$data/applications/"
    # A WAV file with no sound: its header, 2 channels of 16 bits at 44,100 Hz.
    printf 'RIFF\044\0\0\0WAVEfmt \020\0\0\0\001\0\002\0\104\254\0\0\020\261\002\0\004\0\020\0data\0\0\0\0' \
      >"$home/y.wav"
    # The player, and the program as the desktop finds it on PATH (GLib
    # passes over an entry whose program it cannot find): each notes that
    # it was started, and on what.
    mkdir "$home/bin"
    for program in player wavheader; do
      printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$program" "$home/started" >"$home/bin/$program"
      chmod +x "$home/bin/$program"
    done
    player_entry() {
      printf '%s\n' '[Desktop Entry]' Type=Application Name=Player "Exec=$home/bin/player %f" \
        'MimeType=audio/x-wav;audio/wav;audio/vnd.wave;' >"$data/applications/zz.player.desktop"
    }
    # In the environment of a desktop with no user defaults.
    in_desktop() {
      env -i PATH="$home/bin:/usr/bin:/bin" HOME="$home" LC_ALL=C.UTF-8 XDG_DATA_HOME="$home/local" XDG_DATA_DIRS="$data" \
        XDG_CONFIG_HOME="$home/config" XDG_CONFIG_DIRS="$home/config" "$@"
    }
    # expect_default TYPE ENTRY: xdg-mime and gio both give ENTRY as the
    # default for TYPE ("" for none), and the program is not among gio's
    # applications for it.
    expect_default() {
      local type=$1 entry=$2 xdg gio
      xdg=$(in_desktop xdg-mime query default "$type" 2>&1) || true
      [ "$xdg" = "$entry" ] || fail "xdg-mime gives <<$xdg>> as the default for $type, not <<$entry>>"
      gio=$(in_desktop gio mime "$type" 2>&1) || true
      [ "$(sed -n 's/^Default application for .*: //p' <<<"$gio")" = "$entry" ] ||
        fail "gio gives another default for $type than <<$entry>>: $gio"
      if grep -qF "$(basename "$desktop")" <<<"$gio"; then fail "the program is an application for $type: $gio"; fi
    }
    types=(audio/x-wav audio/wav audio/vnd.wave application/octet-stream)
    in_desktop update-desktop-database "$data/applications"
    for type in "${types[@]}"; do expect_default "$type" ""; done
    # With nothing to open it, a double click on a WAV file starts nothing.
    if in_desktop gio open "$home/y.wav" 2>/dev/null; then fail "gio open $home/y.wav found an application"; fi
    [ ! -e "$home/started" ] || fail "gio open started <<$(cat "$home/started")>> on y.wav with no player"
    player_entry
    in_desktop update-desktop-database "$data/applications"
    for type in "${types[@]:0:3}"; do expect_default "$type" zz.player.desktop; done
    expect_default application/octet-stream ""
    # A double click on a WAV file starts the player with it.
    in_desktop gio open "$home/y.wav" || fail "gio open $home/y.wav failed"
    for _ in $(seq 100); do [ -s "$home/started" ] && break; sleep 0.1; done
    [ "$(cat "$home/started" 2>/dev/null)" = "player $home/y.wav" ] ||
      fail "gio open started <<$(cat "$home/started" 2>/dev/null)>>, not the player on y.wav"
    echo "a player keeps WAV files; nothing opens application/octet-stream"
    ;;

  *)
    fail "unknown mode $mode"
    ;;
esac
