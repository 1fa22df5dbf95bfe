#!/usr/bin/env bash
# Builds everything, then tells the story in examples/story/ on a fresh simulated phone:
# first boot, the owner setting the pane up in the Settings app, then a busy morning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX2_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

# A phone of its own for the story, so that it starts from nothing every time.
root="$build/story-device"
rm -rf "$root"
cp -a "$build/device" "$root"
rm -f "$root"/var/mobile/Library/Preferences/*

for script in examples/story/*; do
  echo
  echo "=== $(basename "$script") ==="
  echo
  case "$script" in
    *.phone) "$build/bin/ombrix2-phone" --echo --root "$root" "$script" ;;
    *.settings) "$build/bin/ombrix2-settings" --echo --root "$root" "$script" ;;
  esac
done
