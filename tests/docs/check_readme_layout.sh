#!/bin/sh
# The README's layout table matches the tree: every folder it names exists, every file it names
# lies in its row's folder (or, in the line about the top, at the top), and every folder of the
# tree, to two levels down, is named, or holds folders that are. The tree is what git tracks.
# Argument: the source tree. Exit 77 (skipped) outside a git checkout.
set -u
source_dir=$1
readme=$source_dir/README.md
command -v git >/dev/null 2>&1 || { echo "git is not installed"; exit 77; }
files=$(git -C "$source_dir" ls-files 2>/dev/null) || { echo "not a git checkout"; exit 77; }
[ -n "$files" ] || { echo "not a git checkout"; exit 77; }
[ -r "$readme" ] || { echo "$readme: cannot be read"; exit 1; }

# "folder<TAB>named" for each name in the table: named is a folder of the first column, or a file
# or folder (ending in /) its description names; "./<TAB>file" for the line about the top.
names=$(awk '
  # The names in backquotes in text, into name[1..]; their count.
  function quoted(text, name,    count) {
    count = 0
    while (match(text, /`[^`]*`/)) {
      name[++count] = substr(text, RSTART + 1, RLENGTH - 2)
      text = substr(text, RSTART + RLENGTH)
    }
    return count
  }
  /^## / { inside = ($0 == "## Layout") ; next }
  !inside { next }
  /^\| `/ {
    split($0, column, "|")
    folders = quoted(column[2], folder)
    for (i = 1; i <= folders; ++i) print folder[i] "\t" folder[i]
    count = quoted(column[3], name)
    for (i = 1; i <= count; ++i) if (name[i] !~ /[ <]/) print folder[1] "\t" name[i]
    next
  }
  /^At the top:/ { top = 1 }
  top && $0 == "" { top = 0 }
  top {
    count = quoted($0, name)
    for (i = 1; i <= count; ++i) if (name[i] !~ /[ <]/) print "./\t" name[i]
  }
' "$readme")
[ -n "$names" ] || { echo "README.md: no layout table under \"## Layout\""; exit 1; }

status=0
tab=$(printf '\t')
listed=""
while IFS="$tab" read -r folder name; do
  if [ "$folder" = "$name" ]; then
    listed="$listed $folder"
    printf '%s\n' "$files" | grep -q "^$folder" || {
      echo "README.md names $folder, which holds nothing"
      status=1
    }
  elif [ "$folder" = "./" ]; then
    printf '%s\n' "$files" | grep -qxF "$name" || {
      echo "README.md names $name at the top, which is not there"
      status=1
    }
  else
    case $name in
      "$folder"*) pattern="^$name" ;;  # a path from the top
      *) pattern="^$folder\\(.*/\\)\\?$name" ;;
    esac
    case $name in */) ;; *) pattern="$pattern\$" ;; esac
    printf '%s\n' "$files" | grep -q "$pattern" || {
      echo "README.md names $name in $folder, which is not there"
      status=1
    }
  fi
done <<EOF
$names
EOF

# Every folder to two levels down: named itself, or above one that is.
folders=$(printf '%s\n' "$files" | awk -F/ 'NF > 1 { print $1 "/" } NF > 2 { print $1 "/" $2 "/" }' |
  sort -u)
for folder in $folders; do
  found=0
  for named in $listed; do
    case $named in "$folder"*) found=1 ;; esac
  done
  if [ $found = 0 ]; then
    echo "README.md's layout does not name $folder"
    status=1
  fi
done
exit $status
