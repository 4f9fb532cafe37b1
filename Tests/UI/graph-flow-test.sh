#!/usr/bin/env bash
# The flow graph tried as a new user would, on a virtual X server with the simulated hardware, in an
# empty patch: add the built-in speakers with the outputs' "+" card and the music program with the
# sources' "+" card (the program goes to every output at once), switch the patch on and hear it, cut its
# cable to the speakers with a click, draw one again from the speakers' port to the program's port and
# hear the program at the speakers at the route's level (read through the control API), cut it again,
# quit with Ctrl+Q; devices.json keeps both cards and no route between them.
# Every step waits for what it should bring about (a window, a menu, the state the control API reports)
# with a generous time-out, and repeats a gesture the program did not take: a busy machine only slows
# the run. Arguments: the program, the resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# The companion driver is installed, one empty patch is saved, and the graph is shown at 100 % so that
# its cards stand where this script expects them.
install_driver "$resources"
mkdir -p "$FERROWAVE_HOME/config"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0}' >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000041
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "sources": [], "chains": [], "routes": [], "routesMigrated": true,
  "laneRoutesMigrated": true, "sinks": [{"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

test_name="graph flow test"
failure_picture="$screenshots/graph-flow-failure.png"

start_program "$program"
window=$(window_named Ferrowave) || fail "no window within $patience s"
api_connect
until_ok "the stage was not found on screen" find_stage
# The graph is drawn at 0.85 at 100 %.
stage_scale=0.85
# Vertical flow, full cards: slot n of stage s begins at (28 + 396 n, 58 + 256 s); a card is 360 × 220;
# a "+" card's button stands 12 points above its middle; ports sit at the middle of a card's edge.
plus_of() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 + 110 - 12)); }
out_port() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 + 220 + 12)); }
in_port() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 - 12)); }

has() {  # has <sinks|sources> <id>: the patch lists the endpoint
  api_get /v1/state |
    python3 -c "import json,sys; sys.exit(0 if any(e['id'] == sys.argv[2] for e in json.load(sys.stdin)['patches'][0][sys.argv[1]]) else 1)" "$1" "$2"
}
# How many windows the program shows.
shown() { windows | wc -l; }
# add <slot> <stage> <sinks|sources> <id> <keys…>: a click on the "+" card (it shows under the pointer)
# until its menu opens, the keys that pick the entry, and the card's endpoint in the patch's state.
add() {
  local slot=$1 stage=$2 list=$3 id=$4 deadline=$((SECONDS + patience)) before
  shift 4
  before=$(shown)
  until has "$list" "$id"; do
    ((SECONDS < deadline)) || fail "the \"+\" card at slot $slot of stage $stage did not add $id"
    click $(plus_of "$slot" "$stage")
    if within 10 eval '(($(shown) > before))'; then
      xdotool key "$@"
      within 15 has "$list" "$id" || true
    fi
    xdotool key Escape
  done
}
cut() {
  # A click on the cable where it runs across to the speakers, in the gutter above them; again while
  # the route stays (the pointer's hover may not have been taken yet).
  click_until "${1:-the click} did not cut the cable" $(at 420 540) is routes 0
}

# The built-in speakers into the outputs' second slot (outside the lane), then the music program.
add 1 2 sinks BuiltInSpeakerDevice Down Down Return
add 0 0 sources org.example.MusicPlayer Up Return
import -window root "$screenshots/graph-flow-added.png"

# The patch on, with its power button in the sidebar: the program plays at the speakers.
xdotool mousemove 34 285 click 1
until_ok "the patch did not start" is running 1
read -r _ _ _ routes < <(music_state)
((routes == 1)) || fail "adding the program made $routes routes to the speakers, not 1"
until_ok "the speakers do not play the program at its route's level" heard_now

# A click on its cable silences the speakers.
cut "the click"
until_ok "the speakers still play after the cut" silent

# A cable drawn from the speakers' port to the program's port: heard at once, at the route's level.
# The pointer moves in steps as a hand does; a drag the program did not take is drawn again.
read -r from_x from_y < <(in_port 1 2)
read -r to_x to_y < <(out_port 0 0)
draw_cable() {
  xdotool mousemove "$from_x" "$from_y"
  xdotool mousemove_relative 1 0
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
  done
  xdotool mouseup 1
}
retry "drawing the cable made no route" 15 draw_cable eval '! is routes 0'
import -window root "$screenshots/graph-flow-drawn.png"
read -r _ _ _ routes < <(music_state)
((routes == 1)) || fail "drawing the cable made $routes routes"
until_ok "the speakers do not play the drawn cable at its route's level" heard_now

# A context click on the cable opens its route in the inspector, in the stage's top-trailing corner
# (found by what it changes there); Escape closes it again.
geometry "$window"
corner_area="380x60+$((X + WIDTH - 24 - 410))+$((stage_y + 34))"
corner_changed() { differs "$work/corner-before.png" "$corner_area" 8% 600; }
grab "$corner_area" "$work/corner-before.png"
retry "a context click on the cable opened no inspector" 10 "click $(at 420 540) 3" corner_changed
import -window root "$screenshots/graph-flow-route-inspector.png"
xdotool windowfocus --sync "$window" key Escape
until_ok "Escape did not close the inspector" eval '! corner_changed'

# Cut again, then quit as a user does.
cut "the second click"
quit_program
python3 - "$FERROWAVE_HOME/devices.json" <<'PY' || fail "devices.json does not hold the result"
import json, sys
patch = json.load(open(sys.argv[1]))[0]
assert any(s["uid"] == "org.example.MusicPlayer" for s in patch["sources"]), "no program source"
assert any(s["uid"] == "BuiltInSpeakerDevice" for s in patch["sinks"]), "no speakers"
assert not any(r.get("fromSource") == "org.example.MusicPlayer" and r.get("toUID") == "BuiltInSpeakerDevice"
               for r in patch.get("routes", [])), "the cut route came back"
PY
echo "graph flow test: passed"
