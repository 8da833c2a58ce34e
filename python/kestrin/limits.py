"""How much image the toolkit's readers and converters agree to make: at most
so many pixels in one image, and so many canvas pixels times frames in one
conversion (GIF frames, TIFF pages, APNG frames and a hidden default image,
animated WebP frames). Past them a call fails as for a file it cannot load,
before the work starts. The defaults (200 million pixels an image, 2^32 a
conversion) open the photos and animations people make; a larger image (a
WebP may be 16383 x 16383) needs a higher limit, or none (0)."""

from __future__ import annotations

import contextlib
import ctypes
import threading
from dataclasses import dataclass
from typing import Iterator, List, Optional

from ._library import load
from ._records import PixelLimits

DEFAULT_IMAGE_PIXELS = 200_000_000
DEFAULT_CONVERSION_PIXELS = 1 << 32
_NONE = (1 << 64) - 1  # what the library reports for a limit of 0


class _ThreadLimits(threading.local):
    """The limits of this thread's open ``limited_pixels`` blocks, innermost last."""

    def __init__(self) -> None:
        self.stack: List[PixelLimits] = []


_thread = _ThreadLimits()


@dataclass(frozen=True)
class Limits:
    """The limits in force; None where there is none."""

    image: Optional[int]
    conversion: Optional[int]


def _checked(name: str, value: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value < 1 << 64:
        raise ValueError(f"{name}: a number of pixels from 0 (no limit) up, not {value!r}")
    return value


def pixel_limits() -> Limits:
    """The limits in force on this thread."""
    limits = PixelLimits()
    load().GetPixelLimits(ctypes.byref(limits))
    return Limits(*(None if value == _NONE else value for value in (limits.imagePixels, limits.conversionPixels)))


def set_pixel_limits(*, image: int = DEFAULT_IMAGE_PIXELS, conversion: int = DEFAULT_CONVERSION_PIXELS) -> None:
    """Sets the limits for the whole process; 0 is no limit.

    Example::

        kestrin.set_pixel_limits(image=16383 * 16383)
    """
    load().SetPixelLimits(ctypes.byref(PixelLimits(_checked("image", image), _checked("conversion", conversion))))


@contextlib.contextmanager
def limited_pixels(*, image: Optional[int] = None, conversion: Optional[int] = None) -> Iterator[Limits]:
    """Limits for the calls this thread makes inside the ``with`` block (those
    around it where a keyword is left out; 0 is no limit); a playback started
    in it keeps them.

    Example::

        with kestrin.limited_pixels(image=4096 * 4096):
            kestrin.decode("upload.png")
    """
    library = load()
    outer = PixelLimits()
    library.GetPixelLimits(ctypes.byref(outer))
    wanted = PixelLimits(outer.imagePixels if image is None else _checked("image", image),
                         outer.conversionPixels if conversion is None else _checked("conversion", conversion))
    _thread.stack.append(wanted)
    library.SetThreadPixelLimits(ctypes.byref(wanted))
    try:
        yield pixel_limits()
    finally:
        _thread.stack.pop()
        # The enclosing block's limits, or the process's once none is open.
        library.SetThreadPixelLimits(ctypes.byref(_thread.stack[-1]) if _thread.stack else None)
