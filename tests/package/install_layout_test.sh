#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR with prefix /usr (as the .deb does) and checks what
# a user gets: the program folder mirrors the build's bin/, the links in bin/, the udev rule, the
# desktop entry, icons and metainfo (validated), a guide without outside references, and the
# installed programs finding libHidServ and Skins/ through their own folder.
set -uo pipefail
build=${1:?usage: install_layout_test.sh BUILD_DIR}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
usr=$work/root/usr
program=$usr/lib/tessaron

# The program folder holds exactly what the build's program folder holds.
if ! diff <(cd "$build/bin" && find . | sort) <(cd "$program" && find . | sort) >"$work/diff"; then
  fail "the installed program folder differs from $build/bin (< only in the build, > only installed);" \
       "add the install rule in packaging/CMakeLists.txt"
  cat "$work/diff"
fi
for f in tessaron tessaronctl tessaron-vkbd; do
  [ -x "$program/$f" ] || fail "$f is not an executable in the program folder"
  [ "$(readlink -f "$usr/bin/$f")" = "$(readlink -f "$program/$f")" ] || fail "bin/$f does not lead to the program folder"
  case "$(readlink "$usr/bin/$f")" in /*) fail "bin/$f is an absolute link" ;; esac
  # Exactly the own folder: an empty element would mean the current folder. Some link options
  # give the older RPATH tag, which is searched the same way here.
  runpath=$(readelf -d "$program/$f" | sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$f has RUNPATH/RPATH '$runpath', not \$ORIGIN"
done
for f in libHidServ.so Skins/Main.ini Skins/icon141.png Lang0409.ini Lang0804.ini Help/index.html 70-tessaron.rules; do
  [ -f "$program/$f" ] || fail "$f is missing from the program folder"
done
[ -d "$program/Package" ] || fail "Package/ is missing from the program folder"
cmp -s "$usr/lib/udev/rules.d/70-tessaron.rules" "$(dirname "$0")/../../data/70-tessaron.rules" ||
  fail "the udev rule is not installed in lib/udev/rules.d"

# Shell completions and the manual page of tessaronctl.
grep -q "complete -o default -F _tessaronctl tessaronctl" "$usr/share/bash-completion/completions/tessaronctl" ||
  fail "no bash completion for tessaronctl"
grep -q "^#compdef tessaronctl" "$usr/share/zsh/vendor-completions/_tessaronctl" || fail "no zsh completion for tessaronctl"
gzip -dc "$usr/share/man/man1/tessaronctl.1.gz" | grep -q "^.BI import" || fail "the tessaronctl manual page lacks import"

# Desktop entry, metainfo and icons.
desktop=("$usr"/share/applications/*.desktop)
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
if [ "${#desktop[@]}" -ne 1 ] || [ ! -f "${desktop[0]}" ]; then
  fail "expected one desktop entry, found: ${desktop[*]}"
else
  id=$(basename "${desktop[0]}" .desktop)
  out=$(desktop-file-validate "${desktop[0]}" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx "Icon=$id" "${desktop[0]}" || fail "the desktop entry's icon is not $id"
  grep -qx "Exec=tessaron" "${desktop[0]}" || fail "the desktop entry does not start tessaron"
  [ "${metainfo[0]}" = "$usr/share/metainfo/$id.metainfo.xml" ] || fail "metainfo is not named $id: ${metainfo[*]}"
  out=$(appstreamcli validate --no-net "${metainfo[0]}" 2>&1) || fail "appstreamcli validate: $out"
  for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "icon $png is '$dims'"
  done
fi

# The guide is self-contained: every picture and page it names is installed, nothing outside.
help=$program/Help
refs=$(grep -oE '(src|href)="[^"]*"' "$help/index.html" | sed -E 's/^[a-z]+="//; s/"$//' | sort -u)
for ref in $refs; do
  case "$ref" in
    \#*) grep -q "id=\"${ref#\#}\"" "$help/index.html" || fail "the guide links to a missing anchor $ref" ;;
    *:*) fail "the guide refers to something outside the program folder: $ref" ;;
    *) [ -f "$help/${ref%%#*}" ] || fail "the guide names $ref, which is not installed" ;;
  esac
done
grep -qiE 'url\((["'\'']?)(https?:|//)|@import' "$help"/*.html "$help"/*.css 2>/dev/null &&
  fail "the guide's style loads something from outside"

# The installed programs run with a clean environment from their links in bin/.
clean=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run")
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
# Each once without a keyboard library in the way, once through the real backend.
expect_run() {  # expect_run WANTED_STATUS WANTED_TEXT PROGRAM ARGS...
  local want=$1 text=$2 out status
  shift 2
  out=$("${clean[@]}" "$@" 2>&1)
  status=$?
  [ "$status" -eq "$want" ] && [[ "$out" == *"$text"* ]] ||
    fail "installed ${*#"$usr/"}: exit $status, not $want, or no '$text' in: $out"
}
expect_run 0 backup "$usr/bin/tessaronctl" --help
expect_run 0 serve "$usr/bin/tessaron-vkbd" --help
# Through the real backend, which starts and ends its threads around the command.
expect_run 2 "no keyboard found" "$usr/bin/tessaronctl" info

# tessaronctl loads libHidServ from its folder and reaches the installed virtual keyboard.
socket=$work/run/vkbd.sock
"${clean[@]}" "$usr/bin/tessaron-vkbd" serve --socket "$socket" --state "$work/state.json" \
  >"$work/vkbd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
virtual=("${clean[@]}" TESSARON_TRANSPORT=virtual TESSARON_VKBD_SOCKET="$socket")
out=$("${virtual[@]}" "$usr/bin/tessaronctl" info 2>&1) || fail "installed tessaronctl info: $out"

# The program finds its skin and language beside itself: it keeps running hidden ("/Start") and
# writes its working file once it has read the keyboard (a missing skin ends it at once).
"${virtual[@]}" QT_QPA_PLATFORM=offscreen XDG_DOCUMENTS_DIR="$work/home/Documents" \
  "$usr/bin/tessaron" /Start >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
written=""
for _ in $(seq 150); do
  kill -0 "$program_pid" 2>/dev/null || break
  written=$(find "$work/home" -path '*Tessaron_09A*' -type f 2>/dev/null | head -1)
  [ -n "$written" ] && break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended by itself: $(cat "$work/program.log")"
[ -n "$written" ] || fail "the installed program wrote no working file within 15 s"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "installed layout, desktop files and programs: all checks passed"
