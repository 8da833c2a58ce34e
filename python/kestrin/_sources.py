"""GDI+ bitmaps of what callers hand in. Pixels in memory (a kestrin.Image, a
Pillow image, a numpy array) are copied once into the memory of a 32-bit
bitmap; encoded images (a path, bytes, a file object) are decoded by the
toolkit: still WebP by its WebP decoder, every other format by its GDI+
reader."""

from __future__ import annotations

from typing import Any, Optional

from ._files import BITSTREAM_ERROR, FileBytes, bytes_address, query_features
from ._foreign import array_mode, is_array, is_pil_image, pil_rgb
from ._gdiplus import Bitmap
from ._inputs import BYTES_NAME, Source, is_encoded, is_file_object, read_file_object, source_name
from ._library import load
from ._messages import result_error
from ._pixels import numpy_or_none, reorder_array, reorder_bytes
from ._records import PIXEL_FORMAT_32BPP_ARGB, PIXEL_FORMAT_32BPP_RGB
from .errors import KestrinError, SettingsError
from .image import Image

# libwebp's status for bytes too short to tell.
_NOT_ENOUGH_DATA = 7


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


def _decode_bytes(data: bytes, name: str, smooth_noise: int) -> Bitmap:
    if not data:
        raise KestrinError(f"{name}: are empty" if name == BYTES_NAME else f"{name}: is empty")
    return _decode_encoded(bytes_address(data), len(data), name, smooth_noise)


def _bitmap_of_bgra(width: int, height: int, pixels: Any, opaque: bool = False) -> Bitmap:
    """A bitmap over packed B, G, R, A pixels (B, G, R, unused when `opaque`):
    a bytes object or a C-contiguous numpy array, kept alive with it."""
    address = bytes_address(pixels) if isinstance(pixels, bytes) else pixels.ctypes.data
    pixel_format = PIXEL_FORMAT_32BPP_RGB if opaque else PIXEL_FORMAT_32BPP_ARGB
    return Bitmap.over_pixels(width, height, width * 4, pixel_format, address, pixels)


def _bitmap_of_image(image: Image) -> Bitmap:
    held = image._buffer()
    if image.mode == "BGRA":
        return _bitmap_of_bgra(image.width, image.height, held)
    numpy = numpy_or_none()
    if numpy is None:
        pixels = reorder_bytes(held, image.width, image.height, image.mode, "BGRA")
    else:
        view = numpy.frombuffer(held, numpy.uint8) if type(held) is bytes else held
        pixels = reorder_array(view.reshape(image.height, image.width, image.channels), image.mode, "BGRA")
    return _bitmap_of_bgra(image.width, image.height, pixels)


def _bitmap_of_pil(picture: Any) -> Bitmap:
    converted = pil_rgb(picture)
    # Pillow packs B, G, R, A for RGBA and B, G, R, 0 for RGB: a 32-bit bitmap
    # without alpha takes the latter as it is.
    opaque = converted.mode == "RGB"
    pixels = converted.tobytes("raw", "BGRX" if opaque else "BGRA")
    return _bitmap_of_bgra(converted.width, converted.height, pixels, opaque)


def _bitmap_of_array(array: Any, mode: Optional[str]) -> Bitmap:
    mode = array_mode(array, mode)
    height, width = int(array.shape[0]), int(array.shape[1])
    return _bitmap_of_bgra(width, height, reorder_array(array, mode, "BGRA"))


def open_bitmap(source: Source, smooth_noise: int = 0, mode: Optional[str] = None) -> Bitmap:
    """A bitmap of the source, for use within a session of the package's.
    smooth_noise > 0 smooths a WebP source and adds noise of that amount;
    `mode` is the channel order of a numpy array (RGBA or RGB by its channels
    unless given)."""
    if isinstance(source, Image):
        return _bitmap_of_image(source)
    if is_pil_image(source):
        return _bitmap_of_pil(source)
    if is_array(source):
        return _bitmap_of_array(source, mode)
    name = source_name(source)  # refuses what is no source
    if is_encoded(source):
        return _decode_bytes(source if isinstance(source, bytes) else bytes(source), name, smooth_noise)
    if is_file_object(source):
        return _decode_bytes(read_file_object(source), name, smooth_noise)
    with FileBytes(source) as file:
        return _decode_encoded(file.address, file.size, file.name, smooth_noise)
