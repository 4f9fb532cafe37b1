#!/usr/bin/env bash
# The Debian package as a person gets it: it holds every program the program starts and the files Debian
# asks for, lintian finds no error in it, its desktop entry and AppStream data validate, every package it
# depends on is one Debian has installed here, and, installed by dpkg into a scratch root (a relocated
# install):
# - the program started from the desktop entry's Exec line with a fresh home opens its window, reading
#   its resources from the package;
# - on a private PipeWire session, a user of an earlier version (the driver installed, its device list
#   written to make the devices at every start of the daemon, an autostart entry without TryExec) runs an
#   LV2 plug-in of Debian's out of process in the package's host; once the package is removed and
#   PipeWire restarts, no device of ours is left and the desktop passes over the autostart entry;
# - "Ferrowave deinstallieren …", chosen from the help menu by keys, removes the driver, the autostart
#   entry, the data folder and the settings, and tells the truth about the package: a PackageKit that
#   reports success but removes nothing (a stand-in on PATH) gets "Fast fertig", one that removes it
#   "Ferrowave wurde deinstalliert".
# Argument: the .deb.
set -euo pipefail
deb=$(realpath "$1")
app_id=design.kelvane.Ferrowave
repo=$(cd "$(dirname "$0")/../.." && pwd)

source "$repo/Tests/UI/x-session.sh"
# A fresh home as a new user has it: no Ferrowave folder, the standard XDG places below it.
export HOME="$work/fresh-home"
unset FERROWAVE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME
mkdir -p "$HOME"
session=
stop_session() { [[ -z "$session" ]] || "$repo/scripts/pipewire-session" stop "$session" || true; }
trap 'stop_session; cleanup' EXIT

fail() {
  echo "package test: $*" >&2
  [[ -f "$work/program.log" ]] && { echo "--- program log ---" >&2; tail -60 "$work/program.log" >&2; }
  exit 1
}

# dpkg's own database in the scratch root, so that the program there is the package's as dpkg lists it.
# The maintainer scripts run outside the root, told by DPKG_ROOT that the running system is not theirs.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
root=$(realpath "$root")
as_root=
((EUID == 0)) || as_root=fakeroot
dpkg_in_root() {
  $as_root dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null "$@"
}
installed() {
  [[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Status}' ferrowave 2>/dev/null)" == installed ]]
}
install_package() {
  dpkg_in_root -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg did not install the package into the scratch root"; }
}
install_package
desktop="$root/usr/share/applications/$app_id.desktop"
for file in "$desktop" "$root/usr/share/metainfo/$app_id.metainfo.xml" "$root/usr/bin/ferrowave" \
  "$root/usr/libexec/ferrowave/ferrowave-lv2-host" "$root/usr/libexec/ferrowave/monitor-bus" \
  "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$root/usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  "$root/usr/share/ferrowave/Ferrowave.driver/Contents/Info.plist" "$root/usr/lib/udev/rules.d/70-ferrowave.rules" \
  "$root/usr/share/man/man1/ferrowave.1.gz" "$root/usr/share/doc/ferrowave/copyright" \
  "$root/usr/share/doc/ferrowave/changelog.gz"; do
  [[ -e "$file" ]] || fail "the package lacks ${file#"$root"}"
done
lintian --fail-on error "$deb" || fail "lintian finds errors in the package"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
release_date=$(sed -n 's/.*<release version="[^"]*" date="\([^"]*\)".*/\1/p' \
  "$root/usr/share/metainfo/$app_id.metainfo.xml")
changelog_entry=$(zcat "$root/usr/share/doc/ferrowave/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)
changelog_date=$(date -u -d "$changelog_entry" +%F)
[[ "$release_date" == "$changelog_date" ]] ||
  fail "the metainfo's release date $release_date is not the version's own, $changelog_date"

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
# Waits at most `$1` seconds for the visible window whose title matches `$2` (a regular expression), as
# `found`, and says whether it came; the program must not end meanwhile.
window_within() {
  found=
  for _ in $(seq 1 $(($1 * 10))); do
    found=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -1) && [[ -n "$found" ]] && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the window \"$2\" opened"
    sleep 0.1
  done
  return 1
}
# Waits for the window whose title matches `$1`, at most 30 s, and gives the keyboard to it.
focus_window() {
  window_within 30 "$1" || fail "no window \"$1\" within 30 s"
  xdotool windowfocus --sync "$found"
}
# The titles of the program's windows on screen, for a failure's message.
windows_shown() {
  xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | while read -r id; do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}
# Ends the program as the desktop does, which must end it with status 0.
end_program() {
  kill -TERM "$program_pid"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "SIGTERM ended the program with status $status"
}
# Waits up to 30 s for a condition while the program runs.
await() {
  local what=$1
  shift
  for _ in $(seq 1 300); do
    "$@" && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting: $what"
    sleep 0.1
  done
  fail "$what (waited 30 s)"
}

# --- A new user -------------------------------------------------------------------------------------
start_program
focus_window Ferrowave
grep -qF "Ressourcen: $root/usr/share/ferrowave" "$work/program.log" ||
  fail "the program did not read its resources from the package"
[[ -d "$HOME/.local/share/Ferrowave" ]] || fail "no data folder in the fresh home"
end_program

# --- On PipeWire: a plug-in out of process, and what removing the package leaves --------------------
session="$work/pipewire"
"$repo/scripts/pipewire-session" start "$session" >"$work/pipewire.env" ||
  fail "the private PipeWire session did not start"
(
  trap '[[ -z "$program_pid" ]] || kill -KILL "$program_pid" 2>/dev/null || true' EXIT
  eval "$(cat "$work/pipewire.env")"
  export FERROWAVE_AUDIO=pipewire
  fragments="$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
  first_run_done "$XDG_CONFIG_HOME/Ferrowave"
  python3 - "$XDG_CONFIG_HOME/Ferrowave/defaults.json" <<'PY'
import json, sys
values = json.load(open(sys.argv[1]))
values["pluginsOutOfProcess"] = True  # "Fremd-Plugins in eigenem Prozess laden"
json.dump(values, open(sys.argv[1], "w"))
PY
  # A patch of the microphone through Debian's MDA Limiter (mda-lv2) to the speakers, running when the
  # program last ended; the plug-in's codes are those the program gives an LV2 plug-in's URI.
  patch=7E57F10E-0000-4000-8000-0000000086A1
  mkdir -p "$XDG_DATA_HOME/Ferrowave"
  python3 - "$XDG_DATA_HOME/Ferrowave/devices.json" "$patch" <<'PY'
import json, sys
path, patch = sys.argv[1:]
uri = "http://drobilla.net/plugins/mda/Limiter"
h = 0xcbf29ce484222325
for byte in uri.encode():
    h = ((h ^ byte) * 0x100000001b3) % 2**64
code = lambda text: int.from_bytes(text.encode(), "big")
moved = lambda value: value ^ 0x5A5A5A5A if value in (0, code("appl"), code("Fwtc")) else value
chain = "7E57F10E-0000-4000-8000-0000000086C1"
json.dump([{
    "id": patch, "name": "Paketprobe", "running": True, "routesMigrated": True, "laneRoutesMigrated": True,
    "sources": [{"uid": "ferrowave-test-microphone", "kind": "device", "chainID": chain}],
    "sinks": [{"uid": "ferrowave-test-speakers-a", "kind": "device"}],
    "chains": [{"id": chain, "name": "Begrenzer", "enabled": True, "filters": [{
        "id": "7E57F10E-0000-4000-8000-0000000086F1", "enabled": True,
        "descriptor": {"name": "MDA Limiter", "type": code("aufx"), "subType": moved(h & 0xFFFFFFFF),
                       "manufacturer": moved(h >> 32), "manufacturerName": "MDA"}}]}],
    "routes": [{"id": "7E57F10E-0000-4000-8000-0000000086B1", "fromChain": chain, "fromChannel": "both",
                "toUID": "ferrowave-test-speakers-a", "toPair": 0, "toChannel": "both", "gain": 1, "muted": False}],
}], open(path, "w"))
PY
  # The driver as the program installs it, with the device list an earlier version wrote: one that has
  # the daemon make the devices at each of its starts.
  mkdir -p "$fragments" "$XDG_CONFIG_HOME/autostart"
  cp -r "$root/usr/share/ferrowave/Ferrowave.driver" "$fragments/"
  cat >"$fragments/ferrowave-driver.conf" <<EOF
# ferrowave-driver-configuration: {"devices":[{"name":"Paketprobe","uid":"FW-$patch"}]}
context.objects = [
  { factory = adapter args = { factory.name = "support.null-audio-sink" node.name = "Ferrowave16ch_UID"
      node.description = "Ferrowave 16ch" media.class = "Audio/Sink" audio.channels = "16" ferrowave.driver = "true" } }
  { factory = adapter args = { factory.name = "support.null-audio-sink" node.name = "FW-$patch"
      node.description = "Paketprobe" media.class = "Audio/Sink" audio.channels = "16"
      ferrowave.driver.device = "true" } }
]
EOF
  autostart="$XDG_CONFIG_HOME/autostart/$app_id.desktop"
  printf '[Desktop Entry]\nType=Application\nName=Ferrowave\nExec="%s"\n' "$root/usr/bin/ferrowave" >"$autostart"
  "$repo/scripts/pipewire-session" restart "$session" || fail "PipeWire did not restart"
  ours() { pw-cli ls Node | grep -E 'node.name = "(Ferrowave16ch_UID|FW-[^"]*)"' || true; }
  [[ -n "$(ours)" ]] || fail "the earlier version's device list made no device: the test's premise is wrong"

  start_program
  focus_window Ferrowave
  have_ours() { [[ -n "$(ours)" ]]; }
  await "the driver's devices were not there" have_ours
  # The plug-in loads only once the host the program starts runs it: a host missing from the package, or
  # one that cannot start, fails the load ("Plug-in-Fehler").
  await "the plug-in neither loaded nor failed" \
    grep -qE "Filter (geladen|laden fehlgeschlagen): MDA Limiter" "$work/program.log"
  ! grep -q "Filter laden fehlgeschlagen" "$work/program.log" ||
    fail "the plug-in failed to load: $(grep "Filter laden fehlgeschlagen" "$work/program.log")"
  grep -q "Filter geladen: MDA Limiter \[MDA\] out-of-process" "$work/program.log" ||
    fail "the plug-in loaded in process"
  await "the patch did not run" grep -q "rebuild\[Paketprobe\] läuft" "$work/program.log"
  grep -q "TryExec=$root/usr/bin/ferrowave" "$autostart" ||
    fail "the start left the earlier version's autostart entry as it was"
  ! grep -q "context.objects" "$fragments/ferrowave-driver.conf" ||
    fail "the start left the daemon making the driver's devices"
  end_program

  dpkg_in_root -r ferrowave >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg did not remove the package"; }
  "$repo/scripts/pipewire-session" restart "$session" || fail "PipeWire did not restart"
  left=$(ours)
  [[ -z "$left" ]] || fail "after the package's removal and a restart of PipeWire, devices of ours are left: $left"
  try_exec=$(sed -n 's/^TryExec=//p' "$autostart")
  [[ -n "$try_exec" && ! -e "$try_exec" ]] || fail "the desktop would still start the autostart entry ($try_exec)"
) || exit 1
stop_session
session=
install_package

# --- The uninstall, as a user past the first run who has the driver and the autostart entry ----------
driver="$HOME/.local/share/ferrowave-simulated-audio/plug-ins/Ferrowave.driver"
autostart="$HOME/.config/autostart/$app_id.desktop"
mkdir -p "$work/bin"
# PackageKit's client as a stand-in: records its arguments, then (as `$1`) removes the package or not.
pkcon_removing() {
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/pkcon.log" >"$work/bin/pkcon"
  [[ "$1" == no ]] || printf '%s dpkg --root="%s" --force-not-root --force-depends --force-script-chrootless %s\n' \
    "$as_root" "$root" "--log=/dev/null -r ferrowave >/dev/null 2>&1" >>"$work/bin/pkcon"
  chmod +x "$work/bin/pkcon"
  rm -f "$work/pkcon.log"
}
uninstall() {  # uninstall <the final alert's title>
  first_run_done "$HOME/.config/Ferrowave"
  mkdir -p "$(dirname "$driver")" "$(dirname "$autostart")"
  cp -r "$root/usr/share/ferrowave/Ferrowave.driver" "$driver"
  cp "$desktop" "$autostart"
  PATH="$work/bin:$PATH" FERROWAVE_DPKG_ROOT="$root" start_program
  # Alt highlights "Datei", two steps right is "Hilfe"; Down opens it, Up goes round to its last item. A
  # window still starting can let the Alt pass by: then Escape closes what the keys opened, and again.
  local asked=
  for _ in 1 2 3; do
    focus_window Ferrowave
    xdotool key alt Right Right Down Up Return
    window_within 10 'Ferrowave deinstallieren\?' && asked=1 && break
    xdotool key Escape Escape
  done
  [[ -n "$asked" ]] || fail "the help menu's uninstall did not ask"
  focus_window 'Ferrowave deinstallieren\?'
  xdotool key Return
  focus_window "$1"
  xdotool key Return
  timeout 30 tail --pid="$program_pid" -f /dev/null ||
    fail "the program did not end once its uninstall was answered: $(windows_shown)"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "the uninstall ended the program with status $status"
  for left in "$driver" "$autostart" "$HOME/.local/share/Ferrowave" "$HOME/.config/Ferrowave/defaults.json"; do
    [[ ! -e "$left" ]] || fail "the uninstall left ${left#"$HOME/"}"
  done
  [[ "$(cat "$work/pkcon.log" 2>/dev/null)" == "--noninteractive remove ferrowave" ]] ||
    fail "PackageKit was not asked to remove the package: $(cat "$work/pkcon.log" 2>/dev/null || echo not called)"
}
pkcon_removing no
uninstall "Fast fertig"
installed || fail "the package went though PackageKit removed nothing"
pkcon_removing yes
uninstall "Ferrowave wurde deinstalliert"
! installed || fail "the program said the package was removed, but dpkg still lists it"
echo "package test: $(basename "$deb") validates, installs, starts from its desktop entry, runs an LV2 plug-in out of" \
  "process, leaves no device after its removal, ends cleanly and uninstalls truthfully"
