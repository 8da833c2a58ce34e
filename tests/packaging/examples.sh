#!/usr/bin/env bash
# Builds the examples against an installed toolkit and runs each as its
# comment says: the GIF converter, the frame-buffer encoder, the two Python
# scripts (the screen recorded on a screen of the test's own) and the shell
# pipeline.
# Usage: examples.sh PREFIX LIBDIR WORKDIR EXAMPLES PYTHON_PACKAGE_DIR
set -euo pipefail
prefix="$1" libdir="$1/$2" work="$3" examples="$4" python="$5"
has() { grep -e "$1" >/dev/null; }
# shellcheck source=own_screen.sh
source "$(dirname "$0")/own_screen.sh"
rm -rf "$work" && mkdir -p "$work/gifs/more"

cmake -S "$examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/build" >/dev/null

/usr/bin/convert -delay 8 -size 48x32 xc:red xc:orange xc:gold xc:green -loop 0 "$work/gifs/warm.gif"
/usr/bin/convert -delay 5 -size 64x64 gradient:navy-white gradient:white-navy -loop 0 "$work/gifs/more/fade.gif"
"$work/build/gif_to_webp" "$work/gifs/warm.gif" "$work/warm.webp" 2>/dev/null | has 'warm.webp: 48x32, 4 frames, 320 ms'
"$work/build/encode_frame_buffer" "$work/frame.webp" | has 'frame.webp: 320x180, [0-9]* bytes, mean error'

export PYTHONPATH="$python" KESTRIN_LIBRARY="$libdir" PYTHONDONTWRITEBYTECODE=1
/usr/bin/python3 "$examples/pillow_animation.py" "$work/bounce.webp" | has 'bounce.webp: 160x90, 24 frames, 960 ms'

start_own_screen 320x240 "$work"
DISPLAY="$own_display" /usr/bin/python3 "$examples/record_screen.py" "$work/screen.webp" 1 2>/dev/null |
  has 'screen.webp: 320x240, [0-9]* frames'

PATH="$prefix/bin:$PATH" bash "$examples/gifs_to_webp.sh" "$work/gifs" >"$work/pipeline.txt"
cat "$work/pipeline.txt"
[ "$(wc -l <"$work/pipeline.txt")" -eq 2 ] && has 'warm.gif' <"$work/pipeline.txt" && has 'fade.gif' <"$work/pipeline.txt"
[ -s "$work/gifs/warm.webp" ] && [ -s "$work/gifs/more/fade.webp" ]
echo "every example ran"
