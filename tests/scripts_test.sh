#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scripts that set up the machine and run the tests.
#   scripts_test.sh skip-reasons TOOLS CMAKE CTEST  tools/ctest.sh prints why
#                                                   each skipped test was
#                                                   skipped, and keeps ctest's
#                                                   status
#   scripts_test.sh install TOOLS                   need_packages installs
#                                                   through sudo with no prompt
#   scripts_test.sh long-functions TOOLS            long_functions.py lists the
#                                                   functions over the limit,
#                                                   and only those
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mode=$1 tools=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
  skip-reasons)
    cmake=$3 ctest=$4
    # A project of its own: a script that skips with its reason on standard
    # error, a GoogleTest-style skip with the reason among the framing, a
    # test that passes and one that fails, each printing a line.
    mkdir "$work/project"
    cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
add_test(NAME by_status COMMAND sh -c "echo 'looked at the disk'; echo 'SKIP: 12 MiB free, 4096 MiB needed' >&2; exit 77")
set_tests_properties(by_status PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME by_output COMMAND sh -c "printf '%s\\n' '[==========] Running 1 test from 1 test suite.' '[ RUN      ] Suite.Case' 'case.cpp:9: Skipped' 'ffprobe is not installed' '[  SKIPPED ] Suite.Case (0 ms)' '[==========] 1 test ran.'")
set_tests_properties(by_output PROPERTIES SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==])
add_test(NAME passes COMMAND sh -c "echo 'output of a test that passed'")
add_test(NAME fails COMMAND sh -c "echo 'output of a test that failed'; exit 1")
CMAKE
    "$cmake" -S "$work/project" -B "$work/build" >/dev/null

    # name FILTER STATUS LINE...: tools/ctest.sh on the tests FILTER gives
    # STATUS (0 or not), and the lines after ctest's own summary are LINE...
    check() {
      local filter=$1 expected_status=$2 status=0
      shift 2
      CTEST=$ctest "$tools/ctest.sh" --test-dir "$work/build" --output-on-failure -R "$filter" >"$work/out" 2>&1 || status=$?
      if [ "$expected_status" = 0 ]; then
        [ "$status" = 0 ] || fail "-R '$filter': status $status: $(cat "$work/out")"
      else
        [ "$status" != 0 ] || fail "-R '$filter': status 0 with a failed test: $(cat "$work/out")"
      fi
      local reported
      reported=$(sed -n '/^Skipped: /,$p' "$work/out" | grep -v -e '^Errors while running CTest' \
        -e '^Output from these tests' -e '^Use "--rerun-failed') || true
      [ "$reported" = "$(printf '%s\n' "$@")" ] ||
        fail "-R '$filter' reported <<$reported>>, not <<$(printf '%s\n' "$@")>>; the whole output: $(cat "$work/out")"
    }
    check 'by_status|by_output|passes' 0 \
      'Skipped: by_status (SKIP_RETURN_CODE=77)' \
      '    looked at the disk' \
      '    SKIP: 12 MiB free, 4096 MiB needed' \
      'Skipped: by_output (SKIP_REGULAR_EXPRESSION_MATCHED)' \
      '    case.cpp:9: Skipped' \
      '    ffprobe is not installed'
    # A failure keeps its status, and ctest's own report of it.
    check 'by_status|fails' 1 \
      'Skipped: by_status (SKIP_RETURN_CODE=77)' \
      '    looked at the disk' \
      '    SKIP: 12 MiB free, 4096 MiB needed'
    grep -q '^output of a test that failed$' "$work/out" || fail "the failed test's output is not shown"
    if grep -q 'output of a test that passed' "$work/out"; then fail "a passing test's output is shown"; fi
    # Nothing is said when nothing was skipped.
    check 'passes' 0 ''
    ;;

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

  long-functions)
    # N statements, one a line.
    statements() { for ((i = 0; i < $1; i++)); do echo '  x += 1;'; done; }
    {
      echo 'namespace n {'
      # 60 lines from brace to brace: at the limit, not over it.
      echo 'int AtTheLimit(int x) {'; statements 58; echo '}'
      # 61, with braces in a comment, a string, a character and a raw string
      # that must not count.
      echo 'int OverTheLimit(int x) {'; echo '  // }}'; echo '  const char* s = "}}"; char c = '"'}'"';'
      echo '  const char* r = R"({{{)";'; statements 55; echo '  return x;'; echo '}'
      # A table returned whole, and one at namespace scope, however long.
      echo 'const char* Help() {'; echo '  return "{"'; for ((i = 0; i < 70; i++)); do echo '         "line"'; done
      echo '         "}";'; echo '}'
      echo 'const int kTable[] = {'; for ((i = 0; i < 70; i++)); do echo '    {1, 2},'; done; echo '};'
      # A constructor with a braced default argument and member initializers,
      # in a class, with a lambda in its body, is one function of 61 lines.
      echo 'class Host {'; echo ' public:'
      echo '  Host(std::string s = {}) : a_{1}, b_(s) {'; echo '    auto f = [] {'; statements 57; echo '    };'
      echo '  }'; echo '};'
      echo '}  // namespace n'
    } >"$work/long.cpp"
    status=0
    "$tools/long_functions.py" 60 "$work/long.cpp" >"$work/out" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "status $status for functions over the limit: $(cat "$work/out")"
    expected="$work/long.cpp:62: OverTheLimit: 61 lines
$work/long.cpp:271: Host: 61 lines"
    [ "$(cat "$work/out")" = "$expected" ] || fail "listed: $(cat "$work/out")"
    { echo 'int Short() {'; echo '  return 1;'; echo '}'; } >"$work/short.cpp"
    "$tools/long_functions.py" 60 "$work/short.cpp" >"$work/out" 2>&1 || fail "a short function fails: $(cat "$work/out")"
    [ ! -s "$work/out" ] || fail "a short function is listed: $(cat "$work/out")"
    ;;

  *) fail "unknown mode $mode" ;;
esac
