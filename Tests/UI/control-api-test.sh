#!/usr/bin/env bash
# The program itself, headless on the simulated hardware, driven through its control API with curl as a
# controller would: the token from the discovery file, the refusals, commands heard at the speaker's meter
# and the device's own volume, an icon from the program's icon set, and SIGTERM saving what the API
# changed. Every wait is on a condition (the discovery file, a level, a state field) and bounded by a
# generous time-out, so that a busy machine only slows the run. Argument: the program.
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export FERROWAVE_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" FERROWAVE_AUDIO=simulated FERROWAVE_CONTROL_PORT=0
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -m 700 -p "$FERROWAVE_HOME/simulated-audio/plug-ins" "$XDG_RUNTIME_DIR"
cp -r "$(dirname "$0")/../../Resources/Ferrowave.driver" "$FERROWAVE_HOME/simulated-audio/plug-ins/"
patch=7E57F10E-0000-4000-8000-000000000045
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Host", "running": true, "chains": [],
  "routes": [{"id": "7E57F10E-0000-4000-8000-000000000046", "fromSource": "BuiltInMicrophoneDevice",
              "toUID": "BuiltInSpeakerDevice", "toPair": 0}], "routesMigrated": true,
  "laneRoutesMigrated": true, "sources": [{"uid": "BuiltInMicrophoneDevice", "kind": "device"}],
  "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device", "pairCount": 1}]}]
JSON
"$program" >"$work/program.log" 2>&1 &
pid=$!

# The seconds any one wait may take.
patience=${FW_E2E_PATIENCE:-90}
fail() { echo "control API test: $*" >&2; tail -30 "$work/program.log" >&2; exit 1; }
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$FERROWAVE_HOME/control.json" "$1" 2>/dev/null; }
deadline=$((SECONDS + patience))
until [[ -f "$FERROWAVE_HOME/control.json" ]] && [[ "$(field port)" =~ ^[1-9] ]]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
  ((SECONDS < deadline)) || fail "no control.json within $patience s"
  sleep 0.1
done
[[ $(stat -c %a "$FERROWAVE_HOME/control.json") == 600 ]] || fail "control.json is not 0600"
base="http://127.0.0.1:$(field port)"
auth=(-H "Authorization: Bearer $(field token)")
json=(-H "Content-Type: application/json")
# answer <expected "status code"> <curl arguments…>: the status and the error code of the answer.
answer() {
  local expected=$1
  shift
  local got
  got=$(curl -s -o "$work/answer.json" -w '%{http_code}' --max-time 30 "$@")
  got="$got $(python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get('error',{}).get('code','-'))" "$work/answer.json")"
  [[ $got == "$expected" ]] || fail "$* answered '$got', not '$expected'"
}
command() {  # command <name> <target fields> <value>
  echo "{\"requestId\":\"e2e\",\"command\":\"$1\",\"target\":{\"patchId\":\"$patch\"$2},\"value\":$3}"
}
mic=',"sourceId":"BuiltInMicrophoneDevice"'
answer "401 unauthorized" "$base/v1/state"
answer "401 unauthorized" -H "Authorization: Bearer wrong" "$base/v1/state"
answer "404 not_found" "$base/elsewhere"
answer "405 method_not_allowed" -X POST "${auth[@]}" "$base/v1/state"
answer "405 method_not_allowed" -X DELETE "${auth[@]}" "$base/v1/commands"
answer "415 unsupported_media_type" "${auth[@]}" --data-binary "$(command master.setMuted "" true)" "$base/v1/commands"
answer "400 invalid_json" "${auth[@]}" "${json[@]}" --data-binary '{"command":"master.setMuted"}' "$base/v1/commands"
answer "422 invalid_request_id" "${auth[@]}" "${json[@]}" --data-binary '{"requestId":" ","command":"x","target":{"patchId":"'$patch'"}}' "$base/v1/commands"
answer "400 unknown_command" "${auth[@]}" "${json[@]}" --data-binary "$(command master.setmuted "" true)" "$base/v1/commands"
answer "422 invalid_value" "${auth[@]}" "${json[@]}" --data-binary "$(command source.setMuted "$mic" 1)" "$base/v1/commands"
answer "404 target_stale" "${auth[@]}" "${json[@]}" --data-binary "$(command source.setMuted ',"sourceId":"nope"' true)" "$base/v1/commands"

state() { curl -sf --max-time 30 "${auth[@]}" "$base/v1/state" >"$work/state.json" || fail "no state"; }
speaker() {  # speaker <python expression on s, the speaker's row>
  state
  python3 -c "import json; p=json.load(open('$work/state.json'))['patches'][0]; s=[x for x in p['sinks'] if x['id']=='BuiltInSpeakerDevice'][0]; print($1)"
}
waitFor() {  # waitFor <python condition on v, the speaker's loudest level> <what>: the voice pauses, so poll
  waitOn "max(s['levels'] or [0])" "$1" "$2"
}
waitOn() {  # waitOn <python expression on s, the speaker's row> <condition on its value v> <what>
  local v deadline=$((SECONDS + patience))
  while ((SECONDS < deadline)); do
    v=$(speaker "$1")
    python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if ($2) else 1)" "$v" && return 0
    sleep 0.1
  done
  fail "$3 (last value $v)"
}
send() { answer "200 -" "${auth[@]}" "${json[@]}" --data-binary "$(command "$@")" "$base/v1/commands"; }
waitFor "v > 0.01" "the resumed patch never played the microphone at the speaker"
before=$(speaker "json.load(open('$work/state.json'))['revision']")
send source.setMuted "$mic" true
[[ $(python3 -c "import json; print(json.load(open('$work/answer.json'))['revision'])") -gt $before ]] ||
  fail "a command did not raise the revision"
# Muted: no sound for a whole second, longer than the voice's pauses.
waitFor "v == 0" "muting the microphone left the speaker playing"
for _ in $(seq 10); do
  [[ $(speaker "max(s['levels'] or [0])") == 0 ]] || fail "the muted microphone was heard"
  sleep 0.1
done
send source.setMuted "$mic" false
waitFor "v > 0.01" "unmuting the microphone left the speaker silent"
send sink.setHardwareGain ',"sinkId":"BuiltInSpeakerDevice"' 0.25
waitOn "s['hardwareGain']" "abs(v - 0.25) < 1e-6" "the speaker's own volume was not set"
send master.setGain "" 0.5

asset=$(python3 -c "import json; print(json.load(open('$work/state.json'))['patches'][0]['icon']['assetPath'])")
curl -sf --max-time 30 "${auth[@]}" -o "$work/icon.png" "$base$asset" || fail "icon $asset not served"
python3 -c "
import struct, sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if data[:8] == b'\x89PNG\r\n\x1a\n' and struct.unpack('>II', data[16:24]) == (144, 144) else 1)" "$work/icon.png" ||
  fail "icon $asset is not a 144-pixel PNG"

kill -TERM "$pid"
timeout "$patience" tail --pid="$pid" -f /dev/null || fail "SIGTERM did not end the program within $patience s"
status=0
wait "$pid" || status=$?
pid=
((status == 0)) || fail "SIGTERM ended the program with status $status"
python3 -c "
import json, sys
p = json.load(open(sys.argv[1]))[0]
sys.exit(0 if abs(p['outputGain'] - 0.125) < 1e-4 and not p['sources'][0]['muted'] else 1)" "$FERROWAVE_HOME/devices.json" ||
  fail "devices.json does not hold the master gain set through the API"
echo "control API test: 1 passed, 0 failed"
