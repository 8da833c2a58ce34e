"""Animated WebP files made from GIF and APNG files, from image lists, and
from other animated WebP files."""

from __future__ import annotations

import ctypes
from collections import abc
from typing import Any, Callable, Optional, Sequence, Union

from ._anim_encoder import AnimEncoder
from ._files import FileBytes, webp_features, write_output
from ._gdiplus import session
from ._inputs import Source, is_encoded, is_path, read_once, source_name
from ._library import load
from ._messages import result_error
from ._metadata import given
from ._mux import remux
from ._paths import Output, PathLike, check_input, display_name, output_name, wide
from ._progress import Progress, ProgressRelay
from ._sources import open_bitmap
from .errors import KestrinError, SettingsError
from .settings import Number, encoder_config

# A frame delay of denominator 0 counts in hundredths of a second, as in PNG.
_APNG_DEFAULT_DENOMINATOR = 100
_MAX_LOOP = 65535
_MAX_DELAY = 2**31 - 1  # timestamps are 32-bit milliseconds
_MAX_KEY_FRAME_DISTANCE = 2**31 - 1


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
        raise SettingsError(f"give one duration for every frame, or one for all ({count} frames, "
                            f"{len(listed)} durations)")
    for delay in listed:
        if isinstance(delay, bool) or not isinstance(delay, int) or not 1 <= delay <= _MAX_DELAY:
            raise SettingsError(f"a duration of {delay!r} ms is outside 1 to {_MAX_DELAY}")
    if sum(listed) > _MAX_DELAY:
        raise SettingsError(f"the durations add up to {sum(listed)} ms, more than {_MAX_DELAY}")
    return listed


def _check_key_frames(kmin: Optional[int], kmax: Optional[int]) -> None:
    for name, value in (("kmin", kmin), ("kmax", kmax)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, int)
                                  or not 0 <= value <= _MAX_KEY_FRAME_DISTANCE):
            raise SettingsError(f"{name}={value!r} is outside 0 to {_MAX_KEY_FRAME_DISTANCE}")


def _background(colour: Any) -> Optional[int]:
    """An (R, G, B, A) colour as the animation's background field, which the
    file keeps as the bytes B, G, R, A (a little-endian A, R, G, B value)."""
    if colour is None:
        return None
    if (not isinstance(colour, (tuple, list)) or len(colour) != 4
            or not all(isinstance(c, int) and not isinstance(c, bool) and 0 <= c <= 255 for c in colour)):
        raise SettingsError(f"background={colour!r} is not an (R, G, B, A) colour of 0-255 values")
    red, green, blue, alpha = colour
    return alpha << 24 | red << 16 | green << 8 | blue


def _frame_error(error: KestrinError, index: int, name: str) -> KestrinError:
    """The error with the frame named in front: frames[2] (bad.png): ..."""
    text = str(error)
    if text.startswith(name + ": "):
        text = text[len(name) + 2:]
    kind = SettingsError if isinstance(error, SettingsError) else KestrinError
    return kind(f"frames[{index}] ({name}): {text}", code=error.code, call=error.call)


def animate(frames: Sequence[Source], durations: Union[int, Sequence[int]], out: Optional[Output] = None, *,
            loop: int = 0, quality: Number = 75, lossless: bool = False, method: int = 4, preset: str = "default",
            kmin: Optional[int] = None, kmax: Optional[int] = None, allow_mixed: bool = False,
            minimize_size: bool = False, background: Optional[tuple[int, int, int, int]] = None,
            icc_profile: Any = None, exif: Any = None, xmp: Any = None, mode: Optional[str] = None,
            progress: Optional[Progress] = None, **settings: Any) -> Optional[bytes]:
    """An animated WebP from frames of any kind encode() takes (paths, bytes,
    file objects, Pillow images, numpy arrays, Images; mixed is fine), each
    of the first one's size, shown for its duration in milliseconds: one for
    all, or one per frame. ``kmin``/``kmax`` (the distance between key
    frames), ``allow_mixed`` (lossy or lossless per frame) and
    ``minimize_size`` are libwebp's animation options, off unless given;
    ``background`` an (R, G, B, A) colour; ``icc_profile``, ``exif`` and
    ``xmp`` chunks to write (none unless given). A frame that cannot be
    decoded or has another size raises, naming it, before anything is
    written. Writes ``out`` (a path or a binary file object), or returns the
    bytes when ``out`` is None. ``progress`` is called with the percent done
    after each frame; returning False stops, keeping the frames so far.

    Example::

        kestrin.animate(["a.png", "b.png", "c.png"], [100, 100, 500], "abc.webp", loop=2)
        data = kestrin.animate(pil_frames, 40, lossless=True, kmin=9, kmax=17)
    """
    _check_loop(loop)
    _check_key_frames(kmin, kmax)
    bgcolor = _background(background)
    config = encoder_config(quality, lossless, method, preset, **settings)
    if out is not None:
        output_name(out)
    if is_path(frames) or is_encoded(frames) or not hasattr(frames, "__iter__"):
        raise TypeError(f"frames is a sequence of images, not {type(frames).__name__}")
    # Each frame is taken when it is encoded: a sequence may hand out one
    # Pillow image seeked to each of its frames in turn.
    frames = frames if isinstance(frames, abc.Sequence) else list(frames)
    names = [source_name(frame) for frame in frames]
    if len(frames) < 2:
        raise SettingsError(f"an animation needs at least two frames ({len(frames)} given)")
    listed = _delay_list(durations, len(frames))
    for index in range(len(frames)):
        if is_path(frames[index]):
            check_input(frames[index])  # a missing file is told before any work, as for every input
    chunks = given(icc_profile=icc_profile, exif=exif, xmp=xmp).chunks()
    encoder: Optional[AnimEncoder] = None
    canvas = (0, 0)
    timestamp = 0
    try:
        with session():
            for index in range(len(frames)):
                try:
                    with open_bitmap(read_once(frames[index]), mode=mode) as bitmap:
                        size = bitmap.size()
                        if encoder is None:
                            canvas = size
                            encoder = AnimEncoder(*size, kmin=kmin, kmax=kmax, allow_mixed=allow_mixed,
                                                  minimize_size=minimize_size)
                        elif size != canvas:
                            raise SettingsError(f"{size[0]} x {size[1]} pixels, not the {canvas[0]} x {canvas[1]} "
                                                f"of frames[0] ({names[0]})")
                        encoder.add(bitmap, timestamp, config)
                except KestrinError as error:
                    raise _frame_error(error, index, names[index]) from None
                timestamp += listed[index]
                if progress is not None and progress(round((index + 1) / len(frames) * 100)) is False:
                    break
            data = encoder.finish(timestamp)
    finally:
        if encoder is not None:
            encoder.close()
    data = remux(data, chunks, loop=loop, background=bgcolor)
    if out is None:
        return data
    write_output(out, data)
    return None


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
