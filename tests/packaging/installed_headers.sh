#!/usr/bin/env bash
# The installed headers as a caller meets them, with only the flags
# pkg-config gives: what each includes of ours is installed, each one
# compiles on its own as C99, C11 and C++17, they are reached as <kestrin/...> only,
# and the toolkit's headers leave a caller's own Windows names alone.
# Usage: installed_headers.sh PREFIX LIBDIR CONSUMER_SOURCE
set -euo pipefail
prefix="$1" source="$3"
export PKG_CONFIG_PATH="$prefix/$2/pkgconfig"
# shellcheck disable=SC2207  # the flags are separate words
cflags=($(pkg-config --cflags kestrin))
compile() {  # STANDARD, then the source on standard input
  local language=c
  [ "$1" = c++17 ] && language=c++
  gcc -x "$language" -std="$1" -Wall -Wextra -Werror -pedantic -fsyntax-only "${cflags[@]}" -
}
failed=0
headers=$(cd "$prefix/include" && find kestrin -name '*.h' | sort)
[ -n "$headers" ] || { echo "no headers under $prefix/include/kestrin"; exit 1; }
# Every header of ours that a header includes is installed where it looks
# (a missing "threads.h" would silently be the C library's).
for header in $headers; do
  folder=$(dirname "$prefix/include/$header")
  while read -r included; do
    [ -f "$folder/$included" ] || { echo "$header includes \"$included\", which is not installed"; failed=1; }
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$prefix/include/$header")
done
for header in $headers; do
  for standard in c99 c11 c++17; do
    printf '#include <%s>\ntypedef int kestrin_header_check;\n' "$header" | compile "$standard" ||
      { echo "$header does not compile alone as $standard"; failed=1; }
  done
done
for bare in kernel/files.h gdi/gdi.h gdiplus/gdiplus_flat.h kestrin.h; do
  if printf '#include <%s>\n' "$bare" | compile c11 2>/dev/null; then
    echo "<$bare> is on the include path: the headers are <kestrin/...> only"
    failed=1
  fi
done
for standard in c99 c11 c++17; do
  compile "$standard" <"$source/own_windows_names.c" ||
    { echo "the toolkit's headers clash with a caller's own Windows names ($standard)"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "$(echo "$headers" | wc -l) headers compile as C99, C11 and C++17"
exit "$failed"
