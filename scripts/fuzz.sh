#!/usr/bin/env bash
# Builds the libFuzzer target of the plist reader with clang (under the sanitizers) and runs it
# for the given number of seconds (default 60) on a copy of the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DOMBRIX2_FUZZ=ON -DOMBRIX2_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target plist_fuzz -j "$(nproc 2>/dev/null || echo 2)"
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
cp -n tests/plist/fuzz/corpus/* "$corpus"/
"$build/bin/plist_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 "$corpus"
