#!/usr/bin/env bash
# GET /v1/state of the control server beside a static-file server (nginx, one worker) serving the same
# bytes, both on loopback under wrk, in alternating rounds: requests per second, p50 and p99 latency of
# each, and their ratios; meanwhile a newcomer opens a fresh connection for one GET every 20 ms, and its
# p50 and p99 (connect to whole answer) show whether the busy connections leave it its turn. The control server runs in its test host with a patch as large as a user's
# (a running patch on the simulated hardware, about 9 kB of state). Then a command flood
# (ControlServerLoad) with a normal client and the debug server beside it, during which the host
# measures its main queue's turns (pumped in slices as the program's event loop pumps it).
# Run by hand, never by CI:
#   bench/ControlLoad/control-vs-static.sh [rounds=3] [connections=64] [seconds=10] [wrk threads=2]
# FW_SERVER_CPUS and FW_LOAD_CPUS (taskset lists, e.g. 0-3 and 4-7) keep the servers and wrk on processors
# apart, so that the rates are the servers' and not what the load generator leaves them.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/common.sh"
rounds=${1:-3}
connections=${2:-64}
seconds=${3:-10}
threads=${4:-2}

# Its own tools, installed here only: nothing else needs them.
if ! command -v wrk >/dev/null || [[ ! -x /usr/sbin/nginx ]]; then
  if [[ $(id -u) != 0 ]]; then
    echo "control-vs-static: needs wrk and nginx (apt-get install wrk nginx-light)" >&2
    exit 1
  fi
  apt-get install -y --no-install-recommends wrk nginx-light >/dev/null
fi
FW_JOBS=${FW_JOBS:-3} "$root/scripts/build" ControlServerHost ControlServerLoad >/dev/null
host="$build_dir/Tests/ControlHost/ControlServerHost"
load="$build_dir/bench/ControlLoad/ControlServerLoad"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

freePort() { python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"; }
# Waits (bounded) until a command succeeds.
until_ok() {
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "control-vs-static: gave up waiting for: $*" >&2
  exit 1
}

servers_on=() load_on=()
[[ -n ${FW_SERVER_CPUS:-} ]] && servers_on=(taskset -c "$FW_SERVER_CPUS")
[[ -n ${FW_LOAD_CPUS:-} ]] && load_on=(taskset -c "$FW_LOAD_CPUS")

debugPort=$(freePort)
mkdir -p "$work/home/config"
echo '{"debugServerEnabled": true}' >"$work/home/config/defaults.json"
FERROWAVE_HOME="$work/home" FERROWAVE_CONTROL_PORT=0 FERROWAVE_DEBUG_PORT=$debugPort \
  FERROWAVE_TURN_REPORT="$work/turns.json" "${servers_on[@]}" "$host" --full --seconds $((rounds * seconds * 2 + seconds + 120)) \
  2>"$work/host.log" &
pids+=($!)
hostPid=$!
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$work/home/control.json" "$1"; }
until_ok test "$(field port 2>/dev/null || echo 0)" != 0
port=$(field port)
token=$(field token)
mkdir -p "$work/www" "$work/tmp"
curl -sf --max-time 5 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/state" >"$work/www/state"
chmod -R a+rX "$work/www"

staticPort=$(freePort)
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$staticPort;
    root $work/www;
    location / { default_type "application/json; charset=utf-8"; add_header Cache-Control no-store; }
  }
}
CONF
"${servers_on[@]}" /usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
until_ok curl -sf -o /dev/null "http://127.0.0.1:$staticPort/state"

# A fresh connection every 20 ms while wrk runs, for one GET each: connect to whole answer, in ms.
cat >"$work/newcomer.py" <<'PY'
import socket, sys, time
port, path, header, seconds, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5]
request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{header + chr(13) + chr(10) if header else ''}\r\n".encode()
times, failures, end = [], 0, time.monotonic() + seconds
while time.monotonic() < end:
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(request)
            data = b""
            while b"\r\n\r\n" not in data or len(data) < data.index(b"\r\n\r\n") + 4 + int(
                    data.split(b"Content-Length: ")[1].split(b"\r\n")[0]):
                chunk = s.recv(65536)
                if not chunk:
                    raise OSError("closed")
                data += chunk
        times.append((time.monotonic() - start) * 1000)
    except (OSError, IndexError, ValueError):
        failures += 1
    time.sleep(0.02)
times.sort()
at = lambda p: times[min(len(times) - 1, int(p * len(times)))] if times else 0
open(out, "w").write(f"{at(0.5):.3f} {at(0.99):.3f} {len(times)} {failures}\n")
PY

# wrk's requests per second, 50th and 99th percentile latency (in ms), and its errors; then the newcomer's
# p50 and p99 (in ms), its connections and its failures. Arguments: port, path, authorisation header or "".
measure() {
  local port=$1 path=$2 header=$3 auth=()
  [[ -n $header ]] && auth=(-H "$header")
  # The newcomer starts once wrk's connections are open and ends before wrk does.
  (sleep 1; python3 "$work/newcomer.py" "$port" "$path" "$header" $((seconds - 2)) "$work/newcomer.txt") &
  local newcomer=$!
  "${load_on[@]}" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "${auth[@]}" "http://127.0.0.1:$port$path" >"$work/wrk.txt"
  wait "$newcomer"
  python3 - "$work/wrk.txt" "$work/newcomer.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
rate = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
def ms(p):
    value, unit = re.search(p + r"%\s+([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: (.*)", text)
newcomer = open(sys.argv[2]).read().split()
print(f"{rate:.0f} {ms('50'):.3f} {ms('99'):.3f} {newcomer[0]} {newcomer[1]} {newcomer[2]}/{newcomer[3]} "
      f"{errors.group(0).replace(' ', '_') if errors else 'no_errors'}")
PY
}

echo "GET /v1/state, $(stat -c %s "$work/www/state") bytes of JSON, $connections connections, ${seconds} s each, wrk $threads threads"
printf "%-6s %-8s %10s %9s %9s %12s %12s %10s   %s\n" round server "requests/s" "p50 ms" "p99 ms" "new p50 ms" \
  "new p99 ms" "new n/fail" errors
for round in $(seq "$rounds"); do
  # Alternating which goes first, so that neither always runs on a machine warmed by the other.
  order=(control static)
  ((round % 2 == 0)) && order=(static control)
  for server in "${order[@]}"; do
    if [[ $server == control ]]; then
      read -r rate p50 p99 new50 new99 newcount errors < <(measure "$port" /v1/state "Authorization: Bearer $token")
      controlRate=$rate controlP50=$p50 controlP99=$p99 controlNew99=$new99
    else
      read -r rate p50 p99 new50 new99 newcount errors < <(measure "$staticPort" /state "")
      staticRate=$rate staticP50=$p50 staticP99=$p99 staticNew99=$new99
    fi
    printf "%-6s %-8s %10.0f %9.3f %9.3f %12.3f %12.3f %10s   %s\n" "$round" "$server" "$rate" "$p50" "$p99" "$new50" \
      "$new99" "$newcount" "$errors"
  done
  python3 -c "import sys; r,a,b,c,d,e,f,g,h = map(float, sys.argv[1:]); print(f'{int(r):<6} control/static: rate {a/b:.2f}x, p50 {c/d:.2f}x, p99 {e/f:.2f}x, newcomer p99 {g/h:.2f}x')" \
    "$round" "$controlRate" "$staticRate" "$controlP50" "$staticP50" "$controlP99" "$staticP99" "$controlNew99" "$staticNew99"
done

echo
kill -USR1 "$hostPid"
"$load" "$port" "$token" "$debugPort" 32 "$seconds"
rm -f "$work/turns.json"
kill -USR2 "$hostPid"
until_ok test -s "$work/turns.json"
python3 - "$work/turns.json" <<'PY'
import json, sys
t = json.load(open(sys.argv[1]))
w, c = t["wall"], t["cpu"]
print(f"main queue during the flood, {t['turns']} turns of at most 2 ms of due work each:")
print(f"  wall p50 {w['p50']:.3f} ms, p99 {w['p99']:.3f} ms, longest {w['max']:.3f} ms; "
      f"on the processor p99 {c['p99']:.3f} ms, longest {c['max']:.3f} ms")
PY
