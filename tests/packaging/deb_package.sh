#!/usr/bin/env bash
# The Debian packages as a distribution makes and a user installs them: built
# with dpkg-buildpackage from a copy of the tree, checked by lintian, installed
# with dpkg into a throwaway root, and used from there: the tool, the demo
# (recording on a screen of its own, as a user who may not write beside it),
# C callers through pkg-config and CMake, the installed headers, the Python
# package, and each library's exports against the build tree's.
# Usage: deb_package.sh SOURCE_DIR WORKDIR BUILT_LIBRARY...
# Runs as root (dpkg installs into the root); installs what only this test
# needs (debhelper, dh-python, lintian) when they are missing.
set -euo pipefail
source="$1" work="$2"
shift 2  # the build's libraries remain
here="$(cd "$(dirname "$0")" && pwd)"
# grep -q stops reading at the first match; under pipefail the writer's SIGPIPE
# would then fail the line, so matches read their whole input.
has() { grep -e "$1" >/dev/null; }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the packages are installed with dpkg, as root"
  exit 77
fi
needed=()
for program in dpkg-buildpackage:dpkg-dev dh:debhelper dh_python3:dh-python lintian:lintian; do
  command -v "${program%%:*}" >/dev/null || needed+=("${program##*:}")
done
if [ ${#needed[@]} -gt 0 ]; then
  apt-get update -qq
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null
fi

# The screen of the demo's recording; stopped on every path.
# shellcheck source=own_screen.sh
source "$here/own_screen.sh"

# ---- build: the tree as a clone has it, outside the checkout ----
rm -rf "$work" && mkdir -p "$work/kestrin"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard | (cd "$source" && tar --null -T - -cf -) |
    tar -xf - -C "$work/kestrin"
else
  tar -C "$source" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$work/kestrin"
fi
started=$SECONDS
(cd "$work/kestrin" && DEB_BUILD_OPTIONS="parallel=${KESTRIN_JOBS:-2}" dpkg-buildpackage -b -uc -us) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
echo "dpkg-buildpackage: $((SECONDS - started)) s"
debs=()
for package in libkestrin0 libkestrin-dev kestrin-tools python3-kestrin libkestrin0-dbgsym kestrin-tools-dbgsym; do
  found=("$work/${package}"_*.deb)
  [ -f "${found[0]}" ] || { echo "no package $package"; exit 1; }
  debs+=("${found[0]}")
  dpkg-deb -f "${found[0]}" Package Version Architecture Installed-Size | tr '\n' ' '
  echo
done

# ---- lintian: nothing at all, errors and warnings alike ----
report=$(lintian --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$report" ] || { echo "lintian:"; echo "$report"; exit 1; }
echo "lintian: no errors or warnings"

# ---- a throwaway root: its package database says what the host has
# installed, so the packages' dependencies are checked against real versions
# (and served from the host); a shell for the maintainer scripts ----
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/bin" "$root/lib64" "$root/lib/x86_64-linux-gnu"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
cp "$(readlink -f /bin/sh)" "$root/bin/sh"
for library in $(ldd /bin/sh | grep -o '/[^ ]*'); do cp "$library" "$root$library"; done
dpkg --root="$root" -i "${debs[@]:0:4}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -l libkestrin0 libkestrin-dev kestrin-tools python3-kestrin | grep '^ii' | has python3-kestrin
lib="$root/usr/lib/$(gcc -print-multiarch)"

# Nothing from the build tree may be found: only the installed libraries.
unset LD_LIBRARY_PATH
tool="$root/usr/bin/kestrin"
loaded=$(ldd "$tool" | sed -n 's/^\s*libkestrin.so.0 => \(\S*\).*/\1/p')
[ "$(readlink -f "$loaded")" = "$lib/_Kestrin_x64.so" ] || { ldd "$tool"; exit 1; }
"$tool" version
/usr/bin/convert -size 40x30 gradient:teal-gold "$work/in.png"
"$tool" encode "$work/in.png" -o "$work/out.webp" --lossless
"$tool" info "$work/out.webp" | has 'canvas:   40 x 30'

# Every installed library exports what the build's does: the same names, each
# at its version node (tests/exports holds those to their lists).
# (A lines name the version nodes themselves.)
exports() { nm -D --defined-only --format=posix "$1" | awk '$2 != "A" { print $1 }' | sort; }
for built in "$@"; do
  library=$(basename "$built")
  installed=$(exports "$lib/$library")
  echo "$installed" | grep -v '@@KESTRIN_' >/dev/null &&
    { echo "$library: unversioned exports: $(echo "$installed" | grep -v '@@KESTRIN_' | tr '\n' ' ')"; exit 1; }
  [ "$installed" = "$(exports "$built")" ] || { echo "$library exports otherwise than the build's"; exit 1; }
done
echo "installed libraries: versioned exports, as built"

# C and C++ callers through pkg-config and CMake, and the headers alone.
for mode in pkg-config cmake; do
  bash "$here/installed_callers.sh" "$mode" "$root/usr" "lib/$(gcc -print-multiarch)" "$work/caller-$mode" \
    "$here/consumer" | has 'same pixels 17x9'
done
bash "$here/installed_headers.sh" "$root/usr" "lib/$(gcc -print-multiarch)" "$here/consumer"

# The Python package from the root, finding the root's toolkit through pkg-config.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$root/usr/lib/python3/dist-packages" PKG_CONFIG_PATH="$lib/pkgconfig" \
  /usr/bin/python3 -c "
import sys, kestrin
assert kestrin.__file__.startswith('$root/'), kestrin.__file__
path = str(kestrin.version().library)
assert path.startswith('$lib/'), path
facts = kestrin.info('$work/out.webp')
assert tuple(facts.canvas) == (40, 30), facts.canvas
print('python: kestrin', kestrin.__version__, 'over', path)
"

# The demo, started through its link in bin as a user who may not write
# beside it, from a folder it may write in: it binds the installed capture
# library, records its screen for 30 s into the current folder and says so.
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb not installed, the installed demo not run"; exit 77; }
start_own_screen 320x240 "$work"
current="$work/current"
mkdir -p "$current" && chmod 777 "$current"
(cd "$current" && DISPLAY="$own_display" setpriv --reuid=65534 --regid=65534 --clear-groups "$root/usr/bin/kestrin_demo" \
  </dev/null) >"$work/demo.txt"
tr -d '\r' <"$work/demo.txt" | tail -n 5
tr -d '\r' <"$work/demo.txt" | has '^Return: 1$' || { cat "$work/demo.txt"; exit 1; }
tr -d '\r' <"$work/demo.txt" | has "^Recording file: $current/Captured_320x240.webp (in the current folder, not the program's)$"
"$tool" info "$current/Captured_320x240.webp" | has 'canvas:   320 x 240'
echo "the installed packages work"
