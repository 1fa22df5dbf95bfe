#!/usr/bin/env bash
# Builds the three libFuzzer targets of the plist reader with clang (under the sanitizers) and
# runs each on a copy of its seed corpus: plist_fuzz (any input), plist_binary_fuzz (every
# input read as a binary property list) and plist_old_style_fuzz (every input read as the old
# text form). The given number of seconds (default 60) is shared between them, a third each.
# Usage: scripts/fuzz.sh [SECONDS]   (BUILD_DIR overrides build-fuzz)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD_DIR:-build-fuzz}
each=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
CC=clang CXX=clang++ cmake -S . -B "$build" -DOMBRIX2_FUZZ=ON -DOMBRIX2_SANITIZE=ON -DOMBRIX2_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target plist_fuzz plist_binary_fuzz plist_old_style_fuzz -j "$(nproc 2>/dev/null || echo 2)"
for pair in plist_fuzz:corpus plist_binary_fuzz:binary-corpus plist_old_style_fuzz:old-style-corpus; do
  target=${pair%%:*}
  seeds=tests/plist/fuzz/${pair#*:}
  corpus="$build/$target-corpus"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/
  echo "== $target, ${each}s =="
  "$build/bin/$target" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 "$corpus"
done
