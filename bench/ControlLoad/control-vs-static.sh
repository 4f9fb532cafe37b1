#!/usr/bin/env bash
# GET /v1/state of the control server beside a static-file server (nginx, one worker) serving the same
# bytes, both on loopback under wrk in one run: requests per second and p99 latency of each, and the
# ratio. The control server runs in its test host (a running patch on the simulated hardware).
# Run by hand, never by CI:
#   bench/ControlLoad/control-vs-static.sh [connections=64] [seconds=10] [wrk threads=2]
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/common.sh"
connections=${1:-64}
seconds=${2:-10}
threads=${3:-2}

# Its own tools, installed here only: nothing else needs them.
if ! command -v wrk >/dev/null || [[ ! -x /usr/sbin/nginx ]]; then
  if [[ $(id -u) != 0 ]]; then
    echo "control-vs-static: needs wrk and nginx (apt-get install wrk nginx-light)" >&2
    exit 1
  fi
  apt-get install -y --no-install-recommends wrk nginx-light >/dev/null
fi
FW_JOBS=${FW_JOBS:-3} "$root/scripts/build" ControlServerHost >/dev/null
host="$build_dir/Tests/ControlHost/ControlServerHost"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

FERROWAVE_HOME="$work/home" FERROWAVE_CONTROL_PORT=0 "$host" 2>"$work/host.log" &
pids+=($!)
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$work/home/control.json" "$1"; }
for _ in $(seq 100); do
  [[ -f "$work/home/control.json" ]] && [[ "$(field port)" != 0 ]] && break
  sleep 0.1
done
port=$(field port)
token=$(field token)
mkdir -p "$work/www" "$work/tmp"
curl -sf --max-time 5 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/state" >"$work/www/state"
chmod -R a+rX "$work/www"

staticPort=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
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
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$staticPort/state" && break; sleep 0.1; done

# wrk's requests per second and 99th percentile latency (in ms).
measure() {
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" >"$work/wrk.txt"
  python3 - "$work/wrk.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
rate = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
value, unit = re.search(r"99%\s+([\d.]+)(us|ms|s)", text).groups()
p99 = float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: (.*)", text)
print(f"{rate:.0f} {p99:.3f} {errors.group(0) if errors else 'no errors'}")
PY
}
read -r controlRate controlP99 controlErrors < <(measure -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/state")
read -r staticRate staticP99 staticErrors < <(measure "http://127.0.0.1:$staticPort/state")

echo "GET /v1/state, $(stat -c %s "$work/www/state") bytes of JSON, $connections connections, ${seconds} s each, wrk $threads threads"
printf "control server: %8.0f requests/s  p99 %7.3f ms  (%s)\n" "$controlRate" "$controlP99" "$controlErrors"
printf "nginx, 1 worker: %7.0f requests/s  p99 %7.3f ms  (%s)\n" "$staticRate" "$staticP99" "$staticErrors"
python3 -c "import sys; print(f'ratio control/static: {float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$controlRate" "$staticRate"
