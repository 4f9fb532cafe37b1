# Sourced by the scripts: the repository root and the build folder. FW_BUILD_DIR names the build folder
# (default "build"); a relative one is taken from the repository root, wherever the script is called.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${FW_BUILD_DIR:-build}
[[ "$build_dir" == /* ]] || build_dir="$root/$build_dir"
jobs=${FW_JOBS:-$(nproc)}
# ccache keys paths below the checkout by their place in it, and not by the build folder: a checkout in
# another folder (CI's clone) and each build folder in it share what one of them compiled.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

# The run's time line: step <what> <command…> runs one step, then says how long it took and where the run
# stands since the outermost script began; each line also goes to the file FW_TIME_LINE names, if any.
export FW_STARTED=${FW_STARTED:-$EPOCHSECONDS}
step() {
  local began=$EPOCHSECONDS
  "${@:2}"
  echo "time: $1: $((EPOCHSECONDS - began)) s, at $((EPOCHSECONDS - FW_STARTED)) s" | tee -a "${FW_TIME_LINE:-/dev/null}"
}
