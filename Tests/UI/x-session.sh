# Sourced by the tests that run the program on a virtual X server: starts one of its own (1920 × 1080, or
# `screen_size` if the script sets it first) and gives the script a work folder that goes on exit with the
# server (and the program, once `program_pid` names it), the simulated hardware, and the control server
# on a free port: the run meets nothing on this machine.
work=$(mktemp -d)
program_pid=
xvfb_pid=
cleanup() {
  [[ -n "$program_pid" ]] && kill -KILL "$program_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server takes the first free display number itself and writes it once it accepts connections: the
# screen tests start together, and a number picked beforehand by looking for lock files can be taken
# twice. -noreset: a script that ends the program and starts it again leaves the server without clients
# for a moment, and a server that resets then may not take the next start.
Xvfb -displayfd 3 -screen 0 "${screen_size:-1920x1080}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
xvfb_deadline=$((SECONDS + ${FW_E2E_PATIENCE:-90}))
until [[ -s "$work/display" ]]; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null || ((SECONDS >= xvfb_deadline)); then
    echo "screen test: the virtual X server did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
export FERROWAVE_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" FERROWAVE_AUDIO=simulated FERROWAVE_CONTROL_PORT=0
mkdir -m 700 -p "$FERROWAVE_HOME" "$XDG_RUNTIME_DIR"

# A user who has been through the first run: the onboarding done and this version's release notes seen,
# so that nothing opens over the main window on its own. Argument: the settings folder, if not the test's.
first_run_done() {
  local notes newest config=${1:-$FERROWAVE_HOME/config}
  notes="$(dirname "${BASH_SOURCE[0]}")/../../Resources/ReleaseNotes"
  newest=$(find "$notes" -name '*.md' -printf '%f\n' | sed -E 's/\.[^.]+\.md$//' | sort -V | tail -1)
  mkdir -p "$config"
  python3 - "$config/defaults.json" "$newest" <<'PY'
import json, os, sys
path, newest = sys.argv[1], sys.argv[2]
values = json.load(open(path)) if os.path.exists(path) else {}
values.update({"onboardingShownV1": True, "whatsNewShownVersion": newest})
json.dump(values, open(path, "w"))
PY
}

# The companion driver in the user's plug-in folder, as its installer leaves it. Argument: the resources
# folder, if not the source tree's.
install_driver() {
  mkdir -p "$FERROWAVE_HOME/simulated-audio/plug-ins"
  cp -r "${1:-$(dirname "${BASH_SOURCE[0]}")/../../Resources}/Ferrowave.driver" "$FERROWAVE_HOME/simulated-audio/plug-ins/"
}

# For the scripts that drive the program: they set `test_name` and `failure_picture` (a path), and may
# point `program_log` elsewhere between runs. The seconds any one wait may take: generous, so that a
# loaded machine is slow and not failed.
patience=${FW_E2E_PATIENCE:-90}
program_log="$work/program.log"
# start_program <command…>: in the background, its output to `program_log`; `program_pid` names it.
start_program() {
  "$@" >"$program_log" 2>&1 &
  program_pid=$!
}
# fail ends the run with a picture of the screen and the end of the program's log.
fail() {
  echo "${test_name:-screen test}: $*" >&2
  [[ -n "${failure_picture:-}" ]] && { import -window root "$failure_picture" 2>/dev/null || true; }
  echo "--- program log ---" >&2
  tail -40 "$program_log" >&2 || true
  echo "--- X server log ---" >&2
  tail -20 "$work/xvfb.log" >&2 || true
  exit 1
}
# until_ok <what> <condition…>: polls until the condition holds; fails when the program has ended or
# after `patience` seconds.
until_ok() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting: $what"
    ((SECONDS < deadline)) || fail "$what (waited $patience s)"
    sleep 0.2
  done
}
# within <seconds> <condition…>: waits up to so many seconds for the condition; says whether it came.
within() {
  local within_by=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < within_by)) || return 1
    sleep 0.2
  done
}
# retry <what> <seconds> <gesture> <condition…>: makes the gesture (a command line) until the condition
# holds, giving each one so many seconds to show, so that a gesture a busy machine is slow to take is not
# undone by the next; fails after `patience` seconds.
retry() {
  local what=$1 seconds=$2 gesture=$3 deadline=$((SECONDS + patience))
  shift 3
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what"
    eval "$gesture"
    within "$seconds" "$@" || true
  done
}
# click <x> <y> [button]: the pointer to the point and nudged, so that the hover is taken, then a click.
click() {
  xdotool mousemove "$1" "$2"
  xdotool mousemove_relative 1 0
  xdotool click "${3:-1}"
}
# click_until <what> <x> <y> <condition…>: clicks there until the condition holds, 10 s for each click.
click_until() {
  local what=$1 x=$2 y=$3
  shift 3
  retry "$what" 10 "click $x $y" "$@"
}

# window_named <title>: the id of the program's window of that title once it shows, within `patience`.
window_named() {
  # Polled rather than --sync: a window that goes while xdotool reads the list (a closing dialog) ends
  # xdotool with an X error, and the next look finds the window asked for.
  local id deadline=$((SECONDS + patience))
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [[ -n "$id" ]] && echo "$id" && return 0
    sleep 0.1
  done
  return 1
}
# geometry <window>: sets X, Y, WIDTH and HEIGHT to where the window stands on the screen.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# The program's windows on screen, sorted: a menu or popover that opens is one more.
windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | sort; }
# Ctrl+Q to the main window (`window`), as a user quits: the program must end, with status 0.
quit_program() {
  local status=0
  xdotool windowfocus --sync "$window" key ctrl+q
  timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "Ctrl+Q did not end the program"
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "the program ended with status $status"
}

# Where the stage begins, as `stage_x` and `stage_y`: right of the sidebar's handle, below the title bar's
# line; found once the window has painted them.
find_stage() {
  import -window root "$work/stage.png" 2>/dev/null || return 1
  read -r stage_x stage_y < <(python3 - "$work/stage.png" <<'PY' || true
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
# at <x> <y>: a point of the stage, in its own points, on the screen; the stage is drawn at `stage_scale`.
at() { python3 -c "print(round($stage_x + $1 * $stage_scale), round($stage_y + $2 * $stage_scale))"; }

# grab <area> <picture>: a part of the screen ("<width>x<height>+<x>+<y>") as a picture.
grab() { import -window root -crop "$1" +repage "$2" 2>/dev/null; }
# pixels_off <picture> <area> <fuzz>: how many of the area's pixels now stray from the picture by more
# than the fuzz (a share of the colour range).
pixels_off() {
  grab "$2" "$work/now.png" || return 1
  local changed
  changed=$(compare -metric AE -fuzz "$3" "$1" "$work/now.png" null: 2>&1 || true)
  echo "${changed%%.*}"
}
# differs / matches <picture> <area> <fuzz> <pixels>: more, or fewer, pixels than that have strayed.
differs() {
  local off
  off=$(pixels_off "$1" "$2" "$3") && ((off > $4))
}
matches() {
  local off
  off=$(pixels_off "$1" "$2" "$3") && ((off < $4))
}
# settled <area> [fuzz] [pixels]: the same picture of a part of the screen on two polls in a row (its
# last one kept as $work/last-look.png): what was asked for there has been drawn. until_settled <what>
# <condition…> starts such a wait afresh, so that a picture from before the gesture does not count.
settled() {
  if [[ -f "$work/last-look.png" && "$(cat "$work/last-look.area")" == "$1" ]] &&
    matches "$work/last-look.png" "$1" "${2:-4%}" "${3:-50}"; then
    return 0
  fi
  grab "$1" "$work/last-look.png" && echo "$1" >"$work/last-look.area"
  return 1
}
until_settled() {
  rm -f "$work/last-look.png"
  until_ok "$@"
}
# painted_shot <picture> [window]: the screen (or the window), once it shows more than a blank window
# below the menu bar, whose text alone has enough colours (within 15 s); says whether it did.
painted_shot() {
  for _ in $(seq 1 150); do
    import -window "${2:-root}" "$1"
    (($(convert "$1" -crop +0+40 +repage -format '%k' info:) > 16)) && return
    sleep 0.1
  done
  return 1
}

# The control API as a controller reaches it: api_connect waits for its discovery file and reads the
# port and token once (each request would otherwise start two more interpreters); api_get <path> asks.
api_ready() { [[ -f "$FERROWAVE_HOME/control.json" ]] && grep -q '"port": *[1-9]' "$FERROWAVE_HOME/control.json"; }
api_connect() {
  until_ok "the control API never came up" api_ready
  api_port=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['port'])" "$FERROWAVE_HOME/control.json")
  api_token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['token'])" "$FERROWAVE_HOME/control.json")
}
api_get() { curl -sf --max-time 30 -H "Authorization: Bearer $api_token" "http://127.0.0.1:$api_port$1"; }

# The music program at the built-in speakers, read through the control API: "<running> <the program's
# level as the speakers should play it, through the route's gain and their volume> <the speakers' level>
# <routes from the program to the speakers>".
music_state() {
  api_get /v1/state | python3 -c '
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
is() {  # is <running|routes> <value>
  local running level speakers routes
  read -r running level speakers routes < <(music_state 2>/dev/null) || return 1
  [[ "$([[ $1 == running ]] && echo "$running" || echo "$routes")" == "$2" ]]
}
# The speakers play the program at its route's level: the means of six readings in a row (each a request
# and an interpreter, so they spread over a few meter updates), as music's level moves and the two meters
# do not read at the same instant.
heard_now() {
  local expected=0 speakers=0 e p
  for _ in 1 2 3 4 5 6; do
    read -r _ e p _ < <(music_state)
    expected=$(python3 -c "print($expected + $e / 6)")
    speakers=$(python3 -c "print($speakers + $p / 6)")
  done
  python3 -c "import sys; sys.exit(0 if $expected > 0.01 and 0.6 * $expected <= $speakers <= 1.6 * $expected else 1)"
}
silent() {
  local speakers
  read -r _ _ speakers _ < <(music_state)
  python3 -c "import sys; sys.exit(0 if $speakers < 0.005 else 1)"
}
