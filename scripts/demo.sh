#!/usr/bin/env bash
# Builds everything, then tells the story in examples/story/ on a fresh simulated phone:
# first boot, the owner setting the pane up in the Settings app, then a busy morning; then draws
# the story's screens and conversations as the phone shows them into build/pictures/.
# Each step says what it does as it starts; the build shows its progress target by target, and
# its whole output goes to BUILD/build.log.
# Usage: scripts/demo.sh   (BUILD_DIR overrides the build folder, build/)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
export BUILD_DIR=$build
jobs=$(nproc 2>/dev/null || echo 2)

echo "demo: checking the Debian packages it needs (the build ones of scripts/packages.txt)"
scripts/setup.sh build
echo "demo: configuring the build in $build/ (cmake)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX2_WERROR=ON >/dev/null
echo "demo: building the engine, the pane and the simulated phone on $jobs cores" \
  "(minutes the first time, moments after)"
log="$build/build.log"
if ! cmake --build "$build" -j "$jobs" 2>&1 | tee "$log" |
  { grep --line-buffered -E '^\[ *[0-9]+%\] Built target' | sed -u 's/^/  /' || true; }; then
  echo "demo: the build failed; its last lines follow (all of them in $log)" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
echo "demo: built; the story on a fresh simulated phone (examples/story) follows"

scripts/play.sh examples/story

echo
echo "=== pictures ==="
echo
scripts/pictures.sh "$build/pictures"
