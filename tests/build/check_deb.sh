#!/bin/sh
# `make deb`'s script builds zankit_<version>_<arch>.deb: lintian finds no error and no warning but
# the ones the README lists, the package holds exactly the stripped programs, their manual pages as
# in man/, the copyright, the changelog and the README, its Depends are the libraries the programs
# link, and the unpacked programs run. As root in CI, where nothing of the package is installed
# yet, it is installed with dpkg, found by man, run and removed without a trace.
# Arguments: the source tree, the build's zankit (the reference for a conversion) and how many
# jobs to build with. Exit 77 (skipped) where Debian's packaging tools are not installed.
set -u
source_dir=$1
reference_zankit=$2
jobs=${3:-2}
for tool in dpkg-buildpackage dpkg-parsechangelog dh lintian readelf; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d) || exit 1
installed_here=no
cleanup() {
  [ "$installed_here" = no ] || dpkg -r zankit >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped by a signal, the test still removes the package it installed.
trap 'exit 1' HUP INT TERM
fail() { echo "$*"; exit 1; }

sh "$source_dir/scripts/make-deb.sh" "$work/out" "$jobs" >"$work/make-deb.log" 2>&1 ||
  { cat "$work/make-deb.log"; fail "make-deb failed"; }
# The package's version, as make-deb takes it: the one debian/changelog gives.
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version) ||
  fail "no version in debian/changelog"
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$work/out/zankit_${version}_$arch.deb"
[ -f "$deb" ] || fail "no $deb; built: $(ls "$work/out")"

# The warnings that cannot be fixed here are the ones the README lists, each with its reason, after
# "lintian reports": any other warning, and any error, fails.
allowed_warnings=$(awk '/^lintian reports/ { on = 1; next } on && /^#/ { exit }
  on && match($0, /^- `[a-z0-9.+-]+`:/) { print substr($0, 4, RLENGTH - 5) }' "$source_dir/README.md")
unexpected=$(lintian "$deb" 2>/dev/null | awk -v allowed="$allowed_warnings" '
  BEGIN { n = split(allowed, list, "\n"); for (i = 1; i <= n; i++) ok[list[i]] = 1 }
  /^[EW]: / && !($1 == "W:" && $3 in ok)')
[ -z "$unexpected" ] || fail "lintian, beyond the README's warnings:
$unexpected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version)" = "zankit $version" ] || fail "package: $(field Package) $(field Version)"
depends=$(field Depends)
for library in libc6 libgcc-s1 libstdc++6 libvterm0; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//' | awk -v l="$library (>= " 'index($0, l) == 1 { found = 1 }
    END { exit !found }' || fail "Depends lacks $library with its version: $depends"
done
echo "$(field Recommends)" | grep -qw cups-client || fail "cups-client is not recommended: $(field Recommends)"
for suggested in gcc fp-compiler gm2 sbcl yabasic python3-pcbasic dosbox; do
  # Whole names only: grep -w would take gcc-12 for gcc.
  echo "$(field Suggests)" | tr ',|' '\n\n' | awk '{print $1}' | grep -qx -- "$suggested" ||
    fail "$suggested is not suggested: $(field Suggests)"
done

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $2 " " $6 }' | sort -k2)
expected="root/root ./usr/bin/cymbrel
root/root ./usr/bin/zankit
root/root ./usr/share/doc/zankit/README.md.gz
root/root ./usr/share/doc/zankit/changelog.Debian.gz
root/root ./usr/share/doc/zankit/copyright
root/root ./usr/share/man/man1/cymbrel.1.gz
root/root ./usr/share/man/man1/zankit.1.gz"
[ "$contents" = "$expected" ] || fail "the package holds:
$contents"
head -1 "$work/out/deb/zankit/debian/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"

root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
for page in zankit cymbrel; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/man/$page.1" ||
    fail "the package's $page.1 is not man/$page.1"
done
for program in zankit cymbrel; do
  readelf -S "$root/usr/bin/$program" | grep -Eq '\.symtab|\.debug_' && fail "$program is not stripped"
done
[ "$("$root/usr/bin/zankit" --version)" = "zankit (ZANDORA-KIT) 1.2" ] ||
  fail "zankit --version: $("$root/usr/bin/zankit" --version 2>&1)"
[ "$("$root/usr/bin/cymbrel" --version)" = "cymbrel (Screen Manipulator) 1.1" ] ||
  fail "cymbrel --version: $("$root/usr/bin/cymbrel" --version 2>&1)"
printf 'Hello, "world"\r\n\tsecond line' >"$work/hello.txt"
"$root/usr/bin/zankit" convert c "$work/hello.txt" "$work/packaged.c" || fail "the packaged zankit convert failed"
"$reference_zankit" convert c "$work/hello.txt" "$work/built.c" || fail "the build's zankit convert failed"
cmp -s "$work/packaged.c" "$work/built.c" || fail "the packaged zankit converts differently:
$(cat "$work/packaged.c")"
grep -q 'printf("Hello, "world"\\n");' "$work/packaged.c" || fail "not converted: $(cat "$work/packaged.c")"

# Installing it for real: only as root in CI, and only where no file of the package is there yet,
# so that nothing installed by other means (apt, make install PREFIX=/usr) is overwritten.
if [ "$(id -u)" -ne 0 ] || [ "${CI:-}" != true ]; then
  echo "not root in CI: the package was not installed"
  exit 0
fi
# Whether dpkg holds anything of the package: its status is empty where dpkg has never heard of it
# or has forgotten it, and ends in "not-installed" where it only remembers it.
package_known() {
  status=$(dpkg-query -W -f='${Status}' zankit 2>/dev/null)
  case "$status" in "" | *not-installed) return 1 ;; *) return 0 ;; esac
}
if package_known; then
  echo "zankit is already a package here ($status): not installed again"
  exit 0
fi
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
for file in $files; do
  [ ! -e "$file" ] || { echo "$file is already there: the package was not installed"; exit 0; }
done
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
installed_here=yes
listed=$(dpkg -L zankit)
for file in $files; do
  echo "$listed" | grep -qx "$file" || fail "dpkg -L does not list $file"
done
[ "$(/usr/bin/zankit --version)" = "zankit (ZANDORA-KIT) 1.2" ] || fail "the installed zankit does not run"
[ "$(man -w zankit)" = /usr/share/man/man1/zankit.1.gz ] || fail "man -w zankit: $(man -w zankit 2>&1)"
dpkg -r zankit >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
installed_here=no
for file in $listed; do
  [ -d "$file" ] || [ ! -e "$file" ] || fail "left after dpkg -r: $file"
done
[ -d /usr/share/doc/zankit ] && fail "left after dpkg -r: /usr/share/doc/zankit"
package_known && fail "after dpkg -r the package is still $status"
exit 0
