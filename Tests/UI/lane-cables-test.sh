#!/usr/bin/env bash
# What the graph draws of a lane and of a chain, looked at on a virtual X server with the simulated hardware:
# the microphone and the music program in lane 0, the built-in speakers monitoring it, and cables of their
# own from both to the speakers (one the user's): the lane carries them there, so the cables straight to the
# speakers are drawn resting, unlit. Then the microphone is put on the chain "Stimme" with its card's menu and
# taken off again: its cables into the lane and to the HDMI monitor come back as they were. Screenshots of
# the three states; devices.json after Ctrl+Q holds the microphone off the chain with its routes.
# Arguments: the program, the resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
install_driver "$resources"
mkdir -p "$FERROWAVE_HOME/config"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0}' >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000119
chain=7E57F10E-0000-4000-8000-0000000001C1
mic=BuiltInMicrophoneDevice
music=org.example.MusicPlayer
speakers=BuiltInSpeakerDevice
hdmi=HDMIAudio:Display:4C2D0F1E
route() {  # route <id> <from key> <from> <to> <pair> [madeBy]
  printf '{"id": "7E57F10E-0000-4000-8000-00000000%04d", "%s": "%s", "fromChannel": "both", "toUID": "%s", "toPair": %s, "toChannel": "both", "gain": 1, "muted": false%s}' \
    "$1" "$2" "$3" "$4" "$5" "${6:+, \"madeBy\": \"$6\"}"
}
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Spuren", "running": true, "routesMigrated": true, "laneRoutesMigrated": true,
  "sources": [{"uid": "$mic", "kind": "device", "laneIndex": 0}, {"uid": "$music", "kind": "app", "laneIndex": 0}],
  "sinks": [{"uid": "$speakers", "kind": "device", "laneIndex": 0}, {"uid": "$hdmi", "kind": "device"},
            {"uid": "FW-$patch", "kind": "device", "pairCount": 1}],
  "chains": [{"id": "$chain", "name": "Stimme", "filters": []}],
  "routes": [$(route 1 fromSource "$mic" "FW-$patch" 0 lane), $(route 2 fromSource "$music" "FW-$patch" 0 lane),
             $(route 3 fromPair 0 "$speakers" 0 lane), $(route 4 fromSource "$mic" "$speakers" 0),
             $(route 5 fromSource "$music" "$speakers" 0 user), $(route 6 fromSource "$mic" "$hdmi" 0),
             $(route 7 fromChain "$chain" "$hdmi" 0)]}]
JSON
sed -i 's/"fromPair": "0"/"fromPair": 0/' "$FERROWAVE_HOME/devices.json"

test_name="lane cables test"
failure_picture="$screenshots/lane-cables-failure.png"

start_program "$program"
window=$(window_named Ferrowave) || fail "no window within $patience s"
api_connect
until_ok "the stage was not found on screen" find_stage
stage_scale=0.85
running() { api_get /v1/state | python3 -c 'import json,sys; sys.exit(0 if json.load(sys.stdin)["patches"][0]["running"] else 1)'; }
until_ok "the patch did not start" running
# The stage as the user sees it, once it is drawn and the meters have run for a moment.
stage_area="1500x900+$stage_x+$stage_y"
until_settled "the stage was not drawn" settled "$stage_area" 6% 4000
import -window root "$screenshots/lane-cables-output-in-lane.png"

# The microphone's card is the first of the sources' row: its menu, "Filter", the chain below
# "Direkt (ohne Filter)".
card_menu() {
  local before
  before=$(windows | wc -l)
  read -r x y < <(at 208 168)
  click "$x" "$y" 3
  within 10 eval '(($(windows | wc -l) > before))'
}
chain_of_mic() {  # chain_of_mic <id|none>: the saved patch has the microphone on that chain
  python3 - "$FERROWAVE_HOME/devices.json" "$1" <<'PY'
import json, sys
patch = json.load(open(sys.argv[1]))[0]
mic = [s for s in patch["sources"] if s["uid"] == "BuiltInMicrophoneDevice"][0]
sys.exit(0 if mic.get("chainID", "none").upper() == sys.argv[2].upper() else 1)
PY
}
submenu_open() {  # submenu_open <windows before>: a popup more than before stands on screen
  (($(windows | wc -l) > $1))
}
choose_in_filter_menu() {  # choose_in_filter_menu <downs>: opens the card's menu and picks the entry
  until_ok "the microphone's card menu did not open" card_menu
  local menus
  menus=$(windows | wc -l)
  xdotool key Down Right
  until_ok "the card menu's \"Filter\" submenu did not open" submenu_open "$menus"
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}
choose_in_filter_menu 1
until_ok "the microphone did not go onto the chain" chain_of_mic "$chain"
until_settled "the stage was not drawn again" settled "$stage_area" 6% 4000
import -window root "$screenshots/lane-cables-on-chain.png"
choose_in_filter_menu 0
until_ok "the microphone did not leave the chain" chain_of_mic none
until_settled "the stage was not drawn again" settled "$stage_area" 6% 4000
import -window root "$screenshots/lane-cables-off-chain.png"

quit_program
# Off the chain again, the microphone has its cables back as they were: into the lane, to the speakers
# (resting) and to the HDMI monitor.
python3 - "$FERROWAVE_HOME/devices.json" <<'PY' || fail "the microphone did not get its routes back"
import json, sys
patch = json.load(open(sys.argv[1]))[0]
mine = sorted((r["toUID"], r["toPair"]) for r in patch["routes"] if r.get("fromSource") == "BuiltInMicrophoneDevice")
expected = sorted([("FW-" + patch["id"], 0), ("BuiltInSpeakerDevice", 0), ("HDMIAudio:Display:4C2D0F1E", 0)])
sys.exit(0 if mine == expected else 1)
PY
echo "lane cables test: passed"
