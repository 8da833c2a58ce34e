"""libwebp's animation encoder fed GDI+ bitmaps, in the toolkit's steps:
options, encoder, one picture per frame imported from the bitmap's 32-bit
pixels and added at its timestamp, the closing call, assembly."""

from __future__ import annotations

import ctypes
from typing import Optional

from ._gdiplus import Bitmap
from ._library import load
from ._mux import taken
from ._records import (PIXEL_FORMAT_32BPP_ARGB, PIXEL_FORMAT_32BPP_RGB, WEBP_ENCODER_ABI_VERSION, WEBP_MUX_ABI_VERSION,
                       WebPAnimEncoderOptions, WebPConfig, WebPData, WebPPicture)
from .errors import KestrinError


class FrameRefused(KestrinError):
    """libwebp's encoder did not take a frame; the message is libwebp's."""


class AnimEncoder:
    """One WebPAnimEncoder for a canvas, deleted once (``with`` or close())."""

    def __init__(self, width: int, height: int, *, kmin: Optional[int] = None, kmax: Optional[int] = None,
                 allow_mixed: bool = False, minimize_size: bool = False) -> None:
        library = load()
        options = WebPAnimEncoderOptions()
        if not library.WebPAnimEncoderOptionsInitInternal(ctypes.byref(options), WEBP_MUX_ABI_VERSION):
            raise KestrinError("toolkit: libwebp's animation encoder does not match this package (version mismatch)")
        # libwebp's defaults (no key frames, no mixing) unless asked: the
        # toolkit's own producers keep them too.
        if kmin is not None:
            options.kmin = kmin
        if kmax is not None:
            options.kmax = kmax
        options.allow_mixed = int(allow_mixed)
        options.minimize_size = int(minimize_size)
        self.handle = library.WebPAnimEncoderNewInternal(width, height, ctypes.byref(options), WEBP_MUX_ABI_VERSION)
        if not self.handle:
            raise KestrinError(f"toolkit: libwebp's animation encoder could not be made for {width} x {height} "
                               "(not enough memory?)")

    def __enter__(self) -> "AnimEncoder":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def close(self) -> None:
        if self.handle:
            load().WebPAnimEncoderDelete(self.handle)
        self.handle = None

    def _error(self) -> str:
        text = load().WebPAnimEncoderGetError(self.handle)
        return text.decode(errors="replace") if text else "no reason given"

    def add(self, bitmap: Bitmap, timestamp: int, config: WebPConfig) -> None:
        """Adds the bitmap as the frame starting at `timestamp` ms."""
        library = load()
        opaque = bitmap.pixel_format() == PIXEL_FORMAT_32BPP_RGB
        with bitmap.locked(PIXEL_FORMAT_32BPP_RGB if opaque else PIXEL_FORMAT_32BPP_ARGB) as locked:
            picture = WebPPicture()
            if not library.WebPPictureInitInternal(ctypes.byref(picture), WEBP_ENCODER_ABI_VERSION):
                raise KestrinError("toolkit: libwebp's picture does not match this package (version mismatch)")
            picture.width, picture.height, picture.use_argb = locked.Width, locked.Height, 1
            try:
                imported = (library.WebPPictureImportBGRX if opaque else library.WebPPictureImportBGRA)(
                    ctypes.byref(picture), locked.Scan0, locked.Stride)
                if not imported:
                    raise KestrinError(f"toolkit: no memory for a frame of {locked.Width} x {locked.Height}")
                if not library.WebPAnimEncoderAdd(self.handle, ctypes.byref(picture), timestamp, ctypes.byref(config)):
                    raise FrameRefused(f"libwebp refused the frame ({self._error()})")
            finally:
                library.WebPPictureFree(ctypes.byref(picture))

    def finish(self, timestamp: int) -> bytes:
        """The animation, its last frame ending at `timestamp` ms."""
        library = load()
        library.WebPAnimEncoderAdd(self.handle, None, timestamp, None)
        assembled = WebPData()
        done = library.WebPAnimEncoderAssemble(self.handle, ctypes.byref(assembled))
        data = taken(assembled)
        if not done or not data:
            raise KestrinError(f"toolkit: libwebp could not assemble the animation ({self._error()})")
        return data
