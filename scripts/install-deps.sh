#!/bin/sh
# Installs the Debian packages that are missing of the named sets (through sudo when not root):
#   build  what building zankit and cymbrel needs (the default)
#   test   what the tests and the benchmarks add to it
#   fuzz   what the fuzz targets add to it (clang and its libFuzzer)
#   deb    what building and checking the Debian package adds to it (debhelper, lintian)
# The converter's toolchains are scripts/install-toolchains.sh's.
# Usage: scripts/install-deps.sh [build] [test] [fuzz] [deb]
set -e
[ $# -gt 0 ] || set -- build
packages=""
for set in "$@"; do
  case "$set" in
    build) packages="$packages cmake g++ make pkg-config libvterm-dev" ;;
    test) packages="$packages libgtest-dev libgmock-dev libbenchmark-dev attr groff-base man-db" ;;
    fuzz) packages="$packages clang libclang-rt-14-dev" ;;
    deb) packages="$packages build-essential dpkg-dev debhelper lintian" ;;
    *) echo "install-deps: unknown set '$set' (build, test, fuzz, deb)" >&2; exit 2 ;;
  esac
done
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
