#!/usr/bin/env bash
# The chain drawer tried with the mouse in the program on a virtual X server with the simulated hardware:
# a running patch plays the music program through a chain of a platform unit, a curated filter and the
# equaliser to the speakers. The chain card's settings button opens its drawer in the inspector; each box
# selected shows its editor (the generic sliders, the curated one-knob panel, the equaliser); a box
# dragged over another reorders the chain while the pointer moves (read through the control API) and the
# drop keeps the order; the column folds and unfolds; the "+" opens the popover whose panel explains the
# filter under the pointer; the "+" card of the chains makes a new chain from its menu; a narrow window
# shows the drawer narrow. A picture of each step. Every step waits for what it should bring about with a
# generous time-out. Arguments: the program, the resources folder, the screenshot folder.
set -euo pipefail
program=$1
resources=$2
screenshots=$3
mkdir -p "$screenshots"

source "$(dirname "$0")/x-session.sh"
# The graph at 100 % (no fitting), so that its cards stand where this script expects them.
install_driver "$resources"
mkdir -p "$FERROWAVE_HOME/config"
echo '{"graphAutoFit": false, "uiZoomV2": 1.0, "graphViewMode": "vertical", "drawerFlowCollapsed": false}' \
  >"$FERROWAVE_HOME/config/defaults.json"
first_run_done
patch=7E57F10E-0000-4000-8000-000000000064
chain=7E57F10E-0000-4000-8000-0000000064C1
python3 - "$FERROWAVE_HOME/devices.json" "$patch" "$chain" <<'PY'
import json, sys
path, patch, chain = sys.argv[1:]
code = lambda text: int.from_bytes(text.encode(), "big")
def slot(n, name, subtype, maker, maker_name, curated=None):
    made = {"id": f"7E57F10E-0000-4000-8000-00000000640{n}", "enabled": True,
            "descriptor": {"name": name, "type": code("aufx"), "subType": code(subtype), "manufacturer": code(maker),
                           "manufacturerName": maker_name}}
    if curated:
        made["curatedID"] = curated
    return made
json.dump([{
    "id": patch, "name": "Probe", "running": True, "routesMigrated": True, "laneRoutesMigrated": True,
    "sources": [{"uid": "org.example.MusicPlayer", "kind": "app", "chainID": chain}],
    "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device"}, {"uid": f"FW-{patch}", "kind": "device", "pairCount": 1}],
    "chains": [{"id": chain, "name": "Stimme", "enabled": True, "filters": [
        slot(1, "High-Pass", "hpas", "appl", "Apple"),
        slot(2, "Ausgleich", "dcmp", "appl", "Apple", "fw.ausgleich"),
        slot(3, "Equalizer", "neqz", "Fwtc", "Ferrowave", "fw.equalizer")]}],
    "routes": [{"id": "7E57F10E-0000-4000-8000-0000000064A1", "fromChain": chain, "fromChannel": "both",
                "toUID": "BuiltInSpeakerDevice", "toPair": 0, "toChannel": "both", "gain": 1, "muted": False}],
}], open(path, "w"))
PY

test_name="chain drawer test"
failure_picture="$screenshots/chain-drawer-run-failure.png"

start_program "$program"
window=$(window_named Ferrowave) || fail "no window within $patience s"
api_connect

# "<chains> <the first chain's effects by the last digit of their ids>", e.g. "1 123".
chains() {
  api_get /v1/state | python3 -c '
import json, sys
chains = json.load(sys.stdin)["patches"][0].get("chains", [])
print(len(chains), "".join(f["id"][-1] for f in chains[0].get("filters", [])) if chains else "-")'
}
chains_are() { [[ "$(chains 2>/dev/null)" == "$1" ]]; }
until_ok "the chain's effects were not reported" chains_are "1 123"

shot="$work/shot.png"
until_ok "the stage was not found on screen" find_stage
# The graph at 100 % draws at 0.85. Vertical flow, full cards: slot n of stage s begins at
# (28 + 396 n, 58 + 256 s); the chain card's settings button stands 71 in and 193 down.
stage_scale=0.85
settings=$(at $((28 + 71)) $((58 + 256 + 193)))
add_chain=$(at $((28 + 396 + 180)) $((58 + 256 + 110 - 12)))

# The panel stands 24 below the stage's top, its width follows the editor's: its left edge is the first
# bright line left of its right edge, in the empty band below its header. Its drawer begins 24 in and
# 88 + 22 down; the column: the header (16), 8, the sources' band (30), 10, one box of 40 and 10 per
# effect, then the "+" (30).
panel_y=$((stage_y + 24))
panel_x=
find_panel() {
  import -window root "$shot" 2>/dev/null || return 1
  geometry "$window"
  panel_x=$(python3 - "$shot" $((panel_y + 88 + 5)) $((X + WIDTH - 24 - 40)) <<'PY'
import subprocess, sys
shot, y, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = subprocess.run(["convert", shot, "-crop", f"{start + 1}x1+0+{y}", "txt:-"], capture_output=True, text=True).stdout
row = [tuple(int(v) for v in line.split("(")[1].split(")")[0].split(",")[:3]) for line in text.splitlines()[1:]]
ground = lambda p: max(p) < 45 and max(p) - min(p) <= 4
x = start
while x > 0 and ground(row[x]):
    x -= 1
print(x if start - x > 200 else "")
PY
  )
  [[ -n "$panel_x" ]]
}
box() { echo $((panel_x + 24 + 50)) $((panel_y + 88 + 22 + 16 + 8 + 30 + 10 + $1 * 50 + 20)); }
# Whether a part of the screen changed since a picture of it.
changed_since() { differs "$1" "$2" 8% 1500; }
editor() { echo "400x200+$((panel_x + 200))+$((panel_y + 120))"; }
# The column's leading 34 points: the folded column, or the bubbles of the unfolded one.
column() { echo "34x300+$((panel_x + 24))+$((panel_y + 110))"; }
# Settled is asked of a part of the screen only: the meters and the equaliser's spectrum move all the time.
drawer_settled() { find_panel && settled "$(column)"; }

# The settings button of the chain card opens the drawer (clicked again while it does not).
open_drawer() { click_until "the chain card's settings button opened no drawer" $settings find_panel; }
open_drawer
until_settled "the drawer did not settle" drawer_settled
import -window root "$screenshots/chain-drawer-run-sliders.png"

# Each box shows its editor: the curated filter its one-knob panel, the equaliser its canvas.
for step in "1 curated" "2 equaliser"; do
  read -r index name <<<"$step"
  grab "$(editor)" "$work/before.png"
  click_until "selecting box $index did not show its editor" $(box "$index") \
    changed_since "$work/before.png" "$(editor)"
  until_settled "the $name editor did not settle" drawer_settled
  find_panel
  import -window root "$screenshots/chain-drawer-run-$name.png"
done

# The first box dragged over the second: the chain reorders while the pointer moves; the drop keeps it.
read -r ax ay <<<"$(box 0)"
read -r bx by <<<"$(box 1)"
deadline=$((SECONDS + patience))
until chains_are "1 213"; do
  ((SECONDS < deadline)) || fail "dragging the first box over the second did not reorder the chain"
  xdotool mousemove "$ax" "$ay" mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((ax + step)) $((ay + (by - ay) * step / 10))
    sleep 0.05
  done
  within 10 chains_are "1 213" || xdotool mouseup 1
done
import -window root "$screenshots/chain-drawer-run-drag.png"
xdotool mousemove $((bx + 10)) $((by + 2)) mouseup 1
# The running engine takes the new order once, at the drop.
committed() { grep -c "Filter-Reihenfolge committed" "$work/program.log" || true; }
until_ok "the drop did not commit the new order to the engine" eval '(($(committed) >= 1))'
chains_are "1 213" || fail "the drop did not keep the new order"

# The column folds to bubbles and unfolds again with its control at the end of the heading's row.
for step in "fold 135" "unfold 19"; do
  read -r name control <<<"$step"
  find_panel
  grab "$(column)" "$work/before.png"
  click_until "the column's control did not $name it" $((panel_x + 24 + control)) $((panel_y + 88 + 22 + 8)) \
    changed_since "$work/before.png" "$(column)"
  until_settled "the drawer did not settle after the $name" drawer_settled
  [[ $name == fold ]] && import -window root "$screenshots/chain-drawer-run-folded.png"
done
find_panel

# The "+" opens the popover; the pointer on its third curated row fills the panel on the right.
before=$(windows)
# A window of the program's that was not there before.
new_window() { [[ -n "$(comm -13 <(echo "$before") <(windows) | head -1)" ]]; }
click_until "the + opened no popover" $((panel_x + 24 + 75)) \
  $((panel_y + 88 + 22 + 16 + 8 + 30 + 10 + 3 * 50 + 15)) new_window
popover=$(comm -13 <(echo "$before") <(windows) | head -1)
geometry "$popover"
xdotool mousemove $((X + 80)) $((Y + 10 + 15 + 3 + 2 * 30 + 14))
xdotool mousemove_relative 1 0
until_settled "the popover did not settle" settled "230x420+$X+$Y"
import -window root "$screenshots/chain-drawer-run-popover.png"
xdotool key Escape
until_ok "Escape did not close the popover" eval '[[ "$(windows)" == "$before" ]]'

# Escape closes the inspector; the chains' "+" card offers an empty chain and the voice chain.
xdotool windowfocus --sync "$window" key Escape
until_ok "Escape did not close the inspector" eval '! find_panel'
click_until "the chains' + card opened no menu" $add_chain new_window
menu=$(comm -13 <(echo "$before") <(windows) | head -1)
geometry "$menu"
until_settled "the add-chain menu did not settle" settled "${WIDTH}x${HEIGHT}+$X+$Y"
import -window root "$screenshots/chain-drawer-run-add-chain.png"
xdotool key Down Return
until_ok "the add-chain menu made no chain" chains_are "2 213"

# A narrow stage (the window at its narrowest, the sidebar at its widest): the open drawer lays its
# column above the editor, without the fold control.
open_drawer
xdotool windowsize "$window" 960 1000
xdotool mousemove $((stage_x - 2)) 400 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((stage_x - 2 + step * 20)) 400
  sleep 0.05
done
xdotool mouseup 1
narrowed() { find_panel && ((X + WIDTH - 24 - panel_x < 600)); }
until_ok "the drawer did not become narrow" narrowed
until_settled "the narrow drawer did not settle" drawer_settled
import -window root "$screenshots/chain-drawer-run-narrow.png"

quit_program
python3 - "$FERROWAVE_HOME/devices.json" <<'PY' || fail "devices.json does not hold the new order"
import json, sys
chain = json.load(open(sys.argv[1]))[0]["chains"][0]
assert [f["id"][-1] for f in chain["filters"]] == ["2", "1", "3"], chain["filters"]
PY
(($(committed) == 1)) || fail "the engine took the new order $(committed) times, not once"
echo "chain drawer test: passed"
