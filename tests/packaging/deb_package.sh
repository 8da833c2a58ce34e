#!/usr/bin/env bash
# Makes the Debian package of a build, unpacks it into an empty folder and runs
# the tool from there: its version, and one conversion.
# Usage: deb_package.sh BUILD_DIR WORKDIR
set -euo pipefail
build="$1" work="$2"
# grep -q stops reading at the first match; under pipefail the writer's SIGPIPE
# would then fail the line, so matches read their whole input.
has() { grep -e "$1" >/dev/null; }
rm -rf "$work" && mkdir -p "$work/root"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/kestrin_*.deb)
dpkg-deb -f "$deb" Package Version Depends
dpkg-deb -f "$deb" Depends | has 'libwebp7' || { echo "no libwebp dependency"; exit 1; }
dpkg -x "$deb" "$work/root"
lib="usr/lib/$(gcc -print-multiarch)"
for file in usr/bin/kestrin "$lib/_Kestrin_x64.so" usr/include/kestrin/kestrin.h "$lib/pkgconfig/kestrin.pc" \
            "$lib/cmake/Kestrin/KestrinConfig.cmake"; do
  [ -e "$work/root/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
ls "$work"/root/usr/share/man/man1/kestrin.1* >/dev/null || { echo "no manual page"; exit 1; }

# Nothing from the build tree may be found: only the unpacked libraries.
unset LD_LIBRARY_PATH
tool="$work/root/usr/bin/kestrin"
ldd "$tool" | grep 'libkestrin.so' | has "=> $work/root/" || { ldd "$tool"; exit 1; }
"$tool" version
/usr/bin/convert -size 40x30 gradient:teal-gold "$work/in.png"
"$tool" encode "$work/in.png" -o "$work/out.webp" --lossless
"$tool" info "$work/out.webp" | has 'canvas:   40 x 30'
