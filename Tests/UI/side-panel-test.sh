#!/usr/bin/env bash
# The inspector tried as a user would, on a virtual X server with the simulated hardware: a patch of the
# demonstration microphone with its own DSP (an MV7 on the simulated USB bus), the music program, the
# built-in speakers in a link group and the patch's lane. Its gear opens each card's inspector — the
# source with the microphone's DSP panel connected, the output, the lane and the link group — and a
# context click on the music's cable opens the route's; Escape closes each again. The microphone's cable
# is pulled (the signal the demonstration hardware takes for it) and the DSP panel shows it disconnected,
# then plugged in again until the DSP is read anew; the source's inspector stays open all the while.
# Screenshots of every inspector and of both DSP states, and of the graph once the microphone is back.
# Every step waits for what it should bring about with a generous time-out. Arguments: the program, the
# resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# The graph at 100 % in vertical flow, so that its cards stand where this script expects them; the patch
# runs from the start.
install_driver "$resources"
mkdir -p "$FERROWAVE_HOME/config"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical"}' >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000061
cat >"$FERROWAVE_HOME/devices.json" <<JSON
[{"id": "$patch", "name": "Probe", "running": true, "chains": [], "routesMigrated": true, "laneRoutesMigrated": true,
  "cardColumns": {"output|BuiltInSpeakerDevice": 1},
  "sources": [{"uid": "USBAudio:14ed:1012:MV7:1", "kind": "device"}, {"uid": "org.example.MusicPlayer", "kind": "app"}],
  "routes": [{"id": "7E57F10E-0000-4000-8000-0000000061A1", "fromSource": "org.example.MusicPlayer",
              "toUID": "BuiltInSpeakerDevice", "gain": 0.5}],
  "linkGroups": [{"id": "7E57F10E-0000-4000-8000-0000000061B1", "name": "Boxen", "kind": "sink",
                  "memberUIDs": ["BuiltInSpeakerDevice"], "gain": 1, "muted": false}],
  "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device"}, {"uid": "FW-$patch", "kind": "device", "pairCount": 1}]}]
JSON

test_name="side panel test"
failure_picture="$screenshots/side-panel-x-failure.png"

start_program "$program"
window=$(window_named Ferrowave) || fail "no window within $patience s"
# The whole screen, so that the lane's foot is in sight.
xdotool windowsize --sync "$window" 1920 1080
xdotool windowmove --sync "$window" 0 0

# Whether a part of the screen shows the same as a picture taken before.
same() { matches "$2" "$1" 8% 40; }  # same <area> <picture>
# The inspector's close button stands 24 + 18 points in from the window's trailing edge, in the middle
# of the 88-point header that starts 24 below the title bar.
close_button="40x40+1838+118"
# The stage there once the window has painted it at its new size: settled, and not the black beyond it.
painted() {
  settled "$close_button" 8% 40 &&
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" \
      "$(convert "$work/last-look.png" -format '%[fx:mean]' info:)"
}
until_settled "the window did not paint its stage" painted
cp "$work/last-look.png" "$work/no-inspector.png"
# The dials of the DSP panel in the source inspector.
dsp_area="300x110+1400+440"

steady() {  # the close button stands still: the panel is in its place
  settled "$close_button" 8% 40 && ! same "$close_button" "$work/no-inspector.png"
}
# open <name> <x> <y> <button>: clicks until the inspector opens (unless one is open), waits until it
# stands in its place, and pictures it.
open() {
  local name=$1 x=$2 y=$3 button=$4
  retry "the click for the $name inspector opened none" 10 "click $x $y $button" \
    eval '! same "$close_button" "$work/no-inspector.png"'
  until_settled "the $name inspector did not come to rest" steady
  # The pointer away from the graph's hover highlights.
  xdotool mousemove 960 1060
  import -window root "$screenshots/side-panel-x-$name.png"
}
close() {
  xdotool windowfocus --sync "$window" key Escape
  until_ok "Escape did not close the $1 inspector" same "$close_button" "$work/no-inspector.png"
}
logged() {  # logged <times> <text>: the program's log holds the line at least so many times
  (($(grep -cF "$2" "$work/program.log" || true) >= $1))
}
logged_after() {  # logged_after <earlier> <text>: a line with the text follows one with the earlier text
  awk -v earlier="$1" -v text="$2" 'index($0, earlier) { seen = 1 } seen && index($0, text) { found = 1 }
    END { exit !found }' "$work/program.log"
}

# The source: the microphone's DSP read, its panel with dials and rows.
until_ok "the microphone's DSP was not read" logged 1 "MV7 DSP Status · ready"
open source 339 285 1
grab "$dsp_area" "$work/dsp-connected.png"
import -window root "$screenshots/side-panel-x-dsp-connected.png"
# The source stays in the patch while its device is away: its inspector stays open throughout.
still_open() {
  same "$close_button" "$work/no-inspector.png" && fail "the source inspector closed $1"
  return 0
}
# Its cable pulled: once the patch has followed the device lists, the panel says the DSP is disconnected.
kill -s RTMIN+1 "$program_pid"
until_ok "the microphone's cable was not pulled" logged 1 "Demo-Mikrofon mit DSP ausgesteckt"
until_ok "the DSP did not go with the microphone" logged 1 "MV7 DSP Status · disconnected"
until_ok "the patch did not run again without the microphone" \
  logged_after "Demo-Mikrofon mit DSP ausgesteckt" "rebuild[Probe] läuft"
still_open "when the microphone's cable was pulled"
until_ok "the DSP panel did not show the disconnect" eval '! same "$dsp_area" "$work/dsp-connected.png"'
until_settled "the source inspector did not come to rest after the disconnect" steady
still_open "when the microphone's cable was pulled"
xdotool mousemove 960 1060
import -window root "$screenshots/side-panel-x-dsp-disconnected.png"
# The microphone's card at the top left: its tile and name, as the pulled-out device shows them.
card_header="190x70+288+128"
grab "$card_header" "$work/card-disconnected.png"
# Plugged in again: the DSP is found and read anew.
kill -s RTMIN+1 "$program_pid"
until_ok "the microphone was not plugged in again" logged 1 "Demo-Mikrofon mit DSP eingesteckt"
until_ok "the DSP was not read again after the microphone came back" logged 2 "MV7 DSP Status · ready"
still_open "when the microphone was plugged in again"
until_ok "the microphone's card did not show the device again" eval '! same "$card_header" "$work/card-disconnected.png"'
until_settled "the source inspector did not come to rest after the microphone came back" steady
xdotool mousemove 960 1060
import -window root "$screenshots/side-panel-x-dsp-reconnected.png"
close source

open output 675 799 1
close output
open lane 481 969 1
close lane
# The group's card in the column past its speakers: its gear.
open group 1210 655 1
close group
# The music's cable, where it runs down to the speakers: a context click opens its route.
open route 767 501 3
close route

quit_program
echo "$test_name: passed"
