#!/usr/bin/env bash
# Makes sure the Debian packages of the given uses (see scripts/packages.txt) are installed.
# As root, the missing ones are installed with apt-get (after one update); otherwise the one
# command that installs them is printed and the script fails. A package tied to a compiler's
# version comes in the version of the compiler that the release's default package installs
# (or has installed), as apt says; an architecture that a package needs is added to dpkg.
# Usage: scripts/setup.sh USE...   (the uses of scripts/packages.txt)
set -euo pipefail
case "${1:-}" in -h | --help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
list="$(dirname "$0")/packages.txt"
entries=$(grep -v '^[[:space:]]*\(#\|$\)' "$list")
uses=$(awk '!seen[$1]++ {print $1}' <<<"$entries" | xargs)
[ $# -gt 0 ] || { echo "usage: $0 USE... (uses: $uses)" >&2; exit 2; }

wanted=()
for use in "$@"; do
  [[ " $uses " == *" $use "* ]] || { echo "setup: unknown use '$use' (uses: $uses)" >&2; exit 2; }
  while read -r group package _; do
    [ "$group" = "$use" ] && [[ " ${wanted[*]} " != *" $package "* ]] && wanted+=("$package")
  done <<<"$entries"
done

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
  exit 0
fi

root=0
[ "$(id -u)" = 0 ] && root=1
native=$(dpkg --print-architecture)
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock: wait for it instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
updated=0
update() {
  if [ $updated = 0 ]; then
    apt-get "${lock[@]}" update -qq
    updated=1
  fi
}

# compiler_version PACKAGE: sets version to the N of the versioned compiler that PACKAGE
# depends on (g++ on g++-14, g++-arm-linux-gnueabihf on g++-14-arm-linux-gnueabihf), installed
# or to install; to nothing when apt does not know PACKAGE.
compiler_version() {
  local package=$1 dependencies name
  version=
  dependencies=$(apt-cache depends "$package" 2>/dev/null) ||
    { [ $root = 1 ] && update && dependencies=$(apt-cache depends "$package" 2>/dev/null); } ||
    return 0
  for name in $(sed -n 's/^ *Depends: //p' <<<"$dependencies"); do
    if [[ $name =~ -([0-9]+)(-|$) ]] &&
      [ "${name/"${BASH_REMATCH[0]}"/${BASH_REMATCH[2]}}" = "$package" ]; then
      version=${BASH_REMATCH[1]}
      return 0
    fi
  done
}

# What {NAME} in packages.txt stands for, looked up once; empty when apt cannot tell yet.
declare -A values
placeholder() {
  [ -n "${values[$1]+set}" ] && return
  case $1 in
    gcc) compiler_version g++ ;;
    clang) compiler_version clang ;;
    armhf-gcc) compiler_version g++-arm-linux-gnueabihf ;;
    libc6) version=$(dpkg-query -W -f='${Version}' "libc6:$native" 2>/dev/null || true) ;;
    *) echo "setup: packages.txt names an unknown placeholder {$1}" >&2; exit 2 ;;
  esac
  values[$1]=$version
}

# installed NAME[:ARCH][=VERSION]: whether dpkg has it (it says one status per architecture).
installed() {
  local package=${1%%=*} version= arch=$native
  [[ $1 == *=* ]] && version=${1#*=}
  [[ $package == *:* ]] && arch=${package#*:}
  dpkg-query -W -f='${Architecture} ${db:Status-Status} ${Version}\n' "${package%%:*}" \
    2>/dev/null | awk -v arch="$arch" -v version="$version" '
      ($1 == arch || $1 == "all") && $2 == "installed" && (version == "" || $3 == version) { found = 1 }
      END { exit !found }'
}

# Sets missing (native ones first, then those of other architectures) and unknown (the
# entries whose version apt cannot tell yet).
find_missing() {
  local package name native_missing=() foreign_missing=()
  unknown=()
  for package in "${wanted[@]}"; do
    while [[ $package =~ \{([a-z0-9-]+)\} ]]; do
      name=${BASH_REMATCH[1]}
      placeholder "$name"
      if [ -z "${values[$name]}" ]; then
        unknown+=("$package")
        continue 2
      fi
      package=${package//"{$name}"/${values[$name]}}
    done
    installed "$package" && continue
    if [[ ${package%%=*} == *:* ]]; then foreign_missing+=("$package"); else native_missing+=("$package"); fi
  done
  missing=("${native_missing[@]}" "${foreign_missing[@]}")
  native_count=${#native_missing[@]}
}

find_missing
[ ${#missing[@]} -eq 0 ] && [ ${#unknown[@]} -eq 0 ] && exit 0

# The architectures the missing packages need that dpkg does not have yet.
architectures=()
for package in "${missing[@]}"; do
  package=${package%%=*}
  arch=${package#*:}
  [ "$arch" != "$package" ] && [ "$arch" != "$native" ] || continue
  dpkg --print-foreign-architectures | grep -qxF "$arch" ||
    [[ " ${architectures[*]} " == *" $arch "* ]] || architectures+=("$arch")
done

# Packages of another architecture share this machine's libc6 version; when the native
# packages may move libc6 on first (as root, after the update, they may), those follow in a
# second install.
later=()
now=("${missing[@]}")
if [ "$native_count" -gt 0 ] && [ "$native_count" -lt ${#missing[@]} ] && { [ $root = 1 ] ||
  [ "$(apt-cache policy "libc6:$native" | sed -n 's/^ *Candidate: //p')" != "${values[libc6]:-}" ]; }; then
  now=("${missing[@]:0:$native_count}")
  later=("${missing[@]:$native_count}")
fi

if [ $root = 0 ]; then
  echo "setup: missing Debian packages; install them with:" >&2
  for arch in "${architectures[@]}"; do echo "  sudo dpkg --add-architecture $arch" >&2; done
  if [ ${#architectures[@]} -gt 0 ] || [ ${#unknown[@]} -gt 0 ]; then echo "  sudo apt-get update" >&2; fi
  [ ${#now[@]} -eq 0 ] || echo "  sudo apt-get install -y ${now[*]}" >&2
  [ ${#later[@]} -eq 0 ] || echo "setup: then run this again for those of other architectures," \
    "which take this machine's libc6 version: ${later[*]%%=*}" >&2
  [ ${#unknown[@]} -eq 0 ] ||
    echo "setup: then run this again for those of the compiler's version: ${unknown[*]}" >&2
  exit 1
fi
if [ ${#unknown[@]} -gt 0 ]; then
  echo "setup: apt offers no version of the compiler for ${unknown[*]}" \
    "(is the release's main archive among its sources?)" >&2
  exit 1
fi

for arch in "${architectures[@]}"; do
  dpkg --add-architecture "$arch"
  updated=0
done
update
install() {
  local package
  for package in "$@"; do  # an exact version that apt no longer offers
    [[ $package == *=* ]] || continue
    if ! apt-cache madison "${package%%=*}" | awk -F' [|] ' -v v="${package#*=}" '$2 == v {f = 1} END {exit !f}'; then
      echo "setup: ${package%%=*} must be version ${package#*=}, as this machine's own, which apt" \
        "does not offer (upgrade this machine's packages first: apt-get upgrade)" >&2
      exit 1
    fi
  done
  echo "setup: installing $*" >&2
  apt-get "${lock[@]}" install -y -qq --no-install-recommends "$@" >/dev/null
}
install "${now[@]}"
if [ ${#later[@]} -gt 0 ]; then
  unset 'values[libc6]'
  find_missing
  install "${missing[@]}"
fi
