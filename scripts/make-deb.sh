#!/bin/sh
# Builds the Debian package from this source tree with debian/ and debhelper, in a copy of the
# tree under OUTPUT/deb (dpkg-buildpackage writes into debian/ and next to the tree), puts
# zankit_<version>_<arch>.deb into OUTPUT, and runs lintian on it: an error fails the build.
# JOBS, when given, is how many jobs the build runs, unless DEB_BUILD_OPTIONS already says.
# Usage: scripts/make-deb.sh OUTPUT [JOBS]
set -eu
jobs=${2:-}
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) [ -z "$jobs" ] || export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs" ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
output=$(mkdir -p "$1" && cd "$1" && pwd)
stage="$output/deb"
tree="$stage/zankit"

rm -rf "$stage"
mkdir -p "$tree"
# The files of the tree as the developer has them, build directories and other ignored files left
# out; without git, everything but the build directories.
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$tree"
else
  (cd "$source_dir" && tar --exclude='./build' --exclude='./build-*' -cf - .) | tar -xf - -C "$tree"
fi

(cd "$tree" && dpkg-buildpackage -b -us -uc) >"$stage/build.log" 2>&1 ||
  { tail -40 "$stage/build.log"; echo "make-deb: dpkg-buildpackage failed; the whole log is $stage/build.log" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
package="zankit_${version}_${arch}.deb"
mv "$stage/$package" "$output/$package"
echo "$output/$package"
lintian --fail-on error "$output/$package"
