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
mkdir -p "$FERROWAVE_HOME/Audio/Plug-Ins/HAL" "$FERROWAVE_HOME/config"
cp -r "$resources/Ferrowave.driver" "$FERROWAVE_HOME/Audio/Plug-Ins/HAL/"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0}' >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000041
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "sources": [], "chains": [], "routes": [], "routesMigrated": true,
  "laneRoutesMigrated": true, "sinks": [{"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

# The seconds any one wait may take: generous, so that a loaded machine is slow and not failed.
patience=${FW_E2E_PATIENCE:-90}
test_name="graph flow test"
failure_picture="$screenshots/graph-flow-failure.png"

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
# until <what> <command…>: runs the command every 0.2 s until it succeeds; fails after `patience` seconds.
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Ferrowave$' | head -1) ||
  fail "no window within $patience s"
control_ready() { [[ -f "$FERROWAVE_HOME/control.json" ]] && grep -q '"port": *[1-9]' "$FERROWAVE_HOME/control.json"; }
until_ok "the control API never came up" control_ready
# Read once: every state check would otherwise start two more interpreters on a busy machine.
api_port=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['port'])" "$FERROWAVE_HOME/control.json")
api_token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['token'])" "$FERROWAVE_HOME/control.json")

# Where the stage begins: right of the sidebar's handle, below the title bar's line; looked for until
# the window has painted them.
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
# A point of the graph (in its own points) on the screen: the graph is drawn at 0.85 at 100 %.
at() { python3 -c "print(round($stage_x + $1 * 0.85), round($stage_y + $2 * 0.85))"; }
# Vertical flow, full cards: slot n of stage s begins at (28 + 396 n, 58 + 256 s); a card is 360 × 220;
# a "+" card's button stands 12 points above its middle; ports sit at the middle of a card's edge.
plus_of() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 + 110 - 12)); }
out_port() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 + 220 + 12)); }
in_port() { at $((28 + 396 * $1 + 180)) $((58 + 256 * $2 - 12)); }

# "<running> <program's level> <speakers' level> <routes from the program to the speakers>"; the
# program's level as the speakers should play it: through the route's gain and the speakers' volume.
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
# "<program's level> <speakers' level>", each the mean of six readings 0.2 s apart: music's level moves,
# and the two meters do not read at the same instant.
levels() {
  local expected=0 speakers=0 e p
  for _ in 1 2 3 4 5 6; do
    read -r _ e p _ < <(state)
    expected=$(python3 -c "print($expected + $e / 6)")
    speakers=$(python3 -c "print($speakers + $p / 6)")
    sleep 0.2
  done
  echo "$expected" "$speakers"
}
heard() {
  python3 -c "import sys; sys.exit(0 if $1 > 0.01 and 0.6 * $1 <= $2 <= 1.6 * $1 else 1)"
}
# The program at the speakers at the level the route gives it (the last readings kept for the message).
heard_now() {
  read -r music speakers < <(levels)
  heard "$music" "$speakers"
}
# A field of the state: running, or routes (from the program to the speakers).
field() {
  local running level speakers routes
  read -r running level speakers routes < <(state) || return 1
  case $1 in
    running) echo "$running" ;;
    routes) echo "$routes" ;;
  esac
}
is() { [[ "$(field "$1" 2>/dev/null)" == "$2" ]]; }
has() {  # has <sinks|sources> <id>: the patch lists the endpoint
  curl -sf --max-time 30 -H "Authorization: Bearer $api_token" "http://127.0.0.1:$api_port/v1/state" |
    python3 -c "import json,sys; sys.exit(0 if any(e['id'] == sys.argv[2] for e in json.load(sys.stdin)['patches'][0][sys.argv[1]]) else 1)" "$1" "$2"
}
# How many windows the program shows: a menu that opens is one more.
windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l; }
# add <slot> <stage> <sinks|sources> <id> <keys…>: a click on the "+" card (it shows under the pointer)
# until its menu opens, the keys that pick the entry, and the card's endpoint in the patch's state.
add() {
  local slot=$1 stage=$2 list=$3 id=$4 deadline=$((SECONDS + patience)) before
  shift 4
  before=$(windows)
  until has "$list" "$id"; do
    ((SECONDS < deadline)) || fail "the \"+\" card at slot $slot of stage $stage did not add $id"
    xdotool mousemove $(plus_of "$slot" "$stage")
    xdotool mousemove_relative 1 0
    xdotool click 1
    local opened=$((SECONDS + 10))
    until (($(windows) > before)) || ((SECONDS >= opened)); do sleep 0.2; done
    if (($(windows) > before)); then
      xdotool key "$@"
      local added=$((SECONDS + 15))
      until has "$list" "$id" || ((SECONDS >= added)); do sleep 0.2; done
    fi
    xdotool key Escape
  done
}
cut() {
  # A click on the cable where it runs across to the speakers, in the gutter above them; again while
  # the route stays (the pointer's hover may not have been taken yet).
  local deadline=$((SECONDS + patience))
  until is routes 0; do
    ((SECONDS < deadline)) || fail "${1:-the click} did not cut the cable"
    xdotool mousemove $(at 420 540)
    xdotool mousemove_relative 1 0
    xdotool click 1
    local done_by=$((SECONDS + 10))
    until is routes 0 || ((SECONDS >= done_by)); do sleep 0.2; done
  done
}

# The built-in speakers into the outputs' second slot (outside the lane), then the music program.
add 1 2 sinks BuiltInSpeakerDevice Down Down Return
add 0 0 sources org.example.MusicPlayer Up Return
import -window root "$screenshots/graph-flow-added.png"

# The patch on, with its power button in the sidebar: the program plays at the speakers.
xdotool mousemove 34 285 click 1
until_ok "the patch did not start" is running 1
read -r _ _ _ routes < <(state)
((routes == 1)) || fail "adding the program made $routes routes to the speakers, not 1"
until_ok "the speakers do not play the program at its route's level" heard_now

# A click on its cable silences the speakers.
cut "the click"
silent() {
  read -r _ _ speakers _ < <(state)
  python3 -c "import sys; sys.exit(0 if $speakers < 0.005 else 1)"
}
until_ok "the speakers still play after the cut" silent

# A cable drawn from the speakers' port to the program's port: heard at once, at the route's level.
# The pointer moves in steps as a hand does; a drag the program did not take is drawn again.
read -r from_x from_y < <(in_port 1 2)
read -r to_x to_y < <(out_port 0 0)
deadline=$((SECONDS + patience))
until ! is routes 0; do
  ((SECONDS < deadline)) || fail "drawing the cable made no route"
  xdotool mousemove "$from_x" "$from_y"
  xdotool mousemove_relative 1 0
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
  done
  xdotool mouseup 1
  drawn_by=$((SECONDS + 15))
  until ! is routes 0 || ((SECONDS >= drawn_by)); do sleep 0.2; done
done
import -window root "$screenshots/graph-flow-drawn.png"
read -r _ _ _ routes < <(state)
((routes == 1)) || fail "drawing the cable made $routes routes"
until_ok "the speakers do not play the drawn cable at its route's level" heard_now

# A context click on the cable opens its route in the inspector, in the stage's top-trailing corner
# (found by what it changes there); Escape closes it again.
read -r win_x win_w < <(xdotool getwindowgeometry --shell "$window" |
  python3 -c 'import sys; d = dict(l.strip().split("=") for l in sys.stdin if "=" in l); print(d["X"], d["WIDTH"])')
corner_area="380x60+$((win_x + win_w - 24 - 410))+$((stage_y + 34))"
corner() { import -window root "$shot" 2>/dev/null && convert "$shot" -crop "$corner_area" +repage "$1"; }
corner_changed() {
  corner "$work/corner-now.png" || return 1
  local changed
  changed=$(compare -metric AE -fuzz 8% "$work/corner-before.png" "$work/corner-now.png" null: 2>&1 || true)
  ((${changed%%.*} > 600))
}
corner "$work/corner-before.png"
deadline=$((SECONDS + patience))
until corner_changed; do
  ((SECONDS < deadline)) || fail "a context click on the cable opened no inspector"
  xdotool mousemove $(at 420 540)
  xdotool mousemove_relative 1 0
  xdotool click 3
  opened_by=$((SECONDS + 10))
  until corner_changed || ((SECONDS >= opened_by)); do sleep 0.2; done
done
import -window root "$screenshots/graph-flow-route-inspector.png"
xdotool windowfocus --sync "$window" key Escape
until_ok "Escape did not close the inspector" eval '! corner_changed'

# Cut again, then quit as a user does.
cut "the second click"
xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "Ctrl+Q did not end the program"
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the program ended with status $status"
python3 - "$FERROWAVE_HOME/devices.json" <<'PY' || fail "devices.json does not hold the result"
import json, sys
patch = json.load(open(sys.argv[1]))[0]
assert any(s["uid"] == "org.example.MusicPlayer" for s in patch["sources"]), "no program source"
assert any(s["uid"] == "BuiltInSpeakerDevice" for s in patch["sinks"]), "no speakers"
assert not any(r.get("fromSource") == "org.example.MusicPlayer" and r.get("toUID") == "BuiltInSpeakerDevice"
               for r in patch.get("routes", [])), "the cut route came back"
PY
echo "graph flow test: passed"
