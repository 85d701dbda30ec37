#!/bin/sh
# Checks that each platform layer uses only the layers below it, and that cymbrel stays off the
# file and window layers: in the includes of the sources and in the symbols of the built libraries.
# Usage: check-layers.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2

below() {
  case $1 in
    core) echo "core" ;;
    video) echo "core video" ;;
    console) echo "core video console" ;;
    exec) echo "core video console exec" ;;
    files) echo "core video console files" ;;
    windows) echo "core video console windows" ;;
    standalone) echo "core video console exec" ;;
  esac
}

status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A check that cannot read what it checks fails.
need() {
  [ -s "$1" ] || { echo "check-layers: cannot read $1" >&2; exit 2; }
}

for dir in core video console exec files windows standalone; do
  case $dir in
    standalone) path=$src/standalone ;;
    *) path=$src/platform/$dir ;;
  esac
  allowed=$(below $dir)
  ls "$path"/*.cpp >/dev/null || { echo "check-layers: no sources in $path" >&2; exit 2; }
  # An include of a layer not below: the layer's name in "platform/<layer>/".
  grep -Hn '#include "platform/' "$path"/*.h "$path"/*.cpp | while IFS= read -r line; do
    layer=$(echo "$line" | sed 's#.*"platform/\([a-z_]*\)/.*#\1#')
    case " $allowed " in
      *" $layer "*) ;;
      *) echo "$line: $dir must not include the $layer layer"; echo x >>"$tmp/fault" ;;
    esac
  done
done

for layer in core video console exec files windows; do
  lib=$build/platform/$layer/libplatform_$layer.a
  need "$lib"
  nm -C --defined-only "$lib" | grep 'platform::' | sed 's/^[0-9a-f]* [A-Za-z] //' | sort -u \
    >"$tmp/defined_$layer"
done
for layer in core video console exec files windows; do
  : >"$tmp/allowed"
  for lower in $(below $layer); do cat "$tmp/defined_$lower" >>"$tmp/allowed"; done
  sort -u -o "$tmp/allowed" "$tmp/allowed"
  nm -C -u "$build/platform/$layer/libplatform_$layer.a" | grep 'platform::' |
    sed 's/^ *U //' | sort -u >"$tmp/needed"
  comm -23 "$tmp/needed" "$tmp/allowed" | while IFS= read -r symbol; do
    echo "libplatform_$layer.a needs $symbol from a layer above it"; echo x >>"$tmp/fault"
  done
done

# cymbrel holds nothing of the file and window layers: none of the functions and variables they
# own (their strong definitions; inline ones are defined wherever they are used) is in the
# program, read from the binary whatever generator built it.
strong() {
  nm -C --defined-only "$1" | grep -E '^[0-9a-f]+ [TDBR] platform::' | sed 's/^[0-9a-f]* [A-Z] //' |
    sort -u
}
cymbrel=$build/bin/cymbrel
need "$cymbrel"
strong "$cymbrel" >"$tmp/in_cymbrel"
need "$tmp/in_cymbrel"
for layer in files windows; do
  strong "$build/platform/$layer/libplatform_$layer.a" >"$tmp/owned_$layer"
  need "$tmp/owned_$layer"
  comm -12 "$tmp/in_cymbrel" "$tmp/owned_$layer" | while IFS= read -r symbol; do
    echo "cymbrel holds $symbol of the $layer layer"; echo x >>"$tmp/fault"
  done
done

[ ! -e "$tmp/fault" ] || status=1
exit $status
