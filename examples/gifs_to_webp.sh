#!/usr/bin/env bash
# Converts every animated GIF below a folder to animated WebP beside it, on
# all cores, and lists what each one saved, the best first.
#
#   gifs_to_webp.sh FOLDER
set -euo pipefail
folder="${1:?usage: gifs_to_webp.sh FOLDER}"

find "$folder" -name '*.gif' -print0 |
  xargs -0 -r -P "$(nproc)" -I{} sh -c 'kestrin gif2webp "$1" -o "${1%.gif}.webp" --lossy -q 70 --quiet' _ {}

find "$folder" -name '*.gif' -print0 |
  while IFS= read -r -d '' gif; do
    webp="${gif%.gif}.webp"
    printf '%s %s %s\n' "$(stat -c %s "$gif")" "$(stat -c %s "$webp")" "$gif"
  done |
  awk '{ printf "%5.1f%%  %9d -> %9d bytes  %s\n", 100 * (1 - $2 / $1), $1, $2, $3 }' |
  sort -rn
