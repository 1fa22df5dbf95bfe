#!/usr/bin/env bash
# Plays one example folder (examples/story, examples/evening, ...) on a simulated phone: its
# scripts run in the order of their names, *.phone in ombrix2-phone and *.settings in
# ombrix2-settings, each line printed above what it caused. The phone is a fresh copy of the
# staged device unless --root names one. Needs a build (scripts/demo.sh makes one).
# Usage: scripts/play.sh [--root DIR] [--bin DIR] EXAMPLE_DIR   (BUILD_DIR: the build folder)
set -euo pipefail
. "$(dirname "$0")/help.sh"
build=${BUILD_DIR:-$(dirname "$0")/../build}
bin="$build/bin"
root=""
while [ $# -gt 1 ]; do
  case "$1" in
    --root) root=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 [--root DIR] [--bin DIR] EXAMPLE_DIR (a folder of *.phone and *.settings scripts)" >&2
  exit 2
fi
example=${1%/}
# The programs of a cross build run behind its emulator (for example OMBRIX2_EMULATOR=qemu-arm).
emulator=${OMBRIX2_EMULATOR:-}
for program in ombrix2-phone ombrix2-settings; do
  if [ ! -x "$bin/$program" ]; then
    echo "play: $bin/$program is not built (run scripts/demo.sh first)" >&2
    exit 2
  fi
done
if [ -z "$root" ]; then
  # A phone of its own for the example, so that it starts from nothing every time.
  root="$build/play-$(basename "$example")"
  rm -rf "$root"
  cp -a "$build/device" "$root"
  rm -f "$root"/var/mobile/Library/Preferences/*
fi

for script in "$example"/*; do
  case "$script" in
    *.phone) program=ombrix2-phone ;;
    *.settings) program=ombrix2-settings ;;
    *) continue ;;
  esac
  echo
  echo "=== $(basename "$script") ==="
  echo
  $emulator "$bin/$program" --echo --root "$root" "$script"
done
