#!/bin/sh
# `make install` into a staging directory installs the two programs stripped and the two manual
# pages, and `make uninstall` removes exactly those files, nothing else. Arguments: the source
# tree and the build directory. Exit 77 (skipped) where readelf is not installed.
set -u
source_dir=$1
build_dir=$2
command -v readelf >/dev/null 2>&1 || { echo "readelf is not installed"; exit 77; }
stage=$(mktemp -d) || exit 1
trap 'rm -rf "$stage" "$stage.installed"' EXIT
fail() { echo "$*"; exit 1; }

# Something of someone else's in the same directories stays.
mkdir -p "$stage/usr/bin" && echo keep > "$stage/usr/bin/other"

# The list of installed files of the test's own, so that a real install's list stays as it is.
list="$stage.installed"
make -s -C "$source_dir" BUILD="$build_dir" INSTALLED="$list" DESTDIR="$stage" PREFIX=/usr install >"$stage.log" 2>&1 ||
  { cat "$stage.log"; rm -f "$stage.log"; fail "make install failed"; }
rm -f "$stage.log"
expected="$stage/usr/bin/cymbrel
$stage/usr/bin/other
$stage/usr/bin/zankit
$stage/usr/share/man/man1/cymbrel.1
$stage/usr/share/man/man1/zankit.1"
installed=$(find "$stage" -type f | sort)
[ "$installed" = "$expected" ] || fail "installed:
$installed"
for program in zankit cymbrel; do
  readelf -S "$stage/usr/bin/$program" | grep -Eq '\.symtab|\.debug_' &&
    fail "$program is not stripped"
  "$stage/usr/bin/$program" --version >/dev/null || fail "the installed $program does not run"
done

[ "$(sort "$list")" = "$(echo "$expected" | grep -v /other)" ] || fail "listed: $(cat "$list")"
make -s -C "$source_dir" BUILD="$build_dir" INSTALLED="$list" uninstall >/dev/null || fail "make uninstall failed"
left=$(find "$stage" -type f | sort)
[ "$left" = "$stage/usr/bin/other" ] || fail "left after uninstall:
$left"
[ ! -e "$list" ] || fail "the list of installed files is still there"
make -s -C "$source_dir" BUILD="$build_dir" INSTALLED="$list" uninstall 2>/dev/null &&
  fail "a second uninstall found something to remove"
exit 0
