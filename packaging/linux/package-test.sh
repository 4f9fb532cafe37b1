#!/usr/bin/env bash
# The Debian package as a person gets it: its desktop entry and AppStream data validate, every package it
# depends on is one Debian has installed here, and, unpacked into a scratch root (a relocated install),
# the program started from the desktop entry's Exec line with a fresh home opens its window, reading its
# resources from the package. Argument: the .deb.
set -euo pipefail
deb=$(realpath "$1")
app_id=design.kelvane.Ferrowave

source "$(dirname "$0")/../../Tests/UI/x-session.sh"
# A fresh home as a new user has it: no Ferrowave folder, the standard XDG places below it.
export HOME="$work/fresh-home"
unset FERROWAVE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME
mkdir -p "$HOME"

fail() {
  echo "package test: $*" >&2
  [[ -f "$work/program.log" ]] && { echo "--- program log ---" >&2; cat "$work/program.log" >&2; }
  exit 1
}

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/$app_id.desktop"
for file in "$desktop" "$root/usr/share/metainfo/$app_id.metainfo.xml" "$root/usr/bin/ferrowave" \
  "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$root/usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  "$root/usr/share/ferrowave/Ferrowave.driver/Contents/Info.plist" "$root/usr/lib/udev/rules.d/70-ferrowave.rules"; do
  [[ -e "$file" ]] || fail "the package lacks ${file#"$root"}"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"

# Each dependency is met by one of its alternatives on this Debian system.
depends=$(dpkg-deb -f "$deb" Depends)
IFS=',' read -ra dependencies <<<"$depends"
for dependency in "${dependencies[@]}"; do
  met=
  IFS='|' read -ra alternatives <<<"$dependency"
  for alternative in "${alternatives[@]}"; do
    name=$(awk '{print $1}' <<<"$alternative")
    [[ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" == "install ok installed" ]] && met=1
  done
  [[ -n "$met" ]] || fail "the dependency '$dependency' names no installed package"
done

# The Exec line, its field codes dropped, run with the scratch root's programs first in PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[a-zA-Z]//g')
PATH="$root/usr/bin:$PATH" sh -c "exec $exec_line" >"$work/program.log" 2>&1 &
program_pid=$!
xdotool search --sync --onlyvisible --name '^Ferrowave$' >/dev/null 2>&1 &
finder=$!
for _ in $(seq 1 300); do
  kill -0 "$finder" 2>/dev/null || break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window opened"
  sleep 0.1
done
kill -0 "$finder" 2>/dev/null && { kill "$finder"; fail "no window titled Ferrowave within 30 s"; }

grep -qF "Ressourcen: $root/usr/share/ferrowave" "$work/program.log" ||
  fail "the program did not read its resources from the package"
[[ -d "$HOME/.local/share/Ferrowave" ]] || fail "no data folder in the fresh home"
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "SIGTERM ended the program with status $status"
echo "package test: $(basename "$deb") validates, unpacks, starts from its desktop entry and ends cleanly"
