#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them:
# - plist_bench: our codec beside libplist on the same bytes, with our time printed as a ratio
#   of libplist's (and of Python's plistlib, when python3 is there);
# - pane_bench: the Recent Replies rows beside the one read of the settings file they rest on;
# - message_bench: one handled message over a real settings file beside the floor of its file
#   I/O, with their ratio and the memory one message takes.
# Usage: scripts/bench.sh [benchmark options...]   (BUILD_DIR overrides build-bench)
# The options go to every program (e.g. --benchmark_repetitions=5).
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh build ci
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX2_BENCH=ON -DOMBRIX2_TESTS=OFF \
  -DOMBRIX2_WERROR=ON >/dev/null
cmake --build "$build" --target plist_bench pane_bench message_bench -j "${JOBS:-8}"
"$build/bin/plist_bench" "$@"
"$build/bin/pane_bench" "$@"
(cd "$build" && bin/message_bench "$@")
