"""Records the screen of $DISPLAY into an animated WebP, 10 frames a
second, showing how far it got; Ctrl-C ends it sooner and keeps the frames
so far.

    python3 record_screen.py screen.webp [SECONDS]
"""
import sys

import kestrin


def show(percent: int) -> bool:
    print(f"\r{percent:3d} %", end="", file=sys.stderr, flush=True)
    return True  # False would end the recording here


def main(out: str, seconds: int) -> None:
    try:
        kestrin.record(out, seconds=seconds, fps=10, quality=60, progress=show)
    except KeyboardInterrupt:
        pass  # the file holds what was recorded until then
    finally:
        print(file=sys.stderr)
    facts = kestrin.info(out)
    print(f"{out}: {facts.canvas[0]}x{facts.canvas[1]}, {facts.frames} frames, {facts.duration} ms")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} OUTPUT.webp [SECONDS]")
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 5)
