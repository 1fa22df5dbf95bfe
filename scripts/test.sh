#!/usr/bin/env bash
# Builds everything in build/ and runs the whole test suite, then checks the phone's C++ library
# rules on the deliverables (scripts/phone-rules.sh, in BUILD_DIR-rules). Installs what is missing
# first (as root), or says which command installs it.
# Usage: scripts/test.sh [extra cmake options...]   (BUILD_DIR overrides the folder)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh build test phone
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX2_WERROR=ON -DOMBRIX2_TESTS=ON \
  "$@" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
BUILD_DIR="$build-rules" scripts/phone-rules.sh
