#!/usr/bin/env bash
# Builds the .deb from the build folder into a temporary folder and holds it to Debian's policy
# with lintian: no error and no warning.
set -uo pipefail
build=${1:?usage: lintian_test.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=("$work"/tessaron_*.deb)
[ -f "${deb[0]}" ] || { echo "FAIL: no package in $work"; ls "$work"; exit 1; }
lintian --fail-on error,warning "${deb[0]}" >"$work/lintian.log" 2>&1
status=$?
grep -v "running with root privileges" "$work/lintian.log"
[ "$status" -eq 0 ] || { echo "FAIL: lintian"; exit 1; }
echo "lintian: clean"
