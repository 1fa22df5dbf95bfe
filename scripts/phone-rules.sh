#!/usr/bin/env bash
# The phone's C++ library rules, checked on this host: builds the two deliverables with clang
# against libc++'s headers used header-only, as the phone build uses them
# (device/libcxx/header_only.h), and fails on every symbol of libc++'s compiled library
# (namespace std::__1) that they still need, naming it and the deliverable: the phone has no
# such library. A std::to_string, or a throw of one of the library's exception classes, fails
# here as it does in scripts/device-check.sh. Then shows that a planted std::to_string is caught.
# Usage: scripts/phone-rules.sh   (BUILD_DIR overrides build-rules)
set -euo pipefail
. "$(dirname "$0")/help.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh build phone
build=${BUILD_DIR:-build-rules}
jobs=$(nproc 2>/dev/null || echo 2)

build_deliverables() {  # $1: a source to plant in both, or ""
  cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DOMBRIX2_PHONE_RULES=ON -DOMBRIX2_WERROR=ON -DOMBRIX2_PHONE_EXTRA_SOURCE="$1" >/dev/null
  if ! cmake --build "$build" -j "$jobs" --target ombrix2_engine Ombrix2Settings >/dev/null; then
    echo "phone-rules: FAILED: the deliverables do not compile with the phone's C++ library rules" >&2
    exit 1
  fi
}

# Prints one line per symbol of libc++'s compiled library a deliverable needs; returns 1 if any.
check() {
  local status=0 file symbol
  for file in "$build/device/Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib" \
    "$build/device/Library/PreferenceBundles/Ombrix2Settings.bundle/Ombrix2Settings"; do
    [ -f "$file" ] || { echo "phone-rules: FAILED: ${file#"$build"/} was not built" >&2; exit 1; }
    while read -r symbol; do
      echo "phone-rules: $(basename "$file") needs $symbol from libc++'s compiled library," \
        "which the phone does not have"
      status=1
    done < <(nm -D --undefined-only --demangle "$file" | sed -n 's/^ *U //p' | grep 'std::__1::')
  done
  return $status
}

build_deliverables ""
check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/planted.cpp" <<'CPP'
#include <string>
std::string ombrix2PlantedText(int n) { return std::to_string(n); }
CPP
build_deliverables "$scratch/planted.cpp"
if check >"$scratch/planted.txt"; then
  echo "phone-rules: FAILED: a planted std::to_string went unnoticed" >&2
  exit 1
fi
grep -q 'to_string' "$scratch/planted.txt" || {
  cat "$scratch/planted.txt" >&2
  echo "phone-rules: FAILED: the planted std::to_string is not what was named" >&2
  exit 1
}
build_deliverables ""
echo "phone-rules: passed"
