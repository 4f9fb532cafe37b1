#!/usr/bin/env bash
# curl against the control server of a running device store on the simulated hardware, on a port the
# system picks: the token from the discovery file, the state, commands heard at the speaker's meter, an
# icon, and the refusals. Every wait is bounded.
set -euo pipefail
host=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
# The debug server too, on a port free now.
debugPort=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
mkdir -p "$home/config"
echo '{"debugServerEnabled": true}' > "$home/config/defaults.json"
FERROWAVE_HOME=$home FERROWAVE_CONTROL_PORT=0 FERROWAVE_DEBUG_PORT=$debugPort "$host" 2>"$home/host.log" &
pid=$!

field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$home/control.json" "$1"; }
for _ in $(seq 100); do
  [[ -f "$home/control.json" ]] && [[ "$(field port)" != 0 ]] && break
  sleep 0.1
done
port=$(field port)
token=$(field token)
base="http://127.0.0.1:$port"
auth=(-H "Authorization: Bearer $token")
fail() { echo "curl-test: $*" >&2; cat "$home/host.log" >&2; exit 1; }
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"; }

[[ $(stat -c %a "$home/control.json") == 600 ]] || fail "control.json is not 0600"
[[ $(status "$base/v1/state") == 401 ]] || fail "no token: not 401"
[[ $(status "$base/elsewhere") == 404 ]] || fail "outside /v1: not 404"
[[ $(status -X POST "${auth[@]}" "$base/v1/state") == 405 ]] || fail "POST state: not 405"
[[ $(status -X POST "${auth[@]}" -H "Content-Type: text/plain" --data-binary "not json" "$base/v1/commands") == 415 ]] ||
  fail "wrong media type: not 415"

state() { curl -sf --max-time 5 "${auth[@]}" "$base/v1/state" > "$home/state.json"; }
py() { python3 -c "import json; s=json.load(open('$home/state.json')); p=s['patches'][0]; $1"; }
# The speaker's meter once sound reaches it, then silent after the microphone is muted, and back.
speaker="[x for x in p['sinks'] if x['id']=='Lautsprecher'][0]"
loudest() { state && py "print(max($speaker['levels'] or [0]))"; }
waitFor() {  # waitFor <python condition on the loudest level> <what>
  for _ in $(seq 50); do
    level=$(loudest)
    python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if ($1) else 1)" "$level" && return 0
    sleep 0.1
  done
  fail "$2 (last level $level)"
}
waitFor "v > 0.1" "the speaker never played the microphone"
patch=$(py "print(p['id'])")
command() {
  curl -sf --max-time 5 "${auth[@]}" -H "Content-Type: application/json" \
    --data-binary "{\"requestId\":\"$1\",\"command\":\"$2\",\"target\":{\"patchId\":\"$patch\",\"sourceId\":\"Mikrofon\"},\"value\":$3}" \
    "$base/v1/commands" > "$home/answer.json" || fail "command $2 refused: $(cat "$home/answer.json")"
}
command 1 source.setMuted true
waitFor "v == 0" "muting the microphone left the speaker playing"
command 2 source.setMuted false
command 3 source.setGain 0.5
waitFor "0.01 < v < 0.2" "a fader at 0.5 did not play 18 dB lower"

asset=$(py "print(p['sources'][0]['icon']['assetPath'])")
curl -sf --max-time 5 "${auth[@]}" -o "$home/icon.png" -w '%{content_type}' "$base$asset" | grep -q image/png ||
  fail "icon $asset not served"
[[ $(head -c 4 "$home/icon.png" | tail -c 3) == PNG ]] || fail "icon is not a PNG"
# The debug server: the status report, a route, the log, and no answer for a web page.
debug="http://127.0.0.1:$debugPort"
curl -sf --max-time 5 "$debug/status" | python3 -c "import json,sys; d=json.load(sys.stdin); assert d['devices'][0]['name']=='Host'" ||
  fail "debug status report"
[[ $(curl -sf --max-time 5 "$debug/stop?name=host") == '{"ok":true,"action":"stop","device":"Host"}' ]] || fail "debug stop"
curl -sf --max-time 5 "$debug/logs?cat=server&n=5" | grep -q "ControlServer bereit" || fail "debug log report"
[[ $(status -H "Origin: http://example.com" "$debug/status") == 403 ]] || fail "a web page's request was answered"
[[ $(status -H "Host: example.com:$debugPort" "$debug/status") == 403 ]] || fail "a foreign Host was answered"
echo "curl-test: 1 passed, 0 failed"
