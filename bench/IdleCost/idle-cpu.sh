#!/usr/bin/env bash
# What the program costs while it idles: its CPU time, sampled from /proc over a window, in three states —
# nothing playing with the window closed, one patch playing with the window closed (the program living on
# without it), and one patch playing with the graph window showing its meters. Time is split by thread:
# the simulated sound's device threads (which also run the patch's render) apart from the program's own.
# The patch routes the microphone to the speakers, and nothing plays into the microphone.
#
#   bench/IdleCost/idle-cpu.sh [program]              on the simulated sound
#   scripts/pipewire-session run bench/IdleCost/idle-cpu.sh [program]      on a private PipeWire
#
# On PipeWire it first measures PipeWire's own filter-chain doing the same routing (the microphone's two
# channels copied to the speakers', in a client process of its own) as the yardstick, and prints the
# daemon's memory in each state (resident and proportional, from smaps_rollup): the daemon keeps what it
# took at its peak, so what a patch adds is the difference to the state before it.
#
# FW_IDLE_SECONDS sets the sampling window (default 20 s). The machine's load is printed beside the
# figures: on a loaded machine they are upper bounds. On a virtual machine whose wake-ups across processors
# go through the hypervisor, PipeWire waking the next node can cost hundreds of microseconds in one run and a
# few in the next; `taskset -c 1 scripts/pipewire-session run …` keeps the session on one processor and
# measures the program's own work.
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
# Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW); Xvfb runs none.
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
event = Event()
event.message.type, event.message.window, event.message.format = 33, int(sys.argv[1]), 32  # ClientMessage
event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}
# CPU seconds of all threads together.
cpu() { sample "$1" | awk '$1 != "main-wakeups" {s += $2} END {printf "%.2f", s}'; }
# The daemon's memory in MB: "resident proportional".
daemon_memory() {
  [[ -n "${FERROWAVE_PIPEWIRE_SESSION:-}" ]] || return 0
  awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {printf "%.1f %.1f", r / 1024, p / 1024}' \
    "/proc/$(cat "$FERROWAVE_PIPEWIRE_SESSION/pipewire.pid")/smaps_rollup"
}

# measure <pid> <state>: waits until the process's use of the processor settles, then samples it.
measure() {
  local pid=$1 state=$2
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
  python3 - "$work/before" "$work/after" "$seconds" "$state" "$(daemon_memory)" <<'PY'
import sys, collections
def read(path):
    totals = collections.Counter()
    for line in open(path):
        name, value = line.split()
        totals[name] += float(value)
    return totals
before, after = read(sys.argv[1]), read(sys.argv[2])
seconds, state, memory = float(sys.argv[3]), sys.argv[4], sys.argv[5].split()
wakeups = (after.pop("main-wakeups") - before.pop("main-wakeups")) / seconds
spent = {name: after[name] - before.get(name, 0.0) for name in after}
total = sum(spent.values())
# The sound's own threads: the simulated devices', or PipeWire's data loop in our process.
sim = sum(v for n, v in spent.items() if n.startswith(("fw-sim", "data-loop", "fw-pw-data")))
top = ", ".join(f"{n} {100 * v / seconds:.2f} %" for n, v in sorted(spent.items(), key=lambda kv: -kv[1])[:4] if v > 0)
daemon = f", daemon {memory[0]} MB resident, {memory[1]} MB proportional" if memory else ""
print(f"{state:<28} {100 * total / seconds:6.2f} % of a core  (device threads {100 * sim / seconds:.2f} %, "
      f"the rest {100 * (total - sim) / seconds:.2f} %), main thread wakes {wakeups:.0f}/s{daemon}  top: {top}")
PY
}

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
  # A user past the first run: no onboarding or release notes open a window of their own.
  mkdir -p "$FERROWAVE_HOME/config"
  printf '{"onboardingShownV1": true, "whatsNewShownVersion": "%s"}\n' "$(find "$here/../../Resources/ReleaseNotes" \
    -name '*.md' -printf '%f\n' | sed -E 's/\.[^.]+\.md$//' | sort -V | tail -1)" >"$FERROWAVE_HOME/config/defaults.json"
  cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "7E57F10E-0000-4000-8000-0000000000AA", "name": "Idle", "running": $running, "chains": [],
  "routes": [{"id": "7E57F10E-0000-4000-8000-0000000000AB", "fromSource": "$mic", "toUID": "$speakers", "toPair": 0}],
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
  # Hidden as a user hides it: the window closed, the program living on without it.
  if [[ "$show" != true ]]; then
    close_window "$window"
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --name '^Ferrowave$' >/dev/null 2>&1 || break
      sleep 0.1
    done
    xdotool search --onlyvisible --name '^Ferrowave$' >/dev/null 2>&1 && { echo "idle-cpu: the window stayed open" >&2; exit 1; }
    kill -0 "$pid" || { echo "idle-cpu: the program ended with its window" >&2; exit 1; }
  fi
  measure "$pid" "$state"
  [[ -n "${FW_IDLE_LOG:-}" ]] && cp "$work/$state.log" "$FW_IDLE_LOG.$state"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

# PipeWire's filter-chain doing the patch's routing, in a client process of its own: the yardstick.
filter_chain() {
  cat >"$work/filter-chain.conf" <<CONF
context.properties = { log.level = 0 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert  support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-rt args = { } flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-filter-chain
    args = {
      node.description = "Idle routing"
      media.name = "Idle routing"
      filter.graph = {
        nodes = [ { type = builtin name = left label = copy } { type = builtin name = right label = copy } ]
        inputs = [ "left:In" "right:In" ]
        outputs = [ "left:Out" "right:Out" ]
      }
      audio.channels = 2
      audio.position = [ FL FR ]
      capture.props = { node.name = "ferrowave-idle-chain-in" target.object = "$mic" node.passive = false }
      playback.props = { node.name = "ferrowave-idle-chain-out" target.object = "$speakers" node.passive = false }
    }
  }
]
CONF
  pipewire -c "$work/filter-chain.conf" >"$work/filter-chain.log" 2>&1 &
  pid=$!
  local linked=
  for _ in $(seq 1 100); do
    pw-link -l 2>/dev/null | grep -q "ferrowave-idle-chain-out:output_FL" && { linked=1; break; }
    kill -0 "$pid" || { cat "$work/filter-chain.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -n "$linked" ]] || { echo "idle-cpu: the filter-chain was not linked" >&2; exit 1; }
  measure "$pid" "pipewire-filter-chain"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

echo "idle-cpu: $audio sound, $seconds s per state, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
# The filter-chain first, on a daemon that has served nothing else yet: the daemon keeps the memory it
# took at its peak, so each state's figure is what it and the states before it took.
if [[ $audio == pipewire ]]; then
  echo "daemon at the start: $(daemon_memory | awk '{print $1 " MB resident, " $2 " MB proportional"}')"
  filter_chain
fi
run nothing-playing-closed false false
run one-patch-window-closed true false
run one-patch-graph-showing true true
echo "idle-cpu: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"

