#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scripts that set up the machine and run the tests.
#   scripts_test.sh install TOOLS                   need_packages installs
#                                                   through sudo with no prompt
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mode=$1 tools=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
  install)
    # A machine where nothing is installed, the user is not root, and sudo
    # resets the environment as Debian's sudoers says (env_reset): only
    # what is given on sudo's own command line reaches the command.
    bin=$work/bin
    mkdir "$bin"
    cat >"$bin/sudo" <<'SUDO'
#!/bin/bash
[ "$1" = -n ] && shift
vars=()
while [[ $1 == *=* ]]; do vars+=("$1"); shift; done
exec env -i PATH="$PATH" STUB_LOG="$STUB_LOG" "${vars[@]}" "$@"
SUDO
    cat >"$bin/apt-get" <<'APT'
#!/bin/bash
echo "apt-get $* DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset}" >>"$STUB_LOG"
APT
    printf '#!/bin/bash\nexit 1\n' >"$bin/dpkg-query"
    printf '#!/bin/bash\necho 1000\n' >"$bin/id"
    chmod +x "$bin"/*
    export STUB_LOG=$work/log
    # Standard input is not a terminal: sudo -n decides.
    (PATH=$bin:$PATH && source "$tools/deps.sh" && need_packages some-package other-package) </dev/null >"$work/out" 2>&1 ||
      fail "need_packages failed: $(cat "$work/out")"
    grep -q 'install .*some-package other-package' "$STUB_LOG" || fail "nothing was installed: $(cat "$STUB_LOG")"
    while read -r line; do
      [[ $line == *DEBIAN_FRONTEND=noninteractive ]] || fail "apt-get installs with debconf's prompts: $line"
    done < <(grep '^apt-get install ' "$STUB_LOG")
    ;;

  *) fail "unknown mode $mode" ;;
esac
