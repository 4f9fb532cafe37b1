#!/usr/bin/env bash
# The Debian package as a person gets it: its desktop entry and AppStream data validate, every package it
# depends on is one Debian has installed here, and, installed by dpkg into a scratch root (a relocated
# install), the program started from the desktop entry's Exec line with a fresh home opens its window,
# reading its resources from the package. Then "Ferrowave deinstallieren …", chosen from the help menu by
# keys, removes the driver, the autostart entry, the data folder and the settings, and asks PackageKit (a
# stand-in on PATH that records its arguments) to remove the package. Argument: the .deb.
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

# dpkg's own database in the scratch root, so that the program there is the package's as dpkg lists it.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
root=$(realpath "$root")
as_root=
((EUID == 0)) || as_root=fakeroot
$as_root dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg did not install the package into the scratch root"; }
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
start_program() { PATH="$root/usr/bin:$PATH" sh -c "exec $exec_line" >"$work/program.log" 2>&1 & program_pid=$!; }
# Waits for the visible window whose title matches `$1` (a regular expression), at most 30 s, and gives
# the keyboard to it; the program must not end meanwhile.
focus_window() {
  local window=
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n "$window" ]] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the window \"$1\" opened"
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window \"$1\" within 30 s"
  xdotool windowfocus --sync "$window"
}
start_program
focus_window Ferrowave

grep -qF "Ressourcen: $root/usr/share/ferrowave" "$work/program.log" ||
  fail "the program did not read its resources from the package"
[[ -d "$HOME/.local/share/Ferrowave" ]] || fail "no data folder in the fresh home"
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "SIGTERM ended the program with status $status"

# The uninstall, on a second start as a user past the first run who has the driver and the autostart entry.
first_run_done "$HOME/.config/Ferrowave"
driver="$HOME/.local/share/Audio/Plug-Ins/HAL/Ferrowave.driver"
autostart="$HOME/.config/autostart/$app_id.desktop"
mkdir -p "$(dirname "$driver")" "$(dirname "$autostart")" "$work/bin"
cp -r "$root/usr/share/ferrowave/Ferrowave.driver" "$driver"
cp "$desktop" "$autostart"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/pkcon.log" >"$work/bin/pkcon"
chmod +x "$work/bin/pkcon"
PATH="$work/bin:$PATH" FERROWAVE_DPKG_ROOT="$root" start_program
focus_window Ferrowave
# Alt highlights "Datei", two steps right is "Hilfe"; Down opens it, Up goes round to its last item.
xdotool key alt Right Right Down Up Return
focus_window 'Ferrowave deinstallieren\?'
xdotool key Return
focus_window 'Ferrowave wurde deinstalliert'
xdotool key Return
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the uninstall ended the program with status $status"
for left in "$driver" "$autostart" "$HOME/.local/share/Ferrowave" "$HOME/.config/Ferrowave/defaults.json"; do
  [[ ! -e "$left" ]] || fail "the uninstall left ${left#"$HOME/"}"
done
[[ "$(cat "$work/pkcon.log" 2>/dev/null)" == "--noninteractive remove ferrowave" ]] ||
  fail "PackageKit was not asked to remove the package: $(cat "$work/pkcon.log" 2>/dev/null || echo not called)"
echo "package test: $(basename "$deb") validates, installs, starts from its desktop entry, ends cleanly and uninstalls"
