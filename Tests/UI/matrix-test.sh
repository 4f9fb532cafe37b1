#!/usr/bin/env bash
# The matrix tried as a user would, on a virtual X server with the simulated hardware: a patch of the
# music program and the built-in speakers (outside the program's lane) without a route, shown as the
# flow graph; the title bar's view-mode switch turns it into the matrix (and the choice is kept), the
# patch is switched on and the speakers stay silent, a click on the empty socket where the program meets
# the speakers makes the route and the speakers play the program at once (read through the control API),
# the crosspoint's menu shows, and the module's cut button silences the speakers again. Then the group of
# two more programs folds to one line, the grid scrolls down to the output-group strip, and the master bar,
# folded so far, opens (and keeps that). Screenshots of each step. Every step waits for what it
# should bring about with a generous time-out. Before the group folds, the music program's card is dragged
# by its grip over the next program's head, pictured there with the insertion bar, and dropped back on
# itself (nothing moves). Arguments: the program, the resources folder, the
# screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# The matrix at 100 % (no fitting), so that its crosspoints stand where this script expects them.
mkdir -p "$FERROWAVE_HOME/Audio/Plug-Ins/HAL" "$FERROWAVE_HOME/config"
cp -r "$resources/Ferrowave.driver" "$FERROWAVE_HOME/Audio/Plug-Ins/HAL/"
# The master bar starts folded, which leaves the grid the window's height.
echo '{"matrixAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical", "masterLeisteCollapsed": true}' \
  >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000066
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "chains": [], "routes": [], "routesMigrated": true, "laneRoutesMigrated": true,
  "cardColumns": {"output|BuiltInSpeakerDevice": 1},
  "sources": [{"uid": "org.example.MusicPlayer", "kind": "app", "displayName": "Musik"},
              {"uid": "org.example.Podcast", "kind": "app", "displayName": "Podcast"},
              {"uid": "org.example.Radio", "kind": "app", "displayName": "Radio"}],
  "linkGroups": [
    {"id": "7E57F10E-0000-4000-8000-0000000067A1", "name": "Gäste", "kind": "source",
     "memberUIDs": ["org.example.Podcast", "org.example.Radio"], "gain": 1, "muted": false},
    {"id": "7E57F10E-0000-4000-8000-0000000067A2", "name": "Boxen", "kind": "sink",
     "memberUIDs": ["BuiltInSpeakerDevice"], "gain": 1, "muted": false}],
  "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device"}, {"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

patience=${FW_E2E_PATIENCE:-90}
test_name="matrix test"
failure_picture="$screenshots/matrix-failure.png"

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Ferrowave$' | head -1) ||
  fail "no window within $patience s"
control_ready() { [[ -f "$FERROWAVE_HOME/control.json" ]] && grep -q '"port": *[1-9]' "$FERROWAVE_HOME/control.json"; }
until_ok "the control API never came up" control_ready
api_port=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['port'])" "$FERROWAVE_HOME/control.json")
api_token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['token'])" "$FERROWAVE_HOME/control.json")

# "<running> <program's level through the route> <speakers' level> <routes from the program to the speakers>"
state() {
  curl -sf --max-time 30 -H "Authorization: Bearer $api_token" "http://127.0.0.1:$api_port/v1/state" | python3 -c '
import json, sys
patch = json.load(sys.stdin)["patches"][0]
level = lambda items, uid: max([x for item in items if item["id"] == uid for x in item["levels"]] or [0])
routes = [r for r in patch["routes"]
          if r.get("fromSourceId") == "org.example.MusicPlayer" and r["toSinkId"] == "BuiltInSpeakerDevice"]
speakers = [s for s in patch["sinks"] if s["id"] == "BuiltInSpeakerDevice"]
volume = speakers[0].get("hardwareGain", 1) if speakers else 1
gain = routes[0]["gain"] if routes else 0
print(int(patch["running"]), level(patch["sources"], "org.example.MusicPlayer") * gain * volume,
      level(patch["sinks"], "BuiltInSpeakerDevice"), len(routes))'
}
is() {  # is <running|routes> <value>
  local running level speakers routes
  read -r running level speakers routes < <(state 2>/dev/null) || return 1
  [[ "$([[ $1 == running ]] && echo "$running" || echo "$routes")" == "$2" ]]
}
heard_now() {  # the program at the speakers at its route's level, the mean of six readings
  local expected=0 speakers=0 e p
  for _ in 1 2 3 4 5 6; do
    read -r _ e p _ < <(state)
    expected=$(python3 -c "print($expected + $e / 6)")
    speakers=$(python3 -c "print($speakers + $p / 6)")
    sleep 0.2
  done
  python3 -c "import sys; sys.exit(0 if $expected > 0.01 and 0.6 * $expected <= $speakers <= 1.6 * $expected else 1)"
}
silent() {
  local speakers
  read -r _ _ speakers _ < <(state)
  python3 -c "import sys; sys.exit(0 if $speakers < 0.005 else 1)"
}
kept_mode() { grep -q '"graphViewMode": *"matrix"' "$FERROWAVE_HOME/config/defaults.json"; }

# The title bar's view-mode switch: its third button ("Matrix") stands 228 points left of the window's
# right edge, 44 below its top. Clicked until the choice is stored.
eval "$(xdotool getwindowgeometry --shell "$window")"
deadline=$((SECONDS + patience))
until kept_mode; do
  ((SECONDS < deadline)) || fail "the view-mode switch did not choose the matrix"
  xdotool mousemove $((X + WIDTH - 228)) $((Y + 44)) click 1
  sleep 0.5
done

# Where the stage begins: right of the sidebar's handle, below the title bar's line.
shot="$work/shot.png"
find_stage() {
  import -window root "$shot" 2>/dev/null || return 1
  read -r stage_x stage_y < <(python3 - "$shot" <<'PY' || true
import subprocess, sys
def pixels(area):
    text = subprocess.run(["convert", sys.argv[1], "-crop", area, "txt:-"], capture_output=True, text=True).stdout
    return [tuple(int(v) for v in line.split("(")[1].split(")")[0].split(",")[:3]) for line in text.splitlines()[1:]]
handle = [i for i, p in enumerate(pixels("140x1+180+400")) if p == (41, 41, 41)]
line = [i for i, p in enumerate(pixels("1x80+600+30")) if p == (46, 46, 46)]
if handle and line:
    print(180 + max(handle) + 1, 30 + max(line) + 1)
PY
  )
  [[ -n "${stage_x:-}" && -n "${stage_y:-}" ]]
}
until_ok "the stage was not found on screen" find_stage
import -window root "$screenshots/matrix-window-empty.png"
# The grid at 100 %: 26 points in, 34 down; the heads' line at 62, the first line of crosspoints at 288;
# a card is 360 × 220 with 6 between them. The program's crosspoint with the speakers, and its module's
# cut button (a module of 208 × 86 in the middle of the cell).
at() { echo $((stage_x + $1)) $((stage_y + $2)); }
socket=$(at $((26 + 366 + 180)) $((288 + 110)))
cut_button=$(at $((26 + 366 + 262)) $((288 + 67 + 10 + 14)))

# The patch on, with its power button in the sidebar: nothing plays at the speakers yet.
xdotool mousemove 34 285 click 1
until_ok "the patch did not start" is running 1
until_ok "the speakers play before a route is made" silent

deadline=$((SECONDS + patience))
until is routes 1; do
  ((SECONDS < deadline)) || fail "a click on the empty socket made no route"
  xdotool mousemove $socket
  xdotool mousemove_relative 1 0
  xdotool click 1
  made_by=$((SECONDS + 10))
  until is routes 1 || ((SECONDS >= made_by)); do sleep 0.2; done
done
until_ok "the speakers do not play the program at its route's level" heard_now
import -window root "$screenshots/matrix-window-routed.png"

# The crosspoint's menu: shown, pictured, closed.
before=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l)
xdotool mousemove $socket click 3
opened_by=$((SECONDS + 10))
until (($(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l) > before)) || ((SECONDS >= opened_by)); do
  sleep 0.2
done
import -window root "$screenshots/matrix-window-menu.png"
xdotool key Escape

# The module's cut button silences the speakers.
deadline=$((SECONDS + patience))
until is routes 0; do
  ((SECONDS < deadline)) || fail "the cut button did not cut the route"
  xdotool mousemove $cut_button
  xdotool mousemove_relative 1 0
  xdotool click 1
  cut_by=$((SECONDS + 10))
  until is routes 0 || ((SECONDS >= cut_by)); do sleep 0.2; done
done
until_ok "the speakers still play after the cut" silent

# A part of the screen, as a checksum: what a step changed on screen.
region() { import -window root -crop "$1" png:- 2>/dev/null | md5sum | cut -d' ' -f1; }
# Clicks at a point until the region's picture changes (or a condition holds).
click_until_changed() {  # <what> <x> <y> <region>
  local what=$1 x=$2 y=$3 area=$4 before deadline
  before=$(region "$area")
  deadline=$((SECONDS + patience))
  until [[ "$(region "$area")" != "$before" ]]; do
    ((SECONDS < deadline)) || fail "$what"
    xdotool mousemove "$x" "$y"
    xdotool mousemove_relative 1 0
    xdotool click 1
    changed_by=$((SECONDS + 5))
    until [[ "$(region "$area")" != "$before" ]] || ((SECONDS >= changed_by)); do sleep 0.2; done
  done
}
import -window root "$screenshots/matrix-window-master-folded.png"
import -window root "$screenshots/matrix-window-groups-unfolded.png"
# The same picture of a part of the screen twice in a row: whatever moved there has come to rest.
steady() {  # <region>
  local now before="" deadline=$((SECONDS + patience))
  while now=$(region "$1") && [[ "$now" != "$before" ]]; do
    ((SECONDS < deadline)) || fail "the screen did not come to rest at $1"
    before=$now
    sleep 0.25
  done
}

# A row drag: the music program's card by its grip (the band 30 points below the card's top), first to
# the left, then down over the first guest's head (its line at 566, its top just above the window's
# bottom) until the insertion bar shows along that head's top edge, right of the card picture that
# follows the pointer. Dropped back on its own head: the order stays, and the bar goes.
read -r gx gy < <(at $((26 + 180)) $((288 + 38)))
read -r tx ty < <(at $((26 + 60)) $((566 + 30)))
read -r hx hy < <(at $((26 + 60)) $((288 + 110)))
insert_bar="60x4+$((stage_x + 26 + 270))+$((stage_y + 566))"
xdotool mousemove "$gx" "$gy"
steady "$insert_bar"
bar_before=$(region "$insert_bar")
xdotool mousedown 1
for step in 10 30 60 90 120; do xdotool mousemove $((gx - step)) "$gy"; done
deadline=$((SECONDS + patience))
until [[ "$(region "$insert_bar")" != "$bar_before" ]]; do
  ((SECONDS < deadline)) || { xdotool mouseup 1; fail "dragging the card's grip over another head showed no insertion bar"; }
  xdotool mousemove "$tx" "$ty"
  xdotool mousemove_relative 0 3
  sleep 0.2
done
import -window root "$screenshots/matrix-window-row-drag.png"
xdotool mousemove "$hx" "$hy"
xdotool mousemove_relative 0 3
xdotool mouseup 1
until_ok "the insertion bar stayed after the drop" test "$(region "$insert_bar")" == "$bar_before"

# The group's bar stands in the line below the music program (at 514, 46 high); its chevron folds the
# two programs' lines into one, and the first of them (from 566) leaves the screen.
read -r cx cy < <(at 46 537)
click_until_changed "the group bar did not fold the group" "$cx" "$cy" "300x120+$((stage_x + 60))+$((stage_y + 620))"
import -window root "$screenshots/matrix-window-groups-folded.png"

# The wheel over the add column scrolls the grid down to the output-group strip: the folded group's bar
# (at 514, clear of the meters) moves away.
read -r wx wy < <(at $((26 + 2 * 366 + 100)) 400)
bar_line="300x30+$((stage_x + 60))+$((stage_y + 520))"
before=$(region "$bar_line")
deadline=$((SECONDS + patience))
until [[ "$(region "$bar_line")" != "$before" ]]; do
  ((SECONDS < deadline)) || fail "the grid did not scroll"
  xdotool mousemove "$wx" "$wy" click --repeat 10 5
  scrolled_by=$((SECONDS + 5))
  until [[ "$(region "$bar_line")" != "$before" ]] || ((SECONDS >= scrolled_by)); do sleep 0.2; done
done
import -window root "$screenshots/matrix-window-output-groups.png"

# The folded master bar's title line (24 points above the window's bottom) opens it, and the choice is kept.
eval "$(xdotool getwindowgeometry --shell "$window")"
opened() { grep -q '"masterLeisteCollapsed": *false' "$FERROWAVE_HOME/config/defaults.json"; }
# The stream mix's name, where the grid's empty add column stood.
bar_area="300x40+$((stage_x + 80))+$((Y + HEIGHT - 200))"
bar_before=$(region "$bar_area")
bar_shown() { [[ "$(region "$bar_area")" != "$bar_before" ]]; }
deadline=$((SECONDS + patience))
until opened; do
  ((SECONDS < deadline)) || fail "the master bar's title line did not open it"
  xdotool mousemove $((stage_x + 26 + 60)) $((Y + HEIGHT - 24)) click 1
  opened_by=$((SECONDS + 5))
  until opened || ((SECONDS >= opened_by)); do sleep 0.2; done
done
until_ok "the opened master bar did not show" bar_shown
steady "200x400+$((stage_x + 26))+$((Y + HEIGHT - 420))"
import -window root "$screenshots/matrix-window-master-open.png"

xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "Ctrl+Q did not end the program"
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the program ended with status $status"
kept_mode || fail "the matrix was not kept as the view mode"
opened || fail "the opened master bar was not kept"
echo "matrix test: passed"
