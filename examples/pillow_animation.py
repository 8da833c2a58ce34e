"""An animated WebP from images drawn with Pillow: a ball that bounces
across the picture, 24 frames of 40 ms, played forever.

    python3 pillow_animation.py bounce.webp
"""
import math
import sys

from PIL import Image, ImageDraw

import kestrin

SIZE = (160, 90)
FRAMES = 24


def draw_frames():
    """The frames, as Pillow images."""
    for index in range(FRAMES):
        image = Image.new("RGB", SIZE, (250, 248, 240))
        phase = index / FRAMES
        x = 15 + phase * (SIZE[0] - 30)
        y = SIZE[1] - 15 - abs(math.sin(phase * 2 * math.pi)) * (SIZE[1] - 30)
        ImageDraw.Draw(image).ellipse((x - 10, y - 10, x + 10, y + 10), fill=(200, 60, 40))
        yield image


def main(out: str) -> None:
    # The images go in as they are; key frames every 8 frames at most.
    kestrin.animate(list(draw_frames()), 40, out, lossless=True, kmin=4, kmax=8)
    facts = kestrin.info(out)
    print(f"{out}: {facts.canvas[0]}x{facts.canvas[1]}, {facts.frames} frames, {facts.duration} ms")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} OUTPUT.webp")
    main(sys.argv[1])
