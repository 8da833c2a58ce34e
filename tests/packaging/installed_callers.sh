#!/usr/bin/env bash
# Builds callers against an installed toolkit, found through pkg-config or
# through find_package(Kestrin), and runs them.
# Usage: installed_callers.sh pkg-config|cmake PREFIX LIBDIR WORKDIR CONSUMER_SOURCE
# $CALLER_FLAGS, when set, go to every compile and link.
set -euo pipefail
flags="${CALLER_FLAGS:-}"
mode="$1" prefix="$2" libdir="$2/$3" work="$4" source="$5"
rm -rf "$work" && mkdir -p "$work"
case "$mode" in
  pkg-config)
    export PKG_CONFIG_PATH="$libdir/pkgconfig"
    # shellcheck disable=SC2046,SC2086  # the flags are separate words
    gcc -std=c11 -Wall -Wextra -Werror -pedantic $flags "$source/encode_bitmap.c" \
        $(pkg-config --cflags --libs kestrin) -Wl,-rpath,"$libdir" -o "$work/encode_bitmap"
    ;;
  cmake)
    cmake -S "$source" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" \
          -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
    cmake --build "$work" >/dev/null
    "$work/versions"
    ;;
esac
"$work/encode_bitmap" "$work/out.webp"
