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
patience=${FW_E2E_PATIENCE:-90}
fail() {
  echo "equaliser test: $*" >&2
  import -window root "$screenshots/equaliser-failure.png" 2>/dev/null || true
  echo "--- helper log ---" >&2
  tail -40 "$work/helper.log" >&2 || true
  exit 1
}

"$helper" >"$work/helper.log" 2>&1 &
program_pid=$!
until_ok() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    kill -0 "$program_pid" 2>/dev/null || fail "the helper ended while waiting: $what"
    ((SECONDS < deadline)) || fail "$what (waited $patience s)"
    sleep 0.2
  done
}
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Equalizer$' | head -1) ||
  fail "no window within $patience s"
voice_shows() { grep -q '^ready ' "$work/helper.log"; }
until_ok "the voice never showed in the spectrum" voice_shows
import -window "$window" "$screenshots/equaliser-voice.png"

# The fourth band (a high shelf at +3 dB) dragged 60 points up: its gain rises, whatever else it keeps.
read -r _ x y < <(grep -m1 '^ready ' "$work/helper.log")
gain_of_fourth() { grep '^band 3 ' "$work/helper.log" | tail -1 | awk '{print $4}'; }
before=$(gain_of_fourth)
xdotool mousemove "$x" "$y" mousedown 1
xdotool mousemove "$x" $((y - 30))
xdotool mousemove "$x" $((y - 60)) mouseup 1
raised() { python3 -c "import sys; sys.exit(0 if float('$(gain_of_fourth)') > float('$before') + 3 else 1)"; }
until_ok "the dragged band's gain did not rise (from $before)" raised
import -window "$window" "$screenshots/equaliser-dragged.png"
echo "equaliser test: passed"
