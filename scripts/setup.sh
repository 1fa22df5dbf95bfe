#!/usr/bin/env bash
# Makes sure the Debian packages of the given uses (see scripts/packages.txt) are installed.
# As root, the missing ones are installed with apt-get (after one update); otherwise the one
# command that installs them is printed and the script fails.
# Usage: scripts/setup.sh USE...   (build, test, ci)
set -euo pipefail
list="$(dirname "$0")/packages.txt"
[ $# -gt 0 ] || { echo "usage: $0 USE... (uses: build test ci fresh)" >&2; exit 2; }

wanted=()
for use in "$@"; do
  case "$use" in
    build | test | ci | fresh) ;;
    *) echo "setup: unknown use '$use' (uses: build test ci fresh)" >&2; exit 2 ;;
  esac
  while read -r group package _; do
    [ "$group" = "$use" ] && wanted+=("$package")
  done < <(grep -v '^[[:space:]]*\(#\|$\)' "$list")
done

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "setup: missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock: wait for it instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq
apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
