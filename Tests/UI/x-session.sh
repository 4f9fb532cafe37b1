# Sourced by the tests that run the program on a virtual X server: runs the calling script again under
# xvfb-run (1920 × 1080), then gives it a work folder that goes on exit (with the program, once
# `program_pid` names it), the simulated hardware, and the control server on a free port: the run meets
# nothing on this machine.
if [[ -z "${FW_SCREEN_TEST_INNER:-}" ]]; then
  export FW_SCREEN_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

work=$(mktemp -d)
program_pid=
cleanup() {
  [[ -n "$program_pid" ]] && kill -KILL "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export FERROWAVE_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" FERROWAVE_AUDIO=simulated FERROWAVE_CONTROL_PORT=0
mkdir -m 700 -p "$FERROWAVE_HOME" "$XDG_RUNTIME_DIR"

# A user who has been through the first run: the onboarding done and this version's release notes seen,
# so that nothing opens over the main window on its own. Argument: the settings folder, if not the test's.
first_run_done() {
  local notes newest config=${1:-$FERROWAVE_HOME/config}
  notes="$(dirname "${BASH_SOURCE[0]}")/../../Resources/ReleaseNotes"
  newest=$(find "$notes" -name '*.md' -printf '%f\n' | sed -E 's/\.[^.]+\.md$//' | sort -V | tail -1)
  mkdir -p "$config"
  python3 - "$config/defaults.json" "$newest" <<'PY'
import json, os, sys
path, newest = sys.argv[1], sys.argv[2]
values = json.load(open(path)) if os.path.exists(path) else {}
values.update({"onboardingShownV1": True, "whatsNewShownVersion": newest})
json.dump(values, open(path, "w"))
PY
}

# For the scripts that drive the program: they set `test_name`, `failure_picture` (a path), `patience`
# (seconds) and `program_pid`. fail ends the run with a picture of the screen and the end of the log.
fail() {
  echo "${test_name:-screen test}: $*" >&2
  [[ -n "${failure_picture:-}" ]] && { import -window root "$failure_picture" 2>/dev/null || true; }
  echo "--- program log ---" >&2
  tail -40 "$work/program.log" >&2 || true
  exit 1
}
# until_ok <what> <condition…>: polls until the condition holds; fails when the program has ended or
# after `patience` seconds.
until_ok() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting: $what"
    ((SECONDS < deadline)) || fail "$what (waited $patience s)"
    sleep 0.2
  done
}
