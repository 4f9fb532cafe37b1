#!/usr/bin/env bash
# The program's editor windows of the tests' LV2 plug-ins on a virtual X server: a plug-in's own X11
# interface embedded in its window, following its unit, resizing and closing it; an interface with a window
# of its own shown in that one; and the generic sliders of a plug-in whose interface is of another toolkit.
# Pictures go to the screenshot folder.
# Usage: lv2-editor-test.sh <LV2EditorShots> <the tests' LV2 folder> <screenshot folder>
set -euo pipefail
if [[ -z "${FW_SCREEN_TEST_INNER:-}" ]]; then
  export FW_SCREEN_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
helper=$1 plugins=$2 shots=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FERROWAVE_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" LV2_PATH="$plugins"
mkdir -m 700 -p "$FERROWAVE_HOME" "$XDG_RUNTIME_DIR" "$shots"
"$helper" "$shots"
echo "lv2-editor-test: the own interfaces (embedded and in a window of their own) and the generic sliders shown, pictures in $shots"
