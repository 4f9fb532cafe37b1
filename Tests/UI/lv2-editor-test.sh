#!/usr/bin/env bash
# The program's editor windows of the tests' LV2 plug-ins on a virtual X server: a plug-in's own X11
# interface embedded in its window, following its unit, resizing and closing it; an interface with a window
# of its own shown in that one; and the generic sliders of a plug-in whose interface is of another toolkit.
# Pictures go to the screenshot folder.
# Usage: lv2-editor-test.sh <LV2EditorShots> <the tests' LV2 folder> <screenshot folder>
set -euo pipefail
helper=$1 plugins=$2 shots=$3
screen_size=1280x800
source "$(dirname "$0")/x-session.sh"
export LV2_PATH="$plugins"
mkdir -p "$shots"
"$helper" "$shots"
echo "lv2-editor-test: the own interfaces (embedded and in a window of their own) and the generic sliders shown, pictures in $shots"
