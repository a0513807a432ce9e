#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ctest with the given arguments, then prints why each skipped test was
# skipped: ctest shows the output of failed tests only, and a skipped test
# tells its reason in its output. Exits with ctest's status.
#   tools/ctest.sh CTEST-ARGUMENT...
# CTEST names the ctest to run, ctest by default.
set -euo pipefail

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
"${CTEST:-ctest}" --output-junit "$report" "$@" || status=$?
[ -s "$report" ] || exit "$status"
# Each skipped test: its name, what ctest made of it, and its output but
# GoogleTest's framing, the last 20 lines at most.
/usr/bin/python3 - "$report" <<'PYTHON' || echo "cannot read why tests were skipped from $report" >&2
import re, sys
import xml.etree.ElementTree as ET

framing = re.compile(r"^(\[[ =A-Z-]{10}\]|Running main\(\) from |Note: Google Test filter = )")
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    skipped = case.find("skipped")
    if skipped is None:
        continue
    print(f"Skipped: {case.get('name')} ({skipped.get('message') or 'skipped'})")
    out = case.findtext("system-out") or ""
    lines = [line for line in out.splitlines() if line.strip() and not framing.match(line)]
    for line in lines[-20:]:
        print("    " + line)
PYTHON
exit "$status"
