"""Animated WebP files made from GIF and APNG files, from image lists, and
from other animated WebP files."""

from __future__ import annotations

import ctypes
import os
from typing import Any, Callable, Optional, Sequence, Union

from ._files import FileBytes, webp_features
from ._library import load
from ._messages import result_error
from ._paths import PathLike, check_input, display_name, wide
from ._progress import Progress, ProgressRelay
from ._records import AnimSourceList
from .errors import SettingsError
from .settings import Number, encoder_config

#: Image file names the toolkit reads in an image list, by extension.
IMAGE_EXTENSIONS = ("bmp", "gif", "jpg", "jpeg", "tif", "tiff", "png", "webp")
# A frame delay of denominator 0 counts in hundredths of a second, as in PNG.
_APNG_DEFAULT_DENOMINATOR = 100
_MAX_LOOP = 65535
_MAX_DELAY = 2**31 - 1


def _check_loop(loop: int) -> None:
    if not 0 <= loop <= _MAX_LOOP:
        raise SettingsError(f"loop={loop} is outside 0 (forever) to {_MAX_LOOP}")


def _run(call: str, input_name: str, out: PathLike, progress: Optional[Progress],
         export: Callable[[ProgressRelay], int]) -> None:
    relay = ProgressRelay(progress)
    code = export(relay)
    relay.raise_error()
    if code != 1:
        raise result_error(call, code, input=input_name, output=display_name(out))


def gif_to_webp(gif: PathLike, out: PathLike, *, loop: int = 0, quality: Number = 75, lossless: bool = True,
                method: int = 4, preset: str = "default", progress: Optional[Progress] = None,
                **settings: Any) -> None:
    """Converts an animated GIF into an animated WebP, lossless unless
    ``lossless=False``. ``loop``: times it plays, 0 forever. ``progress`` is
    called with the percent done; returning False stops it, keeping the frames
    made so far.

    Example::

        kestrin.gif_to_webp("clip.gif", "clip.webp", lossless=False, quality=70,
                            progress=lambda percent: print(percent, "%"))
    """
    _check_loop(loop)
    config = encoder_config(quality, lossless, method, preset, **settings)
    name = check_input(gif)
    source, target = wide(gif), wide(out)
    _run("WebP_ConvertGIF2WebP", name, out, progress,
         lambda relay: load().WebP_ConvertGIF2WebP(source, target, loop, ctypes.byref(config), relay.callback))


def apng_to_webp(apng: PathLike, out: PathLike, *, loop: int = 0, quality: Number = 75, lossless: bool = True,
                 method: int = 4, preset: str = "default", progress: Optional[Progress] = None,
                 **settings: Any) -> None:
    """Converts an animated PNG into an animated WebP, lossless unless
    ``lossless=False``; otherwise as gif_to_webp().

    Example::

        kestrin.apng_to_webp("clip.png", "clip.webp", loop=3)
    """
    _check_loop(loop)
    config = encoder_config(quality, lossless, method, preset, **settings)
    name = check_input(apng)
    source, target = wide(apng), wide(out)
    _run("WebP_ConvertAPNG2WebP", name, out, progress,
         lambda relay: load().WebP_ConvertAPNG2WebP(source, target, loop, _APNG_DEFAULT_DENOMINATOR,
                                                    ctypes.byref(config), relay.callback))


def _delay_list(delays: Union[int, Sequence[int]], count: int) -> list[int]:
    listed = [delays] * count if isinstance(delays, int) else list(delays)
    if len(listed) == 1:
        listed *= count
    if len(listed) != count:
        raise SettingsError(f"give one delay for every image, or one for all ({count} images, {len(listed)} delays)")
    for delay in listed:
        if not isinstance(delay, int) or not 1 <= delay <= _MAX_DELAY:
            raise SettingsError(f"a delay of {delay!r} ms is outside 1 to {_MAX_DELAY}")
    return listed


def animate(images: Sequence[PathLike], delays: Union[int, Sequence[int]], out: PathLike, *, loop: int = 0,
            quality: Number = 75, lossless: bool = False, method: int = 4, preset: str = "default",
            progress: Optional[Progress] = None, **settings: Any) -> None:
    """An animated WebP from image files (BMP, GIF, JPEG, PNG, TIFF, WebP; the
    first sets the canvas), each shown for its delay in milliseconds: one
    delay for all, or one per image.

    Example::

        kestrin.animate(["a.png", "b.png", "c.png"], [100, 100, 500], "abc.webp", loop=2)
    """
    _check_loop(loop)
    config = encoder_config(quality, lossless, method, preset, **settings)
    names = [check_input(image) for image in images]
    listed = _delay_list(delays, len(names))
    # The toolkit picks each image's reader by its name and skips names it does
    # not know, which would leave frames out without a word.
    for name in names:
        if os.path.splitext(name)[1][1:].lower() not in IMAGE_EXTENSIONS:
            raise SettingsError(f"{name}: not a name the toolkit takes as an image; name it "
                                f"{', '.join('.' + e for e in IMAGE_EXTENSIONS[:-1])} or .webp")
    wide_names = [wide(image) for image in images]
    file_names = (ctypes.c_char_p * max(len(names), 1))(*wide_names)
    delay_array = (ctypes.c_uint32 * max(len(names), 1))(*listed)
    sources = AnimSourceList(file_names, delay_array)
    target = wide(out)
    _run("WebP_CreateWebPCreateAnim", names[0] if names else "", out, progress,
         lambda relay: load().WebP_CreateWebPCreateAnim(ctypes.byref(sources), len(names), target, loop,
                                                        ctypes.byref(config), relay.callback))


def reencode_animation(path: PathLike, out: PathLike, *, quality: Number = 75, lossless: bool = False,
                       method: int = 4, preset: str = "default", **settings: Any) -> None:
    """Encodes an animated WebP again under new encoder settings, frame times
    and loop count kept.

    Example::

        kestrin.reencode_animation("clip.webp", "smaller.webp", quality=50, method=6)
    """
    config = encoder_config(quality, lossless, method, preset, **settings)
    with FileBytes(path) as file:
        webp_features(file.address, file.size, file.name)  # says why a file is not WebP
    code = load().WebP_ReencodeAnimWebPImage(file.wide, wide(out), ctypes.byref(config), 0, 0)
    if code != 1:
        raise result_error("WebP_ReencodeAnimWebPImage", code, input=file.name, output=display_name(out))
