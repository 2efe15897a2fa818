#!/usr/bin/env bash
# The key assignment dialog on its macro page with a recorded macro, as a real window under Xvfb.
# Usage: tools/screenshots/shoot-composite.sh [OUTPUT.png]   (after ./dev build)
# TESSARON_SHOT_PROGRAM_DIR names another program folder (Skins/ and Lang*.ini) than build/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TESSARON_BUILD_DIR:-$root/build}
program=${TESSARON_SHOT_PROGRAM_DIR:-$build/bin}
out=${1:-$root/docs/screenshots/composite-macro-page.png}
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tools/tessaron-shot-composite" "$program" "$out"
