#!/usr/bin/env bash
# The phone's link toolchain: Apple's open-source linker ld64 (cctools-port, branch
# 927.0.2-ld64-450.3) and the pseudo-signing tool ldid, built from their public source archives
# into a cache folder outside every build tree, keyed by the archives' checksums (and the
# project's patches, and this machine's release), so that a second run only checks them.
# An installed ld64 (OMBRIX2_LD64, or ld64 / arm-apple-darwin*-ld on PATH) and an installed
# ldid (OMBRIX2_LDID, or ldid on PATH) are used instead of building that tool.
#
# Usage: scripts/toolchain.sh [--cache DIR] [--quiet] DIR | CCTOOLS_ARCHIVE LDID_ARCHIVE
#   DIR           a folder holding cctools-port-450.3.tar.gz and ldid-c50e84e.tar.gz
#   --cache DIR   where built tools are kept (default: $OMBRIX2_TOOLCHAIN_CACHE, else
#                 ${XDG_CACHE_HOME:-~/.cache}/ombrix2/toolchain)
# Prints, as its last two lines, "ld64 PATH" and "ldid PATH". Patches in device/toolchain/
# (one per source, named after it) are applied before building.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; }
fail() { echo "toolchain: $*" >&2; exit 1; }

cache=${OMBRIX2_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/ombrix2/toolchain}
quiet=0
archives=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --cache) [ $# -ge 2 ] || fail "--cache needs a folder"; cache=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    -*) usage >&2; exit 2 ;;
    *) archives+=("$1"); shift ;;
  esac
done
if [ ${#archives[@]} = 1 ]; then
  [ -d "${archives[0]}" ] || fail "no folder ${archives[0]} (it should hold the two source archives)"
  archives=("${archives[0]}/cctools-port-450.3.tar.gz" "${archives[0]}/ldid-c50e84e.tar.gz")
fi
say() { [ $quiet = 1 ] || echo "toolchain: $*" >&2; }

# answers NAME PATH: whether PATH runs and is that tool.
answers() {
  local said
  case $1 in
    ld64) said=$("$2" -v 2>&1) || true; grep -q 'PROJECT:ld64' <<<"$said" ;;
    ldid) said=$("$2" 2>&1) || true; grep -q 'Link Identity Editor' <<<"$said" ;;
  esac
}
# installed NAME CANDIDATE...: the first candidate on PATH (or a path) that answers.
installed() {
  local name=$1 candidate
  shift
  for candidate in "$@"; do
    candidate=$(command -v "$candidate" 2>/dev/null) || continue
    answers "$name" "$candidate" && { echo "$candidate"; return 0; }
  done
  return 1
}
ld64=$(installed ld64 ${OMBRIX2_LD64:-} $(compgen -c | grep -xE 'ld64|arm(v7)?-apple-darwin[0-9.]*-ld' | sort -u) || true)
ldid=$(installed ldid ${OMBRIX2_LDID:-} ldid || true)
if [ -n "$ld64" ] && [ -n "$ldid" ]; then
  say "using the installed $ld64 and $ldid"
  echo "ld64 $ld64"
  echo "ldid $ldid"
  exit 0
fi

[ ${#archives[@]} = 2 ] || { usage >&2; exit 2; }
for archive in "${archives[@]}"; do
  [ -f "$archive" ] || fail "no archive $archive"
done
cctools_archive=$(realpath "${archives[0]}")
ldid_archive=$(realpath "${archives[1]}")

# The public sources these are: the commits the project's patches were made for.
cctools_sha256=2ae54694e9e6da950eccbd122c08cf0737b243d38e3b0a9e18013ca073370fd8
ldid_sha256=23fa3e315f6d1c4bf6549193a3a71908816e0a671765774ad84078f650e8706e
check_sum() {  # ARCHIVE EXPECTED NAME
  local got
  got=$(sha256sum "$1" | cut -d' ' -f1)
  [ "$got" = "$2" ] || fail "$1 is not $3 (sha256 $got, expected $2)"
}
[ -n "$ld64" ] || check_sum "$cctools_archive" $cctools_sha256 "cctools-port 927.0.2-ld64-450.3"
[ -n "$ldid" ] || check_sum "$ldid_archive" $ldid_sha256 "ldid c50e84e"

"$source_dir/scripts/setup.sh" toolchain >&2 || fail "the Debian packages it needs are missing (see above)"
patches=$source_dir/device/toolchain
release=$(. /etc/os-release 2>/dev/null && echo "${ID:-linux}-${VERSION_ID:-unknown}")-$(uname -m)
key() {  # NAME ARCHIVE_SHA256: the cache key of one tool
  { echo "$1 $2 $release"; cat "$patches/$1"-*.patch 2>/dev/null || true; } | sha256sum | cut -c1-16
}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9  # one build of each at a time

# build NAME: builds the tool into $cache/NAME-KEY unless it is there; sets built to its path.
build() {
  local name=$1 sum archive dir work log status
  case $name in
    ld64) sum=$cctools_sha256 archive=$cctools_archive ;;
    ldid) sum=$ldid_sha256 archive=$ldid_archive ;;
  esac
  dir=$cache/$name-$(key "$name" "$sum")
  built=$dir/bin/$name
  if [ -x "$built" ] && answers $name "$built"; then
    say "$name from the cache: $built"
    return 0
  fi
  rm -rf "$dir"
  work=$(mktemp -d "$cache/.$name.XXXXXX")
  log=$work/build.log
  say "building $name from $(basename "$archive") (log: $log)"
  local start=$SECONDS
  tar -xzf "$archive" -C "$work" 2>"$log" || fail "cannot unpack $archive (damaged?): $(tail -n1 "$log")"
  local top
  top=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [ -n "$top" ] || fail "$archive holds no source folder"
  for patch in "$patches/$name"-*.patch; do
    [ -f "$patch" ] || continue
    patch -d "$top" -p1 --forward --quiet <"$patch" >>"$log" 2>&1 ||
      fail "the patch $(basename "$patch") does not apply to $(basename "$archive")"
  done
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  set +e
  case $name in
    ld64)
      (cd "$top/cctools" && CC=clang CXX=clang++ ./configure --target=arm-apple-darwin11 \
        --disable-lto-support --disable-xar-support --disable-tapi-support &&
        make -C libstuff -j "$jobs" && make -C ld64 -j "$jobs") >>"$log" 2>&1
      status=$?
      mkdir -p "$work/bin" && cp "$top/cctools/ld64/src/ld/ld" "$work/bin/ld64" 2>/dev/null
      ;;
    ldid)
      (cd "$top" && make CC=clang CXX=clang++ -j "$jobs") >>"$log" 2>&1
      status=$?
      mkdir -p "$work/bin" && cp "$top/ldid" "$work/bin/ldid" 2>/dev/null
      ;;
  esac
  set -e
  if [ $status != 0 ] || [ ! -x "$work/bin/$name" ]; then
    fail "building $name failed: $(grep -m1 -E ': (fatal )?error:|^configure: error' "$log" ||
      tail -n1 "$log") (log: $log)"
  fi
  cp "$log" "$work/bin/.build.log"
  rm -rf "$top" "$log"
  mv "$work" "$dir"
  say "$name built in $((SECONDS - start)) s on $jobs cores: $built"
}

if [ -z "$ld64" ]; then build ld64; ld64=$built; fi
if [ -z "$ldid" ]; then build ldid; ldid=$built; fi
echo "ld64 $ld64"
echo "ldid $ldid"
