#!/bin/sh
# Each manual page named formats with every groff warning on and prints nothing: no warning, no
# error. Exit 77 (skipped) where groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
status=0
for page in "$@"; do
  if [ ! -r "$page" ]; then
    echo "$page: cannot be read"
    status=1
    continue
  fi
  output=$(groff -man -ww -z "$page" 2>&1) || status=1
  if [ -n "$output" ]; then
    printf '%s:\n%s\n' "$page" "$output"
    status=1
  fi
done
exit $status
