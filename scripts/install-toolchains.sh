#!/bin/sh
# Installs the compilers and interpreters that the converter's toolchain tests run the generated
# programs with. Each package is installed on its own, so one that cannot be had here does not
# keep the others out; the tests skip a toolchain that is missing.
packages="gcc fp-compiler gm2 sbcl yabasic python3-pcbasic dosbox"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing missing toolchains:$missing"
$sudo apt-get update -qq || true
for p in $missing; do
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p" \
    || echo "install-toolchains: $p could not be installed; its tests will be skipped" >&2
done
exit 0
