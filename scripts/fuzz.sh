#!/usr/bin/env bash
# Builds the two libFuzzer targets of the plist reader with clang (under the sanitizers) and
# runs each on a copy of its seed corpus: plist_fuzz (any input) and plist_binary_fuzz (every
# input read as a binary property list). The given number of seconds (default 60) is shared
# between them, half each.
# Usage: scripts/fuzz.sh [SECONDS]   (BUILD_DIR overrides build-fuzz)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD_DIR:-build-fuzz}
each=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
CC=clang CXX=clang++ cmake -S . -B "$build" -DOMBRIX2_FUZZ=ON -DOMBRIX2_SANITIZE=ON -DOMBRIX2_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target plist_fuzz plist_binary_fuzz -j "$(nproc 2>/dev/null || echo 2)"
for pair in plist_fuzz:corpus plist_binary_fuzz:binary-corpus; do
  target=${pair%%:*}
  seeds=tests/plist/fuzz/${pair#*:}
  corpus="$build/$target-corpus"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/
  echo "== $target, ${each}s =="
  "$build/bin/$target" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 "$corpus"
done
