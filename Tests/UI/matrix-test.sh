#!/usr/bin/env bash
# The matrix tried as a user would, on a virtual X server with the simulated hardware: a patch of the
# music program and the built-in speakers (outside the program's lane) without a route, shown as the
# flow graph; the title bar's view-mode switch turns it into the matrix (and the choice is kept), the
# patch is switched on and the speakers stay silent, a click on the empty socket where the program meets
# the speakers makes the route and the speakers play the program at once (read through the control API),
# the crosspoint's menu shows, and the module's cut button silences the speakers again. Then the group of
# two more programs folds to one line, the grid scrolls down to the output-group strip, and the master bar,
# folded so far, opens (and keeps that). Screenshots of each step. Every step waits for what it
# should bring about with a generous time-out. Before the group folds, the rows are reordered by dragging
# their heads (by the middle of the card, off its grip and controls): the music program dragged down onto
# the first guest's head lands after it, and that guest dragged onto the other's head lands after it
# too, which brings the music program back to the top (the order read through the control API each time). Arguments: the program, the resources folder, the
# screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# The matrix at 100 % (no fitting), so that its crosspoints stand where this script expects them.
install_driver "$resources"
mkdir -p "$FERROWAVE_HOME/config"
# The master bar starts folded and the usage hint closed (its band lies below the grid), which leaves the
# grid the window's height.
echo '{"matrixAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical", "masterLeisteCollapsed": true,
       "matrixCoachDismissed": true}' >"$FERROWAVE_HOME/config/defaults.json"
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

test_name="matrix test"
failure_picture="$screenshots/matrix-failure.png"

start_program "$program"
window=$(window_named Ferrowave) || fail "no window within $patience s"
api_connect
kept_mode() { grep -q '"graphViewMode": *"matrix"' "$FERROWAVE_HOME/config/defaults.json"; }

# The title bar's view-mode switch: its third button ("Matrix") stands 228 points left of the window's
# right edge, 44 below its top. Clicked until the choice is stored.
geometry "$window"
retry "the view-mode switch did not choose the matrix" 1 "xdotool mousemove $((X + WIDTH - 228)) $((Y + 44)) click 1" \
  kept_mode

until_ok "the stage was not found on screen" find_stage
import -window root "$screenshots/matrix-window-empty.png"
# The grid at 100 %: 26 points in, 34 down; the heads' line at 62, the first line of crosspoints at 288;
# a card is 360 × 220 with 6 between them. The program's crosspoint with the speakers, and its module's
# cut button (a module of 208 × 86 in the middle of the cell).
stage_scale=1
socket=$(at $((26 + 366 + 180)) $((288 + 110)))
cut_button=$(at $((26 + 366 + 262)) $((288 + 67 + 10 + 14)))

# The patch on, with its power button in the sidebar: nothing plays at the speakers yet.
xdotool mousemove 34 285 click 1
until_ok "the patch did not start" is running 1
until_ok "the speakers play before a route is made" silent

click_until "a click on the empty socket made no route" $socket is routes 1
until_ok "the speakers do not play the program at its route's level" heard_now
import -window root "$screenshots/matrix-window-routed.png"

# The crosspoint's menu: shown, pictured, closed.
before=$(windows | wc -l)
xdotool mousemove $socket click 3
within 10 eval '(($(windows | wc -l) > before))' || true
import -window root "$screenshots/matrix-window-menu.png"
xdotool key Escape

# The module's cut button silences the speakers.
click_until "the cut button did not cut the route" $cut_button is routes 0
until_ok "the speakers still play after the cut" silent

# A part of the screen, as a checksum: what a step changed on screen.
region() { import -window root -crop "$1" png:- 2>/dev/null | md5sum | cut -d' ' -f1; }
changed() { [[ "$(region "$1")" != "$2" ]]; }  # <region> <its checksum before>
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

# The programs' order, as the control API tells it (it lists the source groups after the sources).
source_order() {
  api_get /v1/state | python3 -c '
import json, sys
print(*[s["id"] for s in json.load(sys.stdin)["patches"][0]["sources"] if s["id"].startswith("org.example.")])'
}
order_is() { [[ "$(source_order 2>/dev/null)" == "$1" ]]; }
# drag_row <line of the card> <line of the head> [picture]: a head taken by the middle of its card, first
# to the left, then over the other head (30 points into it) until the insertion bar shows along that
# head's top edge, right of the card picture that follows the pointer; pictured there, then dropped.
drag_row() {
  local gx gy tx ty bar before deadline
  read -r gx gy < <(at $((26 + 180)) $(($1 + 110)))
  read -r tx ty < <(at $((26 + 60)) $(($2 + 30)))
  bar="60x4+$((stage_x + 26 + 270))+$((stage_y + $2))"
  xdotool mousemove "$gx" "$gy"
  steady "$bar"
  before=$(region "$bar")
  xdotool mousedown 1
  for step in 10 30 60 90 120; do xdotool mousemove $((gx - step)) "$gy"; done
  deadline=$((SECONDS + patience))
  until changed "$bar" "$before"; do
    ((SECONDS < deadline)) || { xdotool mouseup 1; fail "dragging a head over another showed no insertion bar"; }
    xdotool mousemove "$tx" "$ty"
    xdotool mousemove_relative 0 3
    sleep 0.2
  done
  [[ -z "${3:-}" ]] || import -window root "$3"
  xdotool mousemove_relative 0 3
  xdotool mouseup 1
}
# The lines: the music program at 288, the guests' bar at 514 (46 high), the first guest at 566 (its top
# just above the window's bottom). Dropped on the first guest's head, the music program follows the
# guests' group, whose bar and first guest move up to 288 and 340; the other guest's line stands at 566.
drag_row 288 566 "$screenshots/matrix-window-row-drag.png"
until_ok "the music program dragged onto the first guest did not land after it" \
  order_is "org.example.Podcast org.example.MusicPlayer org.example.Radio"
steady "300x120+$((stage_x + 60))+$((stage_y + 340))"
import -window root "$screenshots/matrix-window-row-moved.png"
drag_row 340 566
until_ok "the first guest dragged onto the other did not land after it" \
  order_is "org.example.MusicPlayer org.example.Radio org.example.Podcast"
steady "300x120+$((stage_x + 60))+$((stage_y + 288))"

# The group's bar stands in the line below the music program (at 514, 46 high); its chevron folds the
# two programs' lines into one, and the first of them (from 566) leaves the screen.
read -r cx cy < <(at 46 537)
group_lines="300x120+$((stage_x + 60))+$((stage_y + 620))"
retry "the group bar did not fold the group" 5 "click $cx $cy" changed "$group_lines" "$(region "$group_lines")"
import -window root "$screenshots/matrix-window-groups-folded.png"

# The wheel over the add column scrolls the grid down to the output-group strip: the folded group's bar
# (at 514, clear of the meters) moves away.
read -r wx wy < <(at $((26 + 2 * 366 + 100)) 400)
bar_line="300x30+$((stage_x + 60))+$((stage_y + 520))"
retry "the grid did not scroll" 5 "xdotool mousemove $wx $wy click --repeat 10 5" changed "$bar_line" "$(region "$bar_line")"
import -window root "$screenshots/matrix-window-output-groups.png"

# The folded master bar's title line (24 points above the window's bottom) opens it, and the choice is kept.
geometry "$window"
opened() { grep -q '"masterLeisteCollapsed": *false' "$FERROWAVE_HOME/config/defaults.json"; }
# The stream mix's name, where the grid's empty add column stood.
bar_area="300x40+$((stage_x + 80))+$((Y + HEIGHT - 200))"
bar_before=$(region "$bar_area")
retry "the master bar's title line did not open it" 5 \
  "xdotool mousemove $((stage_x + 26 + 60)) $((Y + HEIGHT - 24)) click 1" opened
until_ok "the opened master bar did not show" changed "$bar_area" "$bar_before"
steady "200x400+$((stage_x + 26))+$((Y + HEIGHT - 420))"
import -window root "$screenshots/matrix-window-master-open.png"

quit_program
kept_mode || fail "the matrix was not kept as the view mode"
opened || fail "the opened master bar was not kept"
echo "matrix test: passed"
