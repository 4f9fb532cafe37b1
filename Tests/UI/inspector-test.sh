#!/usr/bin/env bash
# The inspector opened as a user opens it, on a virtual X server with the simulated hardware: a patch of
# the built-in microphone and the USB headset as a link group, the built-in speakers and the Bluetooth
# headphones, and a lane of the patch's own device that the headset plays into and the headphones listen
# to. A click on a source card's, an output card's and the group strip's settings button and on the lane's
# foot opens each one's inspector in the stage's top-trailing corner; a picture of each is saved and Escape
# closes it again. Every step waits for what it should bring about with a generous time-out and repeats a
# click the program did not take. Arguments: the program, the resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
mkdir -p "$FERROWAVE_HOME/Audio/Plug-Ins/HAL" "$FERROWAVE_HOME/config"
cp -r "$resources/Ferrowave.driver" "$FERROWAVE_HOME/Audio/Plug-Ins/HAL/"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical"}' >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000062
mic=BuiltInMicrophoneDevice
headset=USBAudio:0d8c:0014:Headset:1
speakers=BuiltInSpeakerDevice
headphones=A4-77-F3-1C-20-9B:output
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "chains": [], "routesMigrated": true, "laneRoutesMigrated": true,
  "sources": [{"uid": "$mic", "kind": "device", "agcEnabled": true}, {"uid": "$headset", "kind": "device"}],
  "sinks": [{"uid": "FW-$patch", "kind": "device", "pairCount": 1}, {"uid": "$speakers", "kind": "device"},
            {"uid": "$headphones", "kind": "device"}],
  "cardColumns": {"output|$speakers": 1, "output|$headphones": 2},
  "routes": [{"id": "7E57F10E-0000-4000-8000-000000000A01", "fromSource": "$mic", "toUID": "$speakers", "toPair": 0},
             {"id": "7E57F10E-0000-4000-8000-000000000A02", "fromSource": "$headset", "toUID": "FW-$patch", "toPair": 0},
             {"id": "7E57F10E-0000-4000-8000-000000000A03", "fromPair": 0, "toUID": "$headphones", "toPair": 0}],
  "linkGroups": [{"id": "7E57F10E-0000-4000-8000-000000000A10", "name": "Mikrofone", "kind": "source",
                  "memberUIDs": ["$mic", "$headset"]}]}]
JSON

patience=${FW_E2E_PATIENCE:-90}
fail() {
  echo "inspector test: $*" >&2
  import -window root "$screenshots/inspector-failure.png" 2>/dev/null || true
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
import -window root "$screenshots/inspector-graph.png"
if [[ -n "${FW_INSPECTOR_EXPLORE:-}" ]]; then echo "stage $stage_x $stage_y"; exit 0; fi
