#!/usr/bin/env bash
# A new user's first start on a virtual X server, with mouse and keys as a person would use them: the
# onboarding "Erste Schritte" opens over the main window, Return walks through its five cards, the last
# starts the guided tour, a click anywhere moves it on through all eight steps (each saved as a
# screenshot), and the window is free again. The second start goes straight to the window, and the help
# menu starts the tour again. Every wait is on a condition, bounded by a generous time-out.
# Arguments: the program, the screenshot folder.
set -euo pipefail
program=$1
screenshots=$2
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
install_driver

test_name="first-run test"
failure_picture="$screenshots/first-run-failure.png"
program_log="$work/first.log"
# Waits until the program's log holds `text` (a fixed string).
await_log() { until_ok "the log never said: $1" grep -qF -- "$1" "$program_log"; }
# Saves the screen once it shows more than a blank window.
shoot() { painted_shot "$screenshots/$1.png" || true; }
tour_through_all_steps() {
  local main=$1 prefix=$2 step
  geometry "$main"
  for step in 1 2 3 4 5 6 7 8; do
    await_log "Geführte Tour: Schritt $step/8."
    [[ -n "$prefix" ]] && shoot "$prefix-$step"
    # Near the bottom-left corner lies only the darkened window, never the step's card. One point over
    # from the last step's: a pointer moved to where it stands does not move, and --sync would wait out
    # its time-out (15 s) for that.
    xdotool mousemove --sync $((X + 12 + step % 2)) $((Y + HEIGHT - 12)) click 1
  done
  await_log "Geführte Tour beendet."
}

start_program "$program"
onboarding=$(window_named "Erste Schritte") || fail "the first start opened no onboarding"
shoot onboarding-window
# The keys go where a person's would: to the window that has the focus (there is no window manager).
xdotool windowfocus --sync "$onboarding"
# Four cards on, then the closing card's "Geführte Tour starten".
for _ in 1 2 3 4 5; do xdotool key Return; done
main=$(window_named Ferrowave) || fail "no main window"
tour_through_all_steps "$main" tour-step
xdotool search --onlyvisible --name '^Erste Schritte$' >/dev/null && fail "the onboarding is still open"

kill -TERM "$program_pid"
wait "$program_pid" || fail "the first run ended with status $?"
grep -q '"onboardingShownV1": *true' "$FERROWAVE_HOME/config/defaults.json" || fail "the onboarding was not recorded"

# The second start: straight to the window; the help menu starts the tour again.
program_log="$work/second.log"
start_program "$program"
main=$(window_named Ferrowave) || fail "the second start opened no main window"
xdotool windowfocus --sync "$main"
# The menu bar by keys: Alt highlights "Datei", two steps right is "Hilfe", its second item the tour.
xdotool key alt Right Right Down Down Return
tour_through_all_steps "$main" ""
xdotool search --onlyvisible --name '^Erste Schritte$' >/dev/null && fail "the second start opened the onboarding"
kill -TERM "$program_pid"
wait "$program_pid" || fail "the second run ended with status $?"
program_pid=
echo "first-run test: passed"
