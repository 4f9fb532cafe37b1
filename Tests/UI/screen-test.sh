#!/usr/bin/env bash
# The program on a virtual X server, driven as a person would: it opens its window (saved as a
# screenshot), Ctrl+, opens the settings (saved too), Ctrl+Alt+M mutes its microphones through the X
# server's key grab, a second start hands over to it and ends, and SIGTERM saves the patches and ends it
# with status 0. Arguments: the program, the screenshot folder.
set -euo pipefail
program=$1
screenshots=$2
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# A user past the first run, the driver installed: nothing opens over the main window on its own.
first_run_done
install_driver

test_name="screen test"
program_log="$work/first.log"
start_program "$program"
patience=15
window_shown() { xdotool search --onlyvisible --name '^Ferrowave$' >/dev/null; }
until_ok "no window titled Ferrowave" window_shown

# The window is mapped; give the first paint a moment, then look at it as a person would.
shot="$screenshots/main-window.png"
painted_shot "$shot" || fail "the screen is blank ($(convert "$shot" -format '%k' info:) colours)"

# Ctrl+, opens the settings window over the main window.
main_window=$(xdotool search --onlyvisible --name '^Ferrowave$' | head -1)
xdotool windowfocus --sync "$main_window"
xdotool key ctrl+comma
settings_window=$(window_named Einstellungen) ||
  fail "Ctrl+, opened no settings window"
painted_shot "$screenshots/settings-window.png" "$settings_window" || true

# The global hot keys are the X server's: Ctrl+Alt+M mutes the microphones, whichever window has the keys.
grep -q "Globale Kurzbefehle über X11" "$work/first.log" || fail "the hot keys did not take the X server's grabs"
xdotool key ctrl+alt+m

# A second start hands over to the first and ends at once with status 0.
timeout 20 "$program" >"$work/second.log" 2>&1 || fail "the second start ended with status $?"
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
