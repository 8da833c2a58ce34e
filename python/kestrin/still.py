"""Still images: decoding, encoding, resizing, comparing, quality estimates and
colour counts."""

from __future__ import annotations

import ctypes
import threading
from dataclasses import dataclass
from typing import Any, Optional

from ._files import FileBytes, webp_features, write_output
from ._gdiplus import session
from ._inputs import Source, read_once, source_name
from ._library import load
from ._messages import result_error
from ._metadata import chosen, given
from ._mux import remux
from ._paths import Output, PathLike, check_input, display_name, output_name, wide
from ._pixels import check_mode
from ._records import WebPMemoryResult
from ._sources import check_noise, open_bitmap
from .errors import KestrinError, SettingsError
from .image import Image
from .settings import Number, encoder_config

MAX_SIDE = 16383
# The toolkit's colour counter is not to run on two threads at once.
_counting = threading.Lock()
METRICS = {"psnr": 0, "ssim": 1, "lsim": 2}
_LOSSLESS_QUALITY = 101


def decode(source: Source, *, mode: str = "RGBA", smooth_noise: int = 0) -> Image:
    """Decodes an image to pixels in the channel order ``mode`` ("RGBA",
    "RGB", "BGRA" or "BGR"): a still WebP or any image the toolkit reads (PNG,
    JPEG, GIF, TIFF, BMP) from a path, its bytes or a binary file object, or
    a Pillow image, numpy array or Image. ``smooth_noise`` from 1 to 64
    smooths a WebP image (3x3 box filter) and adds uniform noise of that amount.

    Example::

        image = kestrin.decode("photo.webp")
        image.to_pil().save("photo.png")
    """
    check_mode(mode)
    check_noise(smooth_noise)
    with session(), open_bitmap(source, smooth_noise) as bitmap:
        width, height = bitmap.size()
        return Image._over(width, height, mode, bitmap.pixels(mode))


def encode(source: Source, out: Optional[Output] = None, *, quality: Number = 75, lossless: bool = False,
           method: int = 4, preset: str = "default", icc_profile: Any = None, exif: Any = None, xmp: Any = None,
           mode: Optional[str] = None, **settings: Any) -> Optional[bytes]:
    """Encodes an image as WebP: a path, the bytes or a binary file object of
    an image file (WebP, PNG, JPEG, GIF, TIFF, BMP), a Pillow image (any mode
    Pillow converts to RGBA or RGB), a numpy array of height x width x 3 or 4
    uint8 (channel order ``mode``: RGBA or RGB unless given), or an Image.
    Settings after libwebp's ``preset``: ``quality`` 0-100, ``lossless``,
    ``method`` 0 (fast) to 6 (small), and any field of libwebp's WebPConfig by
    name. ``icc_profile``, ``exif`` and ``xmp`` (bytes; XMP also text) are
    written as the file's chunks; left None, each is kept from the source
    (a Pillow image's info, a WebP file's chunks, another image file as Pillow
    reads it when installed); b"" leaves it out. Writes ``out`` (a path or a
    binary file object), or returns the bytes when ``out`` is None.

    Example::

        kestrin.encode("photo.jpg", "photo.webp", quality=80, method=6, preset="photo")
        data = kestrin.encode(PIL.Image.open("photo.png"), lossless=True)
    """
    config = encoder_config(quality, lossless, method, preset, **settings)
    wanted = given(icc_profile=icc_profile, exif=exif, xmp=xmp)
    output = output_name(out) if out is not None else ""
    source = read_once(source)
    name = source_name(source)
    library = load()
    with session(), open_bitmap(source, mode=mode) as bitmap:
        result = WebPMemoryResult()
        code = library.WebP_CreateWebPAdvancedFromBitmap(b"\0\0", bitmap.handle, ctypes.byref(config), 1,
                                                         ctypes.byref(result))
        if code != 1:
            raise result_error("WebP_CreateWebPAdvancedFromBitmap", code, input=name, output=output)
        try:
            data = ctypes.string_at(result.data, result.dataSize)
        finally:
            library.WebP_FreeUp(ctypes.byref(result))
    data = remux(data, chosen(source, wanted).chunks())
    if out is None:
        return data
    write_output(out, data)
    return None


def _check_sides(width: int, height: int) -> None:
    if width == 0 and height == 0:
        raise SettingsError("give a width or a height (0 keeps the aspect ratio, not both)")
    for side in (width, height):
        if not 0 <= side <= MAX_SIDE:
            raise SettingsError(f"a side of {side} pixels is outside 0 to {MAX_SIDE}")


def _fill_missing_side(width: int, height: int, source_width: int, source_height: int) -> tuple[int, int]:
    """A side given as 0 follows the other one, keeping the aspect ratio."""
    def scaled(side: int, to: int, start: int) -> int:
        return min(max(int(side * to / start + 0.5), 1), MAX_SIDE)

    if source_width < 1 or source_height < 1:
        return width, height
    if width == 0:
        width = scaled(height, source_width, source_height)
    if height == 0:
        height = scaled(width, source_height, source_width)
    return width, height


def resize(source: PathLike, out: PathLike, width: int = 0, height: int = 0, *, quality: Number = 75,
           lossless: bool = False, method: int = 4, preset: str = "default", **settings: Any) -> None:
    """Encodes a still or animated WebP file again at a new size; a side given
    as 0 follows the other. A still resized with ``lossless=True`` goes through
    the toolkit's lossless scaler, which keeps every rescaled pixel and uses
    settings of its own.

    Example::

        kestrin.resize("photo.webp", "small.webp", 320)  # 320 wide, height to match
    """
    _check_sides(width, height)
    config = encoder_config(quality, lossless, method, preset, **settings)
    library = load()
    output, target = display_name(out), wide(out)
    with FileBytes(source) as file:
        features = webp_features(file.address, file.size, file.name)
        if features.has_animation:
            canvas = library.WebP_GetDimOfAnimFrames(file.wide)
            width, height = _fill_missing_side(width, height, canvas & 0xFFFF, canvas >> 16)
            call = "WebP_ReencodeAnimWebPImage"
            code = library.WebP_ReencodeAnimWebPImage(file.wide, target, ctypes.byref(config), width, height)
        elif config.lossless:
            width, height = _fill_missing_side(width, height, features.width, features.height)
            call = "WebP_ScaleImage"
            code = library.WebP_ScaleImage(file.wide, width, height, target)
        else:
            width, height = _fill_missing_side(width, height, features.width, features.height)
            call = "WebP_ReencodeWebPImage"
            code = library.WebP_ReencodeWebPImage(file.wide, target, ctypes.byref(config), file.address, file.size,
                                                  width, height)
        if code != 1:
            raise result_error(call, code, input=file.name, output=output)


@dataclass(frozen=True)
class Distortion:
    """libwebp's distortion of two images per channel and over all, in dB
    (higher is closer).

    Example::

        distortion = kestrin.diff("a.webp", "b.webp")
        print(f"{distortion.all:.1f} dB, alpha {distortion.alpha:.1f} dB")
    """

    blue: float
    green: float
    red: float
    alpha: float
    all: float


def diff(first: PathLike, second: PathLike, metric: str = "psnr") -> Distortion:
    """How far two still WebP files of the same size differ, by ``metric``
    "psnr", "ssim" or "lsim".

    Example::

        print(kestrin.diff("photo.webp", "photo-q50.webp", metric="ssim").all)  # 18.4
    """
    if metric not in METRICS:
        raise SettingsError(f"unknown metric {metric!r} ({', '.join(METRICS)})")
    names = check_input(first), check_input(second)
    values = (ctypes.c_float * 5)()
    result = ctypes.cast(values, ctypes.POINTER(ctypes.c_float))
    code = load().WebP_GetImagesDiffFromFile(wide(first), wide(second), METRICS[metric], ctypes.byref(result))
    if code != 1:
        raise result_error("WebP_GetImagesDiffFromFile", code, input=names[0], second=names[1])
    return Distortion(*values)


def quality(path: PathLike) -> Optional[int]:
    """The estimated encoder quality (0-100) of a lossy still WebP file, read
    from its frame header; None for a lossless file.

    Example::

        print(kestrin.quality("photo.webp"))  # 80
    """
    name = check_input(path)
    code = load().WebP_GetImageQuality(wide(path))
    if code == _LOSSLESS_QUALITY:
        return None
    if code < 0:
        raise result_error("WebP_GetImageQuality", code, input=name)
    return code


def count_colors(source: Source, *, mode: Optional[str] = None) -> int:
    """The number of distinct colours (alpha included) of an image: any source
    decode() takes (``mode``: a numpy array's channel order).

    Example::

        print(kestrin.count_colors("icon.png"))  # 17
    """
    with session(), open_bitmap(source, mode=mode) as bitmap, _counting:
        count = load().BitmapCountColors(bitmap.handle)
    if count == 0:
        raise KestrinError(f"{source_name(source)}: its colours could not be counted (not enough memory?)")
    return count
