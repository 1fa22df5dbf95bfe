#!/usr/bin/env bash
# The phone check: builds every source of the two deliverables for armv7 iPhoneOS with
# cmake/ios-armv7.cmake, links and signs both images with the toolchain of
# scripts/toolchain.sh, then
#  - lists every symbol the objects that go into each deliverable still need from outside
#    (llvm-nm -u, less what those objects define) and fails on any that device/phone-symbols.txt
#    does not list, naming the symbol and the object that needs it;
#  - checks that every object is armv7 Mach-O with the declared minimum iPhoneOS;
#  - checks each linked image by reading it (scripts/macho-check.py): file type, install name,
#    minimum, loaded libraries, every bind against the list's sections, exports, no text
#    relocations, the SHA-1 page hashes of its signature, no build path;
#  - checks that the package made from this build holds these very images;
#  - shows that scripts/macho-minimum.py sets a raised minimum back, on a copy of an object;
#  - then shows that each check catches a planted fault: a std::to_string (libc++'s compiled
#    library, absent on the phone), a symbol bound to the wrong library, an extra export, a
#    stripped signature and a byte changed after signing.
# Usage: scripts/device-check.sh [--toolchain DIR] [extra cmake options...]
#   --toolchain DIR  the toolchain's source archives (scripts/toolchain.sh); default: an
#                    installed ld64 and ldid, else ../shared/toolchain beside the project when
#                    it is there; without any, only the objects are checked
#   BUILD_DIR overrides build-phone.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in -h | --help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
toolchain=""
if [ "${1:-}" = --toolchain ]; then
  [ $# -ge 2 ] || { echo "device-check: --toolchain needs a folder" >&2; exit 2; }
  toolchain=$2
  shift 2
elif [ -f ../shared/toolchain/cctools-port-450.3.tar.gz ]; then
  toolchain=../shared/toolchain
fi
scripts/setup.sh build phone
root=$(pwd)
build=${BUILD_DIR:-build-phone}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${JOBS:-8}
minimum=$(sed -n "s/^set(OMBRIX2_PHONE_MINIMUM \(.*\))$/\1/p" cmake/phone-minimum.cmake)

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

# The linked images: what scripts/macho-check.py reads in them.
engine_image=device/Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib
bundle_image=device/Library/PreferenceBundles/Ombrix2Settings.bundle/Ombrix2Settings
check_image() {  # FILE: the engine's or the bundle's checks
  local deliverable=bundle
  [[ $1 == *.dylib ]] && deliverable=engine
  python3 scripts/macho-check.py --symbols device/phone-symbols.txt --minimum "$minimum" \
    --deliverable $deliverable --no-path "$root" --no-path "$build" "$1"
}
check_images() {
  local status=0 image
  for image in "$engine_image" "$bundle_image"; do
    check_image "$build/$image" || status=1
  done
  return $status
}

cmake_options=("$@")
if tools=$(scripts/toolchain.sh --quiet ${toolchain:+"$toolchain"} 2>"$scratch/toolchain.log"); then
  cmake_options+=(-DOMBRIX2_LD64="$(sed -n 's/^ld64 //p' <<<"$tools")"
    -DOMBRIX2_LDID="$(sed -n 's/^ldid //p' <<<"$tools")")
elif [ -n "$toolchain" ]; then
  cat "$scratch/toolchain.log" >&2
  echo "device-check: FAILED: no toolchain to link the images with" >&2
  exit 1
else
  echo "device-check: no ld64 and ldid installed and no --toolchain: the images are not linked"
fi
echo "== phone build ($build) =="
configure_and_build ""
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
nm=$(cached OMBRIX2_LLVM_NM)
objdump=$(cached OMBRIX2_LLVM_OBJDUMP)
cxxfilt=$(cached OMBRIX2_LLVM_CXXFILT)
failed=0
check_symbols || failed=1
check_objects || failed=1
linked=0
[ -n "$(cached OMBRIX2_LD64)" ] && [ -n "$(cached OMBRIX2_LDID)" ] && linked=1
[ $linked = 0 ] || check_images || failed=1
count=$(cat "$build"/phone-objects/*.txt | sort -u | wc -l)
if [ $failed = 1 ]; then
  echo "device-check: FAILED"
  exit 1
fi
echo "device-check: $count objects, armv7 iPhoneOS $minimum, every symbol they need is on the phone"
if [ $linked = 1 ]; then
  echo "device-check: both images linked and signed as the phone needs them:" \
    "$(stat -c %s "$build/$engine_image") and $(stat -c %s "$build/$bundle_image") bytes"
  # The package made from this build holds these very images.
  deb=$(scripts/package.sh --no-build --out "$scratch/package" "$build" | tail -n 1)
  dpkg-deb -x "$deb" "$scratch/unpacked"
  for image in "$engine_image" "$bundle_image"; do
    if ! cmp -s "$build/$image" "$scratch/unpacked/${image#device/}"; then
      echo "device-check: FAILED: $(basename "$deb") does not hold the checked ${image#device/}"
      exit 1
    fi
  done
  echo "device-check: $(basename "$deb") holds these very images"
fi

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
[ $linked = 1 ] || { echo "device-check: passed (objects only)"; exit 0; }

# Faults planted in the linked engine, each of which the image check must name.
ld64=$(cached OMBRIX2_LD64)
ldid=$(cached OMBRIX2_LDID)
clang=$(cached OMBRIX2_CLANG)
# relink OUT STUBS [OPTIONS...]: links the engine again as the build does, against the stub
# libraries in STUBS, with OPTIONS added, and signs it.
relink() {
  local out=$1 stubs=$2 command
  shift 2
  command=$(<"$build/engine/CMakeFiles/ombrix2_engine.dir/link.txt")
  command=${command//"$build/phone-stubs/"/"$stubs/"}
  command=${command//"-o ../$engine_image"/"-o $out"}
  (cd "$build/engine" && eval "$command" '"$@"') && "$ldid" -Hsha1 -S "$out"
}
# expect_caught WHAT FILE TEXT: the check of FILE fails and says TEXT.
expect_caught() {
  local output
  if output=$(check_image "$2"); then
    echo "device-check: FAILED: $1 went unnoticed"
    exit 1
  fi
  echo "$output"
  grep -qF -- "$3" <<<"$output" || { echo "device-check: FAILED: $1 was not named"; exit 1; }
}

echo "== the check catches a symbol bound to the wrong library =="
# Stubs in which libobjc, not libSystem, defines memcpy.
mkdir "$scratch/stubs"
cp "$build"/phone-stubs/*.dylib "$scratch/stubs/"
awk '/^\t\.globl _memcpy$/ { skip = 4 } skip { skip--; next } { print }' \
  "$build/phone-stubs/libSystem.s" >"$scratch/stubs/libSystem.s"
printf '\t.section __TEXT,__text,regular,pure_instructions\n\t.globl _memcpy\n\t.p2align 2\n_memcpy:\n\tbx lr\n' |
  cat "$build/phone-stubs/libobjc.s" - >"$scratch/stubs/libobjc.s"
for name in libSystem libobjc; do
  install_name=$(grep -m1 -o "/usr/lib/$name[^]]*" device/phone-symbols.txt)
  "$clang" -target "armv7-apple-ios$minimum" -c "$scratch/stubs/$name.s" -o "$scratch/stubs/$name.o"
  "$ld64" -dylib -arch armv7 -ios_version_min "$minimum" -Z -install_name "$install_name" \
    -compatibility_version 1.0 -current_version 1.0 -o "$scratch/stubs/$name.dylib" \
    "$scratch/stubs/$name.o"
done
mkdir "$scratch/wrong"
relink "$scratch/wrong/Ombrix2.dylib" "$scratch/stubs"
expect_caught "memcpy bound to libobjc" "$scratch/wrong/Ombrix2.dylib" \
  "binds _memcpy to /usr/lib/libobjc.A.dylib (lazy bind), but the list has it under [/usr/lib/libSystem.B.dylib]"

echo "== the check catches an extra export =="
mkdir -p "$scratch/export"
printf '%s\n' '__attribute__((visibility("default"))) int ombrix2Planted(void) { return 1; }' \
  >"$scratch/export/planted.c"
"$clang" -target "armv7-apple-ios$minimum" -c "$scratch/export/planted.c" -o "$scratch/export/planted.o"
relink "$scratch/export/Ombrix2.dylib" "$build/phone-stubs" "$scratch/export/planted.o" \
  -Wl,-exported_symbol,_ombrix2Planted
expect_caught "an extra export" "$scratch/export/Ombrix2.dylib" \
  "exports _ombrix2Planted, which it must not"

echo "== the check catches a stripped signature and a change after signing =="
cp "$build/$engine_image" "$scratch/unsigned.dylib"
"$ldid" -r "$scratch/unsigned.dylib"
expect_caught "a stripped signature" "$scratch/unsigned.dylib" "has no code signature"
cp "$build/$engine_image" "$scratch/changed.dylib"
# One byte of the code's first page (past the load commands) changed, as a strip would.
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(0xF00); b = f.read(1); f.seek(0xF00); f.write(bytes([b[0] ^ 0xFF]))' \
  "$scratch/changed.dylib"
expect_caught "a change after signing" "$scratch/changed.dylib" \
  "page 0 of its code does not match its SHA-1 hash in the signature"
echo "device-check: passed"
