#!/usr/bin/env bash
# The program on a virtual X server, driven as a person would: it opens its window (saved as a
# screenshot), which stops counting as shown while another program's window covers it whole, Ctrl+,
# opens the settings (saved too), Ctrl+Alt+M mutes its microphones through the X server's key grab, a
# second start hands over to it and ends, and SIGTERM saves the patches and ends it with status 0.
# Arguments: the program, the screenshot folder.
set -euo pipefail
program=$1
screenshots=$2
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# A user past the first run, the driver installed: nothing opens over the main window on its own.
first_run_done
install_driver
# The debug server tells what the program counts as shown.
debug_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export FERROWAVE_DEBUG_PORT=$debug_port
python3 - "$FERROWAVE_HOME/config/defaults.json" <<'PY'
import json, sys
values = json.load(open(sys.argv[1]))
values["debugServerEnabled"] = True
json.dump(values, open(sys.argv[1], "w"))
PY

test_name="screen test"
program_log="$work/first.log"
start_program "$program"
window_shown() { xdotool search --onlyvisible --name '^Ferrowave$' >/dev/null; }
until_ok "no window titled Ferrowave" window_shown

# The window is mapped; give the first paint a moment, then look at it as a person would.
shot="$screenshots/main-window.png"
painted_shot "$shot" || fail "the screen is blank ($(convert "$shot" -format '%k' info:) colours)"

main_window=$(xdotool search --onlyvisible --name '^Ferrowave$' | head -1)

# Whether the program counts a window as shown, and whether the main window is on screen, as the debug
# report has them: "true ja" while it shows.
shows() {
  [[ "$(curl -sf --max-time 10 "http://127.0.0.1:$debug_port/status" | python3 -c '
import json, sys
ui = json.load(sys.stdin)["ui"]
main = [w["auf_schirm"] for w in ui["windows"] if w["titel"] == "Ferrowave"]
print(str(ui["hasVisibleWindow"]).lower(), main[0] if main else "-")' 2>/dev/null)" == "$1" ]]
}
until_ok "the main window on screen does not count as shown" shows "true ja"
# Another program's window over the left half of it leaves it shown; one over the whole screen covers
# it; that one closed, the half cover leaves it shown again.
geometry "$main_window"
display -geometry "$((WIDTH / 2))x$HEIGHT+$X+$Y" -size "$((WIDTH / 2))x$HEIGHT" xc:gray30 >"$work/cover.log" 2>&1 &
half_cover=$!
display -geometry 1920x1080+0+0 -size 1920x1080 xc:gray20 >>"$work/cover.log" 2>&1 &
whole_cover=$!
until_ok "the main window still counts as shown under a window that covers it whole" shows "false nein"
kill "$whole_cover"
until_ok "the main window does not count as shown again under a window over half of it" shows "true ja"
kill "$half_cover"
wait "$whole_cover" "$half_cover" 2>/dev/null || true

# Ctrl+, opens the settings window over the main window.
xdotool windowfocus --sync "$main_window"
xdotool key ctrl+comma
settings_window=$(window_named Einstellungen) ||
  fail "Ctrl+, opened no settings window"
painted_shot "$screenshots/settings-window.png" "$settings_window" || true

# The global hot keys are the X server's: Ctrl+Alt+M mutes the microphones, whichever window has the keys.
grep -q "Globale Kurzbefehle über X11" "$work/first.log" || fail "the hot keys did not take the X server's grabs"
xdotool key ctrl+alt+m

# A second start hands over to the first and ends at once with status 0.
timeout "$patience" "$program" >"$work/second.log" 2>&1 || fail "the second start ended with status $?"
grep -q "Zweite Instanz gestartet" "$work/second.log" || fail "the second start did not find the first"
kill -0 "$program_pid" 2>/dev/null || fail "the first instance ended"

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "SIGTERM ended the program with status $status"
[[ -s "$FERROWAVE_HOME/devices.json" ]] || fail "devices.json was not saved"
grep -q '"name"' "$FERROWAVE_HOME/devices.json" || fail "devices.json holds no patch"
grep -q '"muted": *true' "$FERROWAVE_HOME/devices.json" || fail "Ctrl+Alt+M muted no microphone"
echo "screen test: window, hand-over and saving termination passed; screenshot at $shot"
