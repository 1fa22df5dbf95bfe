#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: plist_bench, our codec beside libplist on the
# same bytes, with our time printed as a ratio of libplist's; then pane_bench, the Recent Replies
# rows beside the one read of the settings file they rest on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX2_BENCH=ON -DOMBRIX2_TESTS=OFF >/dev/null
cmake --build "$build" --target plist_bench pane_bench -j "$(nproc 2>/dev/null || echo 2)"
"$build/bin/plist_bench" "$@"
"$build/bin/pane_bench" "$@"
