#!/usr/bin/env bash
# What the program costs while it idles: its CPU time, sampled from /proc over a window, in three states —
# nothing playing with the window hidden, one patch playing with the window hidden (only the tray
# left), and one patch playing with the graph window showing its meters. Time is split by thread: the
# simulated sound's device threads (which also run the patch's render) apart from the program's own.
#
#   bench/IdleCost/idle-cpu.sh [program]              on the simulated sound
#   scripts/pipewire-session run bench/IdleCost/idle-cpu.sh [program]      on a private PipeWire
#
# FW_IDLE_SECONDS sets the sampling window (default 20 s). The machine's load is printed beside the
# figures: on a loaded machine they are upper bounds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../../build/ferrowave}")
seconds=${FW_IDLE_SECONDS:-20}
if [[ -z "${FW_IDLE_INNER:-}" ]]; then
  export FW_IDLE_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$program"
fi

if [[ -n "${FERROWAVE_PIPEWIRE_SESSION:-}" ]]; then
  audio=pipewire mic=ferrowave-test-microphone speakers=ferrowave-test-speakers-a
else
  audio=simulated mic=BuiltInMicrophoneDevice speakers=BuiltInSpeakerDevice
fi
work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# CPU seconds per thread name: "name seconds" lines.
sample() {
  python3 - "$1" <<'PY'
import os, sys
pid, tick = sys.argv[1], os.sysconf("SC_CLK_TCK")
for task in os.listdir(f"/proc/{pid}/task"):
    try:
        text = open(f"/proc/{pid}/task/{task}/stat").read()
    except OSError:
        continue
    name = text[text.index("(") + 1 : text.rindex(")")]
    fields = text[text.rindex(")") + 2 :].split()
    print(name.replace(" ", "_"), (int(fields[11]) + int(fields[12])) / tick)
    if task == pid:  # the main thread's wake-ups: what timers and pumps cost beyond their CPU time
        with open(f"/proc/{pid}/task/{task}/status") as status:
            print("main-wakeups", next(l.split()[1] for l in status if l.startswith("voluntary_ctxt_switches")))
PY
}
# CPU seconds of all threads together.
cpu() { sample "$1" | awk '$1 != "main-wakeups" {s += $2} END {printf "%.2f", s}'; }

# run <state> <running true|false> <show window true|false>
run() {
  local state=$1 running=$2 show=$3
  export FERROWAVE_HOME="$work/$state" FERROWAVE_AUDIO=$audio FERROWAVE_CONTROL_PORT=0
  # The driver goes where each back end looks for it: the simulated sound's plug-in folder, or beside the
  # private PipeWire's configuration fragments (without it a patch on PipeWire never starts).
  local drivers="$FERROWAVE_HOME/simulated-audio/plug-ins"
  [[ $audio == pipewire ]] && drivers="$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
  mkdir -p "$FERROWAVE_HOME" "$drivers"
  rm -rf "$drivers/Ferrowave.driver"
  cp -r "$here/../../Resources/Ferrowave.driver" "$drivers/"
  cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "7E57F10E-0000-4000-8000-0000000000AA", "name": "Idle", "running": $running, "chains": [], "routes": [],
  "routesMigrated": true, "laneRoutesMigrated": true, "sources": [{"uid": "$mic", "kind": "device"}],
  "sinks": [{"uid": "$speakers", "kind": "device", "pairCount": 1}]}]
JSON
  "$program" >"$work/$state.log" 2>&1 &
  pid=$!
  local window=
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Ferrowave$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
    kill -0 "$pid" || { cat "$work/$state.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "idle-cpu: no window" >&2; exit 1; }
  # Bounded: --sync waits for an unmap event, which a window the program hid itself meanwhile never sends.
  [[ "$show" == true ]] || timeout 10 xdotool windowunmap --sync "$window" || true
  # Start-up work (the first rebuild, the device lists) is over once the rate of CPU use settles; a fixed
  # settling time would depend on the machine, so wait until two successive seconds cost alike.
  local previous=-1 now
  for _ in $(seq 1 30); do
    now=$(cpu "$pid")
    sleep 1
    local next
    next=$(cpu "$pid")
    awk -v a="$previous" -v b="$(awk -v x="$now" -v y="$next" 'BEGIN {print y - x}')" \
      'BEGIN {exit !(a >= 0 && (a - b < 0.01 && b - a < 0.01))}' && break
    previous=$(awk -v x="$now" -v y="$next" 'BEGIN {print y - x}')
  done
  sample "$pid" >"$work/before"
  sleep "$seconds"
  sample "$pid" >"$work/after"
  python3 - "$work/before" "$work/after" "$seconds" "$state" <<'PY'
import sys, collections
def read(path):
    totals = collections.Counter()
    for line in open(path):
        name, value = line.split()
        totals[name] += float(value)
    return totals
before, after = read(sys.argv[1]), read(sys.argv[2])
seconds, state = float(sys.argv[3]), sys.argv[4]
wakeups = (after.pop("main-wakeups") - before.pop("main-wakeups")) / seconds
spent = {name: after[name] - before.get(name, 0.0) for name in after}
total = sum(spent.values())
# The sound's own threads: the simulated devices', or PipeWire's data loop in our process.
sim = sum(v for n, v in spent.items() if n.startswith(("fw-sim", "data-loop", "fw-pw-data")))
top = ", ".join(f"{n} {100 * v / seconds:.2f} %" for n, v in sorted(spent.items(), key=lambda kv: -kv[1])[:4] if v > 0)
print(f"{state:<28} {100 * total / seconds:6.2f} % of a core  (device threads {100 * sim / seconds:.2f} %, "
      f"the rest {100 * (total - sim) / seconds:.2f} %), main thread wakes {wakeups:.0f}/s  top: {top}")
PY
  [[ -n "${FW_IDLE_LOG:-}" ]] && cp "$work/$state.log" "$FW_IDLE_LOG.$state"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

echo "idle-cpu: $audio sound, $seconds s per state, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
run nothing-playing-hidden false false
run one-patch-hidden true false
run one-patch-graph-showing true true
