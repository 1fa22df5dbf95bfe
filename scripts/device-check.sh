#!/usr/bin/env bash
# The phone check: builds every source of the two deliverables for armv7 iPhoneOS with
# cmake/ios-armv7.cmake, then
#  - lists every symbol the objects that go into each deliverable still need from outside
#    (llvm-nm -u, less what those objects define) and fails on any that device/phone-symbols.txt
#    does not list, naming the symbol and the object that needs it;
#  - checks that every object is armv7 Mach-O with iPhoneOS 3.0 as its minimum;
#  - where ld64 linked the images, checks their kind and exports the same way;
#  - shows that scripts/macho-minimum.py sets a raised minimum back, on a copy of an object;
#  - then shows that the check catches a planted std::to_string (libc++'s compiled library,
#    absent on the phone).
# Usage: scripts/device-check.sh [extra cmake options...]   (BUILD_DIR overrides build-phone)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build phone
root=$(pwd)
build=${BUILD_DIR:-build-phone}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${JOBS:-8}
minimum=3.1  # cmake/ios-armv7.cmake declares it (OMBRIX2_PHONE_MINIMUM)

# The text of the first error in CMake's output, on one line (else its last line): CMake goes
# on to complain of what the error left unset.
first_error() {
  awk '/^CMake Error/ && !started { started = 1; next }
       started && /^  / { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0; next }
       started && /^$/ { next }
       started { exit }
       NF { last = $0 }
       END { print (text != "" ? text : last) }' <<<"$1"
}

configure_and_build() {  # $1: a source to plant in the engine, or ""
  local output
  if ! output=$(cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/ios-armv7.cmake" \
    -DOMBRIX2_WERROR=ON -DOMBRIX2_PHONE_EXTRA_SOURCE="$1" "${cmake_options[@]}" 2>&1 >/dev/null); then
    echo "device-check: the phone build cannot be configured: $(first_error "$output")" >&2
    exit 1
  fi
  [ -z "$output" ] || echo "$output" >&2
  if ! cmake --build "$build" -j "$jobs" >/dev/null; then
    echo "device-check: FAILED: the phone build does not compile" >&2
    exit 1
  fi
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
allowed=$scratch/allowed.txt
grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*\[' -e '^[[:space:]]*$' device/phone-symbols.txt |
  tr -d '[:blank:]' | sort -u >"$allowed"

# Prints one line per symbol a deliverable needs that the phone lacks; returns 1 if any.
check_symbols() {
  local status=0 list deliverable objects defined object symbol readable
  for list in "$build"/phone-objects/*.txt; do
    deliverable=$(basename "$list" .txt)
    mapfile -t objects <"$list"
    defined=$("$nm" --defined-only --extern-only "${objects[@]}" 2>/dev/null |
      awk 'NF >= 3 {print $3}' | sort -u)
    for object in "${objects[@]}"; do
      while read -r symbol; do
        [ -n "$symbol" ] || continue
        if ! grep -qxF -- "$symbol" <<<"$defined" && ! grep -qxF -- "$symbol" "$allowed"; then
          readable=$("$cxxfilt" -_ "$symbol")
          [ "$readable" = "$symbol" ] && readable="" || readable=" ($readable)"
          echo "device-check: $deliverable: ${object#"$root"/} needs $symbol$readable," \
            "which the phone does not supply"
          status=1
        fi
      done < <("$nm" -u "$object" | awk '{print $NF}')
    done
  done
  return $status
}

# armv7 Mach-O objects with the minimum system stamped.
# check_macho FILE KIND WHAT: FILE is armv7 Mach-O (KIND: a pattern for the header's file type,
# WHAT: how to name it) with iPhoneOS $minimum as its minimum; prints what is wrong.
check_macho() {
  local file=$1 kind=$2 what=$3 status=0 headers
  headers=$("$objdump" --macho --private-headers "$file")
  if ! grep -qE "^ *MH_MAGIC +ARM +V7 $kind" <<<"$headers"; then
    echo "device-check: ${file#"$root"/} is not an armv7 $what"
    status=1
  fi
  if ! grep -A3 'cmd LC_VERSION_MIN_IPHONEOS' <<<"$headers" | grep -qE "^ *version $minimum\$"; then
    echo "device-check: ${file#"$root"/} does not declare iPhoneOS $minimum as its minimum"
    status=1
  fi
  return $status
}

check_objects() {
  local status=0 list object
  for list in "$build"/phone-objects/*.txt; do
    while read -r object; do
      check_macho "$object" "" "Mach-O object" || status=1
    done <"$list"
  done
  return $status
}

# The linked images, where ld64 made them: kind, minimum and exports.
check_images() {
  local status=0 image kind exports symbol
  for image in "$build"/device/Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib \
    "$build"/device/Library/PreferenceBundles/Ombrix2Settings.bundle/Ombrix2Settings; do
    [ -f "$image" ] || continue
    case $image in
      *.dylib) kind=DYLIB exports=_Ombrix2Initialize ;;
      *) kind=BUNDLE exports= ;;
    esac
    check_macho "$image" ".* $kind " "MH_$kind" || status=1
    for symbol in $("$nm" -u "$image" | awk '{print $NF}'); do
      if ! grep -qxF -- "$symbol" "$allowed"; then
        echo "device-check: ${image#"$root"/} needs $symbol, which the phone does not supply"
        status=1
      fi
    done
    if [ "$("$nm" --defined-only --extern-only "$image" | awk '{print $3}' | xargs)" != "$exports" ]; then
      echo "device-check: ${image#"$root"/} must export ${exports:-nothing}"
      status=1
    fi
  done
  return $status
}

cmake_options=("$@")
echo "== phone build ($build) =="
configure_and_build ""
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
nm=$(cached OMBRIX2_LLVM_NM)
objdump=$(cached OMBRIX2_LLVM_OBJDUMP)
cxxfilt=$(cached OMBRIX2_LLVM_CXXFILT)
failed=0
check_symbols || failed=1
check_objects || failed=1
check_images || failed=1
count=$(cat "$build"/phone-objects/*.txt | sort -u | wc -l)
if [ $failed = 1 ]; then
  echo "device-check: FAILED"
  exit 1
fi
echo "device-check: $count objects, armv7 iPhoneOS $minimum, every symbol they need is on the phone"

# Setting a raised minimum back, on a copy of an object (nothing here links an image).
sample=$(head -n 1 "$build"/phone-objects/Ombrix2.dylib.txt)
copy=$scratch/copy.o
cp "$sample" "$copy"
python3 scripts/macho-minimum.py "$copy" 7.0 >/dev/null
said=$(python3 scripts/macho-minimum.py "$copy" "$minimum")
if ! grep -q "stamped iOS 7.0 as the minimum; set back to $minimum" <<<"$said" ||
  ! "$objdump" --macho --private-headers "$copy" | grep -A3 'cmd LC_VERSION_MIN_IPHONEOS' |
  grep -qE "^ *version $minimum\$" || ! cmp -s "$sample" "$copy"; then
  echo "device-check: FAILED: scripts/macho-minimum.py does not set a raised minimum back"
  exit 1
fi
echo "device-check: a minimum raised to 7.0 is set back to $minimum"

# The check itself: a planted std::to_string must be caught and named.
echo "== the check catches a planted std::to_string =="
planted="$build/planted.cpp"
printf '%s\n' '#include <string>' \
  'std::string plantedNumberText(int n) { return std::to_string(n); }' >"$planted"
configure_and_build "$planted"
output=$(check_symbols || true)
configure_and_build ""
rm -f "$planted"
echo "$output"
if ! grep -q "planted.cpp.o needs __ZNSt3__19to_stringEi (std::__1::to_string(int))" <<<"$output"; then
  echo "device-check: FAILED: the planted std::to_string went unnoticed"
  exit 1
fi
echo "device-check: passed"
