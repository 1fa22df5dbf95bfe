#!/usr/bin/env bash
# Makes the phone's Debian package from a build: the install of BUILD_DIR (the whole phone tree,
# nothing under var/) with the control file and the maintainer scripts of package/. A build for
# the phone gives the iphoneos-arm package with the linked, signed images; a host build gives a
# package of this machine's architecture with host binaries, so that its layout can be unpacked
# and tried here. The package is written under a temporary name and renamed when whole; its
# path is the last line printed. The same sources give the same bytes.
#
# Usage: scripts/package.sh [--phone] [--toolchain DIR] [--no-build] [--out DIR] [BUILD_DIR]
#   --phone          the iphoneos-arm package: builds the toolchain (scripts/toolchain.sh),
#                    then links and signs both images for the phone
#   --toolchain DIR  the folder holding the toolchain's two source archives (implies --phone;
#                    without it an installed ld64 and ldid are needed)
#   BUILD_DIR        default: $BUILD_DIR, else build-package (build-package-phone with --phone),
#                    configured (again) as a Release build without sanitizers or tests, then built
#   --no-build       package what BUILD_DIR holds as it is, without configuring or building it
#   --out DIR        where the .deb goes (default: BUILD_DIR/packages)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; }
fail() { echo "package: $*" >&2; exit 1; }
build=${BUILD_DIR:-}
out=""
do_build=1
phone=0
toolchain=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --no-build) do_build=0; shift ;;
    --phone) phone=1; shift ;;
    --toolchain) [ $# -ge 2 ] || fail "--toolchain needs a folder"; toolchain=$2; phone=1; shift 2 ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift 2 ;;
    -*) usage >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
[ -n "$build" ] || { [ $phone = 1 ] && build=build-package-phone || build=build-package; }
case "$build" in /*) ;; *) build="$source_dir/$build" ;; esac
out=${out:-$build/packages}

if [ "$do_build" = 1 ]; then
  options=()
  if [ $phone = 1 ]; then
    "$source_dir/scripts/setup.sh" build phone toolchain
    tools=$("$source_dir/scripts/toolchain.sh" ${toolchain:+"$toolchain"}) || exit 1
    options=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/ios-armv7.cmake"
      -DOMBRIX2_LD64="$(sed -n 's/^ld64 //p' <<<"$tools")"
      -DOMBRIX2_LDID="$(sed -n 's/^ldid //p' <<<"$tools")")
  else
    "$source_dir/scripts/setup.sh" build
  fi
  if ! log=$(cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX2_WERROR=ON \
    -DOMBRIX2_SANITIZE=OFF -DOMBRIX2_TESTS=OFF "${options[@]}" 2>&1); then
    fail "cannot configure $build: $(grep -m1 -A1 'CMake Error' <<<"$log" | tail -n1 | sed 's/^ *//')"
  fi
  if ! log=$(cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" 2>&1); then
    # A symbol the phone's list does not have stops the link: name it.
    missing=$(grep -m1 -A1 '^Undefined symbols' <<<"$log" | sed -n '2s/^ *"\(.*\)", referenced from:$/\1/p')
    [ -z "$missing" ] || fail "cannot link for the phone: $missing is not in device/phone-symbols.txt"
    fail "cannot build $build: $(grep -m1 -E ': (fatal )?error:|Error' <<<"$log" || tail -n1 <<<"$log")"
  fi
fi
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a build folder"
command -v dpkg-deb >/dev/null || fail "dpkg-deb not found (Debian's dpkg)"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cached CMAKE_PROJECT_VERSION)
architecture=$(cached OMBRIX2_PACKAGE_ARCHITECTURE)
firmware=$(cached OMBRIX2_PACKAGE_FIRMWARE)
[ -n "$version" ] && [ -n "$architecture" ] && [ -n "$firmware" ] ||
  fail "$build has no version, architecture or firmware (configure it again)"
if [ $phone = 1 ] && [ "$architecture" != iphoneos-arm ]; then
  fail "$build is not a build for the phone"
fi

mkdir -p "$out"
stage=$(mktemp -d "$out/.root.XXXXXX")
trap 'rm -rf "$stage" "$stage.log" "$stage.deb"' EXIT
# The phone's images are signed: nothing may strip them after that.
strip=--strip
[ "$architecture" = iphoneos-arm ] && strip=""
if ! cmake --install "$build" --prefix "$stage" $strip >/dev/null 2>"$stage.log"; then
  echo "package: cannot install $build: $(grep -m1 -i error "$stage.log" || head -n1 "$stage.log")" >&2
  [ "$architecture" = iphoneos-arm ] &&
    echo "package: a phone build links its two images only with ld64 (scripts/toolchain.sh builds it)" >&2
  exit 1
fi
for code in engine:Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib \
            bundle:Library/PreferenceBundles/Ombrix2Settings.bundle/Ombrix2Settings; do
  deliverable=${code%%:*} code=${code#*:}
  [ -f "$stage/$code" ] || fail "the install of $build has no $code (a phone build links only with ld64)"
  if [ "$architecture" = iphoneos-arm ]; then
    cmp -s "$stage/$code" "$build/device/$code" || fail "the install changed the signed $code"
    # Only images the phone can load go into its package (scripts/device-check.sh shows how
    # each fault is caught).
    if ! said=$(python3 "$source_dir/scripts/macho-check.py" --symbols "$source_dir/device/phone-symbols.txt" \
      --minimum "$firmware" --deliverable "$deliverable" --no-path "$source_dir" --no-path "$build" \
      "$stage/$code"); then
      fail "$code: $(head -n 1 <<<"$said" | sed 's/^[^:]*: //') (scripts/macho-check.py)"
    fi
  fi
done
stray=$(cd "$stage" && find . -mindepth 1 -maxdepth 1 ! -name Library)
[ -z "$stray" ] || fail "the install holds more than Library/: $stray"
find "$stage" -type d -exec chmod 0755 {} +

# Installed-Size in KiB as dpkg counts it: each file rounded up, one for each folder.
size=$(find "$stage" -mindepth 1 \( -type f -printf '%s\n' -o -type d -printf '1024\n' \) |
  awk '{ total += int(($1 + 1023) / 1024) } END { print total }')
mkdir "$stage/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" \
    -e "s/@INSTALLED_SIZE@/$size/" -e "s/@FIRMWARE@/$firmware/" \
    "$source_dir/package/control.in" >"$stage/DEBIAN/control"
chmod 0644 "$stage/DEBIAN/control"
for script in postinst postrm; do
  install -m 0755 "$source_dir/package/restart-springboard" "$stage/DEBIAN/$script"
done

# The same bytes for the same sources: every member's time is the last commit's (else a fixed
# one), and dpkg-deb orders the members by name.
epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 1700000000)
find "$stage" -exec touch -h -d "@$epoch" {} +
deb="$out/com.ombrix.ombrix2_${version}_${architecture}.deb"
# gzip members: the phone's old dpkg reads no xz.
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zgzip --build "$stage" "$stage.deb" >/dev/null
mv -f "$stage.deb" "$deb"
echo "$deb"
