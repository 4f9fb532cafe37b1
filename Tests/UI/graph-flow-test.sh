#!/usr/bin/env bash
# The flow graph tried as a new user would, on a virtual X server with the simulated hardware, in an
# empty patch: add the built-in speakers with the outputs' "+" card and the music program with the
# sources' "+" card (the program goes to every output at once), switch the patch on and hear it, cut its
# cable to the speakers with a click, draw one again from the speakers' port to the program's port and
# hear the program at the speakers at the route's level (read through the control API), cut it again,
# quit with Ctrl+Q; devices.json keeps both cards and no route between them.
# Arguments: the program, the resources folder, the screenshot folder.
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
patch=7E57F10E-0000-4000-8000-000000000041
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "sources": [], "chains": [], "routes": [], "routesMigrated": true,
  "laneRoutesMigrated": true, "sinks": [{"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

fail() {
  echo "graph flow test: $*" >&2
  import -window root "$screenshots/graph-flow-failure.png" 2>/dev/null || true
  echo "--- program log ---" >&2
  tail -40 "$work/program.log" >&2 || true
  exit 1
}

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Ferrowave$' | head -1) || fail "no window within 15 s"
sleep 2

# Where the stage begins: right of the sidebar's handle, below the title bar's line.
shot="$work/shot.png"
import -window root "$shot"
read -r stage_x stage_y < <(python3 - "$shot" <<'PY'
import subprocess, sys
def pixels(area):
    text = subprocess.run(["convert", sys.argv[1], "-crop", area, "txt:-"], capture_output=True, text=True).stdout
    return [tuple(int(v) for v in line.split("(")[1].split(")")[0].split(",")[:3]) for line in text.splitlines()[1:]]
handle = pixels("140x1+180+400")
line = pixels("1x80+600+30")
print(180 + max(i for i, p in enumerate(handle) if p == (41, 41, 41)) + 1,
      30 + max(i for i, p in enumerate(line) if p == (46, 46, 46)) + 1)
PY
)
[[ -n "${stage_x:-}" && -n "${stage_y:-}" ]] || fail "the stage was not found on screen"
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
  local port token
  port=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['port'])" "$FERROWAVE_HOME/control.json")
  token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['token'])" "$FERROWAVE_HOME/control.json")
  curl -sf -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/state" | python3 -c '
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
click_plus() {
  # The "+" shows under the pointer; its menu opens on a press and is worked with the keys.
  xdotool mousemove $(plus_of "$1" "$2")
  sleep 0.6
  xdotool click 1
  sleep 0.8
}
cut() {
  # A click on the cable where it runs across to the speakers, in the gutter above them.
  xdotool mousemove $(at 420 540)
  sleep 0.4
  xdotool click 1
  sleep 1.5
}

# The built-in speakers into the outputs' second slot (outside the lane), then the music program.
click_plus 1 2
xdotool key Down Down Return
sleep 1
click_plus 0 0
xdotool key Up Return
sleep 1
import -window root "$screenshots/graph-flow-added.png"

# The patch on, with its power button in the sidebar: the program plays at the speakers.
xdotool mousemove 34 285 click 1
sleep 2.5
read -r running _ _ routes < <(state)
((running == 1)) || fail "the patch did not start"
((routes == 1)) || fail "adding the program made $routes routes to the speakers, not 1"
read -r music speakers < <(levels)
heard "$music" "$speakers" || fail "the speakers play $speakers where the program plays $music"

# A click on its cable silences the speakers.
cut
read -r _ music speakers routes < <(state)
((routes == 0)) || fail "the click did not cut the cable"
python3 -c "import sys; sys.exit(0 if $speakers < 0.005 else 1)" || fail "the speakers still play ($speakers) after the cut"

# A cable drawn from the speakers' port to the program's port: heard at once, at the route's level.
read -r from_x from_y < <(in_port 1 2)
read -r to_x to_y < <(out_port 0 0)
xdotool mousemove "$from_x" "$from_y"
sleep 0.4
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 2
import -window root "$screenshots/graph-flow-drawn.png"
read -r _ _ _ routes < <(state)
((routes == 1)) || fail "drawing the cable made $routes routes"
read -r music speakers < <(levels)
heard "$music" "$speakers" || fail "the speakers play $speakers where the program plays $music"

# Cut again, then quit as a user does.
cut
read -r _ _ _ routes < <(state)
((routes == 0)) || fail "the second click did not cut the cable"
xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout 20 tail --pid="$program_pid" -f /dev/null || fail "Ctrl+Q did not end the program"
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
