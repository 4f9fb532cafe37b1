#!/usr/bin/env bash
# The equaliser editor on a virtual X server: five bands over the spectrum of a voice playing through the
# unit, pictured once the voice shows; then the fourth band's handle dragged up with the pointer, which the
# unit takes at once (read from the helper's report of its bands). Every step waits for what it should
# bring about, with a generous time-out. Arguments: the helper, the screenshot folder.
set -euo pipefail
helper=$1
screenshots=$2
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
test_name="equaliser test"
failure_picture="$screenshots/equaliser-failure.png"

start_program "$helper"
window=$(window_named Equalizer) || fail "no window within $patience s"
voice_shows() { grep -q '^ready ' "$program_log"; }
until_ok "the voice never showed in the spectrum" voice_shows
import -window "$window" "$screenshots/equaliser-voice.png"

# The fourth band (a high shelf at +3 dB) dragged 60 points up: its gain rises, whatever else it keeps.
read -r _ x y < <(grep -m1 '^ready ' "$program_log")
gain_of_fourth() { grep '^band 3 ' "$program_log" | tail -1 | awk '{print $4}'; }
before=$(gain_of_fourth)
xdotool mousemove "$x" "$y" mousedown 1
xdotool mousemove "$x" $((y - 30))
xdotool mousemove "$x" $((y - 60)) mouseup 1
raised() { python3 -c "import sys; sys.exit(0 if float('$(gain_of_fourth)') > float('$before') + 3 else 1)"; }
until_ok "the dragged band's gain did not rise (from $before)" raised
import -window "$window" "$screenshots/equaliser-dragged.png"
echo "equaliser test: passed"
