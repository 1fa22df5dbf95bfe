#!/usr/bin/env bash
# Tries the project as a newcomer would: on a brand-new minbase Debian root of the release given
# (bookworm, trixie, ...; by default this machine's own), made with debootstrap from the apt
# source this machine is configured with and holding only git, it runs the README's two commands
# and CI, each in a fresh clone of the committed HEAD:
#   1. scripts/demo.sh, then scripts/test.sh, then .ci/run (as CI runs it: CI=true, no input);
#   2. on another new root: scripts/demo.sh as an ordinary user (must fail, naming the one
#      apt-get line), then scripts/test.sh, then scripts/demo.sh as root, then the README's
#      phone package command twice (the same bytes both times).
# Each root gets the phone toolchain's source archives beside its clones (src/shared/toolchain,
# where CI looks), copied from ../shared/toolchain beside this project (or
# $OMBRIX2_TOOLCHAIN_SOURCES).
# Prints each step's result and time. Mounts are undone and the roots removed whatever happens
# (KEEP=1 keeps the roots). Needs root. Usage: scripts/fresh-machine.sh [RELEASE [WORK_DIR]]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in -h | --help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
[ "$(id -u)" = 0 ] || { echo "fresh-machine: must run as root (debootstrap, mount, chroot)" >&2; exit 2; }
"$source_dir/scripts/setup.sh" fresh

. /etc/os-release
codename=${VERSION_CODENAME:?this system names no release codename in /etc/os-release}
release=${1:-$codename}
[[ $release =~ ^[a-z]+$ ]] || { echo "fresh-machine: '$release' is not a release name (bookworm, trixie, ...)" >&2; exit 2; }

# The mirror this machine already uses for its release (deb822 sources, then one-line ones).
mirror=$(
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$codename" '
      /^[[:space:]]*$/ { if (uris != "" && found) { print uris; exit } uris = ""; found = 0; next }
      tolower($1) == "uris:" { uris = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == want) found = 1 }
      END { if (uris != "" && found) print uris }' "$f"
  done | head -n 1
)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v want="$codename" '$1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /\]$/ && $2 ~ /^\[/) i++; if ($(i + 1) == want) { print $i; exit } }')
fi
[ -n "$mirror" ] || { echo "fresh-machine: no apt source for $codename on this machine" >&2; exit 2; }

toolchain=${OMBRIX2_TOOLCHAIN_SOURCES:-$source_dir/../shared/toolchain}
[ -f "$toolchain/cctools-port-450.3.tar.gz" ] && [ -f "$toolchain/ldid-c50e84e.tar.gz" ] ||
  { echo "fresh-machine: no toolchain sources in $toolchain (set OMBRIX2_TOOLCHAIN_SOURCES)" >&2; exit 2; }

work=${2:-$(mktemp -d /var/tmp/ombrix2-fresh.XXXXXX)}
mkdir -p "$work"
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}" 2>/dev/null || true; done
  if [ "${KEEP:-0}" != 1 ]; then rm -rf "$work"; else echo "fresh-machine: kept $work"; fi
}
trap cleanup EXIT

results=()
# step NAME COMMAND...: runs and times one step, records its result.
step() {
  local name=$1 start status
  shift
  echo
  echo "=== $name ==="
  start=$(date +%s)
  set +e
  "$@"
  status=$?
  set -e
  results+=("$(printf '%-52s %-6s %5ss' "$name" "$([ $status = 0 ] && echo pass || echo FAIL)" $(($(date +%s) - start)))")
  return 0
}

mount_root() {
  local root=$1
  mount -t proc proc "$root/proc" && mounts+=("$root/proc")
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounts+=("$root/dev")
  mount -t sysfs sysfs "$root/sys" && mounts+=("$root/sys")
}

make_base() {
  debootstrap --variant=minbase "$release" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; return 1; }
  # The same apt sources as this machine (release, updates, security) with the release's suites
  # in place of this machine's, and its resolver.
  rm -f "$work/base/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E -e "/^[[:space:]]*[Ss]uites:/ s/([[:space:]])$codename(-[a-z]+)?\b/\1$release\2/g" \
      -e "/^[[:space:]]*deb(-src)?[[:space:]]/ s/([[:space:]])$codename(-[a-z]+)?([[:space:]])/\1$release\2\3/" \
      "$f" >"$work/base$f"
  done
  cp /etc/resolv.conf "$work/base/etc/resolv.conf"
  chroot "$work/base" apt-get -qq update &&
    chroot "$work/base" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends git >/dev/null
}

new_root() {
  local root=$work/$1
  cp -a "$work/base" "$root"
  git clone -q --no-hardlinks "$source_dir" "$root/src/ombrix2"
  git clone -q --no-hardlinks "$source_dir" "$root/src/ci"
  mkdir -p "$root/src/shared/toolchain"
  cp "$toolchain"/cctools-port-450.3.tar.gz "$toolchain"/ldid-c50e84e.tar.gz "$root/src/shared/toolchain/"
  chmod -R a+rwX "$root/src"
  mount_root "$root"
}

in_root() {
  local root=$work/$1 dir=$2
  shift 2
  chroot "$root" /bin/bash -c "cd /src/$dir && $*" </dev/null
}

# An ordinary user without the packages gets one exact install line and a failure.
demo_as_user_fails() {
  local out
  if out=$(chroot --userspec=nobody:nogroup "$work/b" /bin/bash -c \
    "cd /src/ombrix2 && HOME=/tmp scripts/demo.sh" 2>&1 </dev/null); then
    echo "$out"
    echo "demo.sh as a user without the packages did not fail"
    return 1
  fi
  echo "$out"
  grep -q '^  sudo apt-get install -y ' <<<"$out"
}

# The README's phone package command, from nothing, twice: the same .deb both times.
phone_package_twice() {
  local command="scripts/package.sh --phone --toolchain ../shared/toolchain" first second
  first=$(in_root b ombrix2 "$command | tail -n 1 | xargs sha256sum") || return 1
  second=$(in_root b ombrix2 "rm -rf build-package-phone && $command | tail -n 1 | xargs sha256sum") ||
    return 1
  echo "$first"
  echo "$second"
  [ "$first" = "$second" ]
}

step "debootstrap $release (minbase) + git" make_base
if [ -d "$work/base/usr/bin" ] && [ -x "$work/base/usr/bin/git" ]; then
  new_root a
  step "a: scripts/demo.sh" in_root a ombrix2 scripts/demo.sh
  step "a: scripts/test.sh" in_root a ombrix2 scripts/test.sh
  step "a: .ci/run (CI=true, fresh clone)" in_root a ci CI=true bash .ci/run
  umount -R -l "$work/a/proc" "$work/a/dev" "$work/a/sys" 2>/dev/null || true
  rm -rf "$work/a"
  new_root b
  step "b: scripts/demo.sh as a user, nothing installed" demo_as_user_fails
  step "b: scripts/test.sh" in_root b ombrix2 scripts/test.sh
  step "b: scripts/demo.sh" in_root b ombrix2 scripts/demo.sh
  step "b: scripts/package.sh --phone, twice: the same bytes" phone_package_twice
fi

echo
tried=$(. "$work/base/etc/os-release" 2>/dev/null && echo "$PRETTY_NAME" || echo "$release")
echo "=== fresh machine: $tried, from $mirror ==="
printf '%s\n' "${results[@]}"
! printf '%s\n' "${results[@]}" | grep -q ' FAIL '
