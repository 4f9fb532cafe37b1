#!/usr/bin/env bash
# The chain drawer tried with the mouse on a virtual X server with the simulated hardware: a running patch
# plays the microphone through a chain of three effects to the speakers; a click on the chain card opens
# its drawer in the inspector (pictured wide), a box dragged over another reorders the chain while the
# pointer moves (pictured during the drag, read through the control API) and the drop keeps the new order,
# the "+" opens the popover whose panel explains the filter under the pointer (pictured), and a narrow
# window shows the drawer narrow (pictured). Every step waits for what it should bring about with a
# generous time-out. Arguments: the program, the resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
mkdir -p "$FERROWAVE_HOME/Audio/Plug-Ins/HAL" "$FERROWAVE_HOME/config"
cp -r "$resources/Ferrowave.driver" "$FERROWAVE_HOME/Audio/Plug-Ins/HAL/"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical", "drawerFlowCollapsed": false}' \
  >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000064
chain=7E57F10E-0000-4000-8000-0000000000C4
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "running": true, "routesMigrated": true, "laneRoutesMigrated": true,
  "sources": [{"uid": "BuiltInMicrophoneDevice", "kind": "device", "chainID": "$chain"}],
  "chains": [{"id": "$chain", "name": "Stimme", "filters": [
    {"id": "7E57F10E-0000-4000-8000-0000000000F1", "curatedID": "fw.ausgleich",
     "descriptor": {"name": "Ausgleich", "type": 1635083896, "subType": 1684237680, "manufacturer": 1634758764, "manufacturerName": "Ferrowave"}},
    {"id": "7E57F10E-0000-4000-8000-0000000000F2",
     "descriptor": {"name": "High-Pass", "type": 1635083896, "subType": 1752195443, "manufacturer": 1634758764, "manufacturerName": "Apple"}},
    {"id": "7E57F10E-0000-4000-8000-0000000000F3",
     "descriptor": {"name": "Voice Isolation", "type": 1635083896, "subType": 1987012979, "manufacturer": 1634758764, "manufacturerName": "Apple"}}]}],
  "cardColumns": {"chain|$chain": 0},
  "routes": [{"id": "7E57F10E-0000-4000-8000-0000000000A1", "fromChain": "$chain", "toUID": "BuiltInSpeakerDevice"}],
  "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device"}, {"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

patience=${FW_E2E_PATIENCE:-90}
fail() {
  echo "chain drawer test: $*" >&2
  import -window root "$screenshots/chain-drawer-failure.png" 2>/dev/null || true
  echo "--- program log ---" >&2
  tail -40 "$work/program.log" >&2 || true
  exit 1
}

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
until_ok() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting: $what"
    ((SECONDS < deadline)) || fail "$what (waited $patience s)"
    sleep 0.2
  done
}
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Ferrowave$' | head -1) ||
  fail "no window within $patience s"
control_ready() { [[ -f "$FERROWAVE_HOME/control.json" ]] && grep -q '"port": *[1-9]' "$FERROWAVE_HOME/control.json"; }
until_ok "the control API never came up" control_ready
api_port=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['port'])" "$FERROWAVE_HOME/control.json")
api_token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['token'])" "$FERROWAVE_HOME/control.json")

# The chain's effects in order, by their slot ids' last two characters ("F1 F2 F3"), once all three loaded.
order() {
  curl -sf --max-time 30 -H "Authorization: Bearer $api_token" "http://127.0.0.1:$api_port/v1/state" | python3 -c '
import json, sys
patch = json.load(sys.stdin)["patches"][0]
chain = [c for c in patch.get("chains", []) if c["id"].upper().endswith("C4")][0]
print(" ".join(f["id"][-2:].upper() for f in chain.get("filters", [])))'
}
order_is() { [[ "$(order 2>/dev/null)" == "$1" ]]; }
until_ok "the chain's effects were not reported" order_is "F1 F2 F3"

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
eval "$(xdotool getwindowgeometry --shell "$window")"
stage_right=$((X + WIDTH))
# The graph at 100 % draws at 0.85: the chain card (slot 0 of the chains' stage) and its middle.
at() { python3 -c "print(round($stage_x + $1 * 0.85), round($stage_y + $2 * 0.85))"; }
card=$(at $((28 + 180)) $((58 + 256 + 110)))

# The panel stands 24 in from the stage's top and trailing edges, 620 wide for a chain; its drawer
# begins 24 in and 88 + 22 down. The column: its header (16), 8, the sources' band (30), 10, then one
# box of 40 and 10 per effect.
panel_x=$((stage_right - 24 - 620))
panel_y=$((stage_y + 24))
column_x=$((panel_x + 24))
column_y=$((panel_y + 88 + 22))
box() { echo $((column_x + 50)) $((column_y + 16 + 8 + 30 + 10 + $1 * 50 + 20)); }
plus=$(echo $((column_x + 75)) $((column_y + 16 + 8 + 30 + 10 + 3 * 50 + 15)))

# The drawer's ground is the panel's dark grey where the stage showed its own colour: clicked until it is.
panel_open() {
  import -window root "$shot" 2>/dev/null || return 1
  local pixel
  pixel=$(convert "$shot" -crop "1x1+$((panel_x + 300))+$((panel_y + 40))" -format '%[fx:int(255*r)] %[fx:int(255*g)]' info:)
  read -r red green <<<"$pixel"
  ((red > 16 && red < 40))
}
deadline=$((SECONDS + patience))
until panel_open; do
  ((SECONDS < deadline)) || fail "a click on the chain card opened no drawer"
  xdotool mousemove $card click 1
  sleep 1
done
sleep 0.5
import -window root "$screenshots/chain-drawer-window-wide.png"

# The first box dragged over the second: the chain reorders while the pointer moves.
read -r ax ay <<<"$(box 0)"
read -r bx by <<<"$(box 1)"
xdotool mousemove "$ax" "$ay" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$ax" $((ay + (by - ay) * step / 10))
  sleep 0.05
done
until_ok "dragging the first box over the second did not reorder the chain" order_is "F2 F1 F3"
import -window root "$screenshots/chain-drawer-window-drag.png"
xdotool mousemove "$bx" $((by + 2)) mouseup 1
sleep 1
order_is "F2 F1 F3" || fail "the drop did not keep the new order"

# The "+" opens the popover; the pointer on its third curated row fills the panel on the right.
before=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | sort)
xdotool mousemove $plus click 1
popover=
deadline=$((SECONDS + patience))
until [[ -n "$popover" ]]; do
  ((SECONDS < deadline)) || fail "the + opened no popover"
  sleep 0.2
  popover=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | sort) | head -1)
done
eval "$(xdotool getwindowgeometry --shell "$popover")"
xdotool mousemove $((X + 80)) $((Y + 10 + 15 + 2 * 30 + 14))
sleep 0.3
xdotool mousemove_relative 1 0
sleep 0.5
import -window root "$screenshots/chain-drawer-window-popover.png"
xdotool key Escape

# A narrow window: the column above the editor.
xdotool windowsize "$window" 760 1000
sleep 1.5
import -window root "$screenshots/chain-drawer-window-narrow.png"

xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "Ctrl+Q did not end the program"
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the program ended with status $status"
echo "chain drawer test: passed"
