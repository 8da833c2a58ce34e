"""GDI+ bitmaps from what callers hand in: an Image, an image file, or the
bytes of one. Still WebP goes through the toolkit's WebP decoder, every other
format through its GDI+ reader."""

from __future__ import annotations

import ctypes
import os
from typing import Union

from ._files import BITSTREAM_ERROR, FileBytes, query_features
from ._gdiplus import Bitmap
from ._library import load
from ._messages import result_error
from ._paths import PathLike, display_name
from ._records import PIXEL_FORMAT_32BPP_ARGB
from .errors import KestrinError, SettingsError
from .image import Image

#: What encode(), decode() and count_colors() take.
Source = Union[Image, PathLike, bytes, bytearray, memoryview]

# libwebp's status for bytes too short to tell.
_NOT_ENOUGH_DATA = 7
_BYTES_NAME = "image bytes"


def source_name(source: Source) -> str:
    if isinstance(source, Image):
        return repr(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _BYTES_NAME
    if not isinstance(source, (str, os.PathLike)):
        raise TypeError(f"expected an Image, a path or bytes, not {type(source).__name__}")
    return display_name(source)


def check_noise(smooth_noise: int) -> None:
    if not 0 <= smooth_noise <= 64:
        raise SettingsError(f"smooth_noise={smooth_noise} is outside 0 (off) to 64")


def _decode_encoded(address: int, size: int, name: str, smooth_noise: int) -> Bitmap:
    library = load()
    status, features = query_features(address, size)
    if status == 0:
        if features.has_animation:
            raise KestrinError(f"{name}: is an animation; kestrin.frames() reads its frames")
        handle = library.WebP_BitmapCreateGDIp(address, size, 1 if smooth_noise else 0, smooth_noise, 0, 0, None)
        if not handle:
            raise KestrinError(f"{name}: does not decode (damaged file, or not enough memory)")
        return Bitmap(handle)
    if status in (BITSTREAM_ERROR, _NOT_ENOUGH_DATA) and size < 2**32:
        handle = library._GDIPlus_BitmapCreateFromMemory3(address, size, 0, 0)
        if handle:
            return Bitmap(handle)
        if status == BITSTREAM_ERROR:
            raise KestrinError(f"{name}: not an image the toolkit reads (BMP, GIF, JPEG, PNG, TIFF, WebP)")
    raise result_error("WebP_GetFeatures", status, input=name)


def _bitmap_of_image(image: Image) -> Bitmap:
    # Four bytes a pixel whatever the mode: the encoders read 32-bit pixels.
    pixels = image.with_mode("BGRA").data
    buffer = (ctypes.c_uint8 * len(pixels)).from_buffer_copy(pixels)
    return Bitmap.over_pixels(image.width, image.height, image.width * 4, PIXEL_FORMAT_32BPP_ARGB, buffer)


def open_bitmap(source: Source, smooth_noise: int = 0) -> Bitmap:
    """A bitmap of the source, for use within a session of the package's.
    smooth_noise > 0 smooths a WebP source and adds noise of that amount."""
    if isinstance(source, Image):
        return _bitmap_of_image(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        if not data:
            raise KestrinError(f"{_BYTES_NAME}: are empty")
        address = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value
        return _decode_encoded(address, len(data), _BYTES_NAME, smooth_noise)
    source_name(source)  # refuses what is no source
    with FileBytes(source) as file:
        return _decode_encoded(file.address, file.size, file.name, smooth_noise)
