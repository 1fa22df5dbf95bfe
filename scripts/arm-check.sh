#!/usr/bin/env bash
# The whole suite on the phone's processor: installs what is missing (as root; otherwise says
# which command does), builds everything for 32-bit ARM Linux (Debian's armhf) with
# cmake/armhf-linux.cmake, plays every example under qemu-arm and, where a native build is at
# hand, checks that it prints byte for byte what the native programs print, then runs the suite
# under qemu-arm. Ends with ctest's summary line.
#
# Under emulation the two slowest real-number tests take most of the run (the emulator works
# real numbers out in software); they test the same code natively in scripts/test.sh, so they
# are left out here unless ARM_ALL=1. The pictures of the simulation are drawn only where cairo
# and pango are installed for armhf, which the set-up leaves out; the script says so.
# Usage: scripts/arm-check.sh [extra cmake options...]
#   BUILD_DIR    the armhf build folder (build-arm, or build-arm-clang with ARM_COMPILER=clang)
#   ARM_COMPILER gcc (the default) or clang
#   NATIVE_DIR   the native build whose programs the examples are compared with (build)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh build test arm
compiler=${ARM_COMPILER:-gcc}
build=${BUILD_DIR:-build-arm$([ "$compiler" = gcc ] || echo "-$compiler")}
native=${NATIVE_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-linux.cmake \
  -DOMBRIX2_ARMHF_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX2_WERROR=ON \
  -DOMBRIX2_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
emulator=$(sed -n 's/^OMBRIX2_QEMU_ARM:FILEPATH=//p' "$build/CMakeCache.txt")
echo "arm-check: built with $compiler for armhf" \
  "($(sed -n 's/^OMBRIX2_ARMHF_WIDTHS:INTERNAL=//p' "$build/CMakeCache.txt")), run under $emulator"

if ! grep -q '^OMBRIX2_PANGOCAIRO_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then
  echo "arm-check: the picture tests are not built: no cairo and pango for armhf (the pictures" \
    "are the simulation's own drawing, never on the phone; natively they run in scripts/test.sh)"
fi

# The examples, with the phone's clock in UTC as their expected files are.
examples=0
differ=0
for example in examples/*/; do
  name=$(basename "$example")
  arm_out="$build/example-$name.txt"
  TZ=UTC0 OMBRIX2_EMULATOR="$emulator" BUILD_DIR="$build" scripts/play.sh "$example" >"$arm_out" 2>&1
  examples=$((examples + 1))
  if [ -x "$native/bin/ombrix2-phone" ]; then
    if ! TZ=UTC0 BUILD_DIR="$native" scripts/play.sh "$example" 2>&1 | cmp -s - "$arm_out"; then
      echo "arm-check: examples/$name prints otherwise under emulation than natively:" >&2
      diff <(TZ=UTC0 BUILD_DIR="$native" scripts/play.sh "$example" 2>&1) "$arm_out" | head -20 >&2
      differ=$((differ + 1))
    fi
  fi
done
if [ -x "$native/bin/ombrix2-phone" ]; then
  echo "arm-check: $((examples - differ)) of $examples examples print byte for byte what $native/ prints"
  [ $differ = 0 ] || exit 1
else
  echo "arm-check: played $examples examples; no native build in $native/ to compare them with"
fi

skip=()
if [ "${ARM_ALL:-0}" != 1 ]; then
  skip=(-E '^Numbers\.(RealsReadBackAndAgainstStrtod|RealsAgainstPrintfAndToChars)$')
  echo "arm-check: left out under emulation, run natively by scripts/test.sh:" \
    "Numbers.RealsReadBackAndAgainstStrtod, Numbers.RealsAgainstPrintfAndToChars (ARM_ALL=1 runs them)"
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${skip[@]}"
