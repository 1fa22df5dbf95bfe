#!/usr/bin/env bash
# Draws the story of examples/story as the phone shows it: every screen the owner opens while
# setting the pane up (setup/NN-TITLE.png, the root screen before and after), Recent Replies
# after the busy morning, two of the morning's conversations, and the Schedule screen with its
# date picker. Each picture has its layout boxes beside it (NAME.boxes).
#
# Usage: scripts/pictures.sh [--bin DIR] [--device DIR] [OUT]
#   OUT        the folder to draw into (made if missing)
#   no OUT     the README's pictures in docs/pictures/ are made again
# --bin and --device default to the build's (BUILD_DIR, else build/).
set -euo pipefail
. "$(dirname "$0")/help.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bin="$build/bin"
device="$build/device"
while [ $# -gt 1 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --device) device=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -gt 1 ] || { [ $# -eq 1 ] && [ "${1#-}" != "$1" ]; }; then
  echo "usage: $0 [--bin DIR] [--device DIR] [OUT]" >&2
  exit 2
fi
for program in ombrix2-phone ombrix2-settings; do
  if [ ! -x "$bin/$program" ]; then
    echo "pictures: $bin/$program is not built (run scripts/demo.sh first)" >&2
    exit 2
  fi
done
# The README's pictures: the screens and the conversation it shows.
readme_pictures="setup/02-current-reply recent-replies schedule conversation-courier"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readme=""
if [ $# -eq 1 ]; then
  out=$1
else
  readme="$here/docs/pictures"
  out="$work/pictures"
fi
mkdir -p "$out/setup"
out=$(cd "$out" && pwd)
# Times on the pictures read the same on every machine.
export TZ=UTC
root="$work/device"
cp -a "$device" "$root"
rm -f "$root"/var/mobile/Library/Preferences/*
story="$here/examples/story"

"$bin/ombrix2-phone" --root "$root" "$story/1-first-boot.phone" >/dev/null
# The Settings app's clock is fixed too, so that its status bar reads the same every time.
{
  echo "clock 819275400"  # 08:30, before the morning
  cat "$story/2-owner-sets-up.settings"
} | "$bin/ombrix2-settings" --root "$root" --pictures "$out/setup" - >/dev/null
{
  cat "$story/3-busy-morning.phone"
  echo "picture +15550100001 \"$out/conversation-anna.png\""
  echo "picture +15550100002 \"$out/conversation-courier.png\""
} | "$bin/ombrix2-phone" --root "$root" - >/dev/null
cat <<EOF | "$bin/ombrix2-settings" --root "$root" - >/dev/null
clock 819278100
open
tap "Recent Replies"
picture "$out/recent-replies.png"
back
tap Schedule
set "Start Automatically" on
tap Starts
pick "2026-12-18 18:00"
picture "$out/schedule.png"
EOF

if [ -n "$readme" ]; then
  mkdir -p "$readme"
  rm -f "$readme"/*.png "$readme"/*.boxes
  for name in $readme_pictures; do
    cp "$out/$name.png" "$out/$name.boxes" "$readme/"
  done
  out=$readme
fi
echo "pictures of the story in $out:"
(cd "$out" && find . -name '*.png' | sed 's|^\./|  |' | sort)
