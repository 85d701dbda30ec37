#!/bin/sh
# Draws the README's pictures into docs/ from zankit's own screens: the build's screen_picture
# dumps the screen cells (character and attribute, as in PC video memory), and ansilove draws the
# dumps with the PC's 9-dot-wide font (-b 9), iCE colours (attribute bit 7 as a bright background,
# as the programs show it on a terminal) and 80 columns. Installs ansilove when it is missing.
# Usage: scripts/make-pictures.sh BUILD_DIRECTORY
set -e
build=${1:-build}
if ! command -v ansilove >/dev/null 2>&1; then
  echo "Installing missing package: ansilove"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ansilove
fi
dumps="$build/pictures"
"$build/bin/screen_picture" "$dumps"
mkdir -p docs
for dump in "$dumps"/*.bin; do
  name=$(basename "$dump" .bin)
  ansilove -q -t bin -c 80 -i -b 9 -o "docs/$name.png" "$dump"
  echo "docs/$name.png"
done
