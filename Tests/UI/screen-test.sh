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
mkdir -p "$FERROWAVE_HOME/Audio/Plug-Ins/HAL"
cp -r "$(dirname "$0")/../../Resources/Ferrowave.driver" "$FERROWAVE_HOME/Audio/Plug-Ins/HAL/"

fail() {
  echo "screen test: $*" >&2
  echo "--- program log ---" >&2
  cat "$work/first.log" >&2 || true
  exit 1
}

"$program" >"$work/first.log" 2>&1 &
program_pid=$!
xdotool search --sync --onlyvisible --name '^Ferrowave$' >/dev/null 2>&1 &
finder=$!
for _ in $(seq 1 150); do
  kill -0 "$finder" 2>/dev/null || break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window opened"
  sleep 0.1
done
kill -0 "$finder" 2>/dev/null && { kill "$finder"; fail "no window titled Ferrowave within 15 s"; }

# The window is mapped; give the first paint a moment, then look at it as a person would.
shot="$screenshots/main-window.png"
for _ in $(seq 1 50); do
  import -window root "$shot"
  colours=$(convert "$shot" -format '%k' info:)
  ((colours > 16)) && break
  sleep 0.1
done
((colours > 16)) || fail "the screen is blank ($colours colours)"

# Ctrl+, opens the settings window over the main window.
main_window=$(xdotool search --onlyvisible --name '^Ferrowave$' | head -1)
xdotool windowfocus --sync "$main_window"
xdotool key ctrl+comma
settings_window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Einstellungen$' | head -1) ||
  fail "Ctrl+, opened no settings window"
sleep 0.3
import -window "$settings_window" "$screenshots/settings-window.png"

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
