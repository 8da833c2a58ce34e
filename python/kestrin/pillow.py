"""Saving Pillow images as WebP the way Pillow's own save() does, so that a
script swaps one call: ``image.save(out, "WEBP", save_all=True,
append_images=rest, duration=..., loop=...)`` becomes
``kestrin.save_pil([image, *rest], out, duration=..., loop=...)``."""

from __future__ import annotations

from collections import abc
from typing import Any, Optional, Sequence, Union

from ._foreign import is_pil_image
from ._paths import Output, output_name
from .errors import SettingsError
from .producers import animate
from .settings import Number
from .still import encode

# Pillow's WebP defaults, which a swapped call keeps.
_PILLOW_QUALITY = 80
_PILLOW_METHOD = {False: 4, True: 0}  # still, animation
_PILLOW_KEY_FRAMES = {False: (3, 5), True: (9, 17)}
_TRANSPARENT = (0, 0, 0, 0)
# A frame whose image gives no duration (or 0) shows this long, as img2webp's.
_DEFAULT_DURATION = 100


def save_pil(images: Union[Any, Sequence[Any]], out: Output, format: Optional[str] = None, *,
             save_all: bool = True, append_images: Sequence[Any] = (), duration: Union[int, Sequence[int], None] = None,
             loop: int = 0, quality: Number = _PILLOW_QUALITY, lossless: bool = False, method: Optional[int] = None,
             alpha_quality: int = 100, exact: bool = False, minimize_size: bool = False, kmin: Optional[int] = None,
             kmax: Optional[int] = None, allow_mixed: bool = False,
             background: Optional[tuple[int, int, int, int]] = None, icc_profile: Any = None, exif: Any = None,
             xmp: Any = None, **settings: Any) -> None:
    """Saves Pillow images as a WebP file (a path or a binary file object),
    taking the arguments Pillow's ``save()`` takes for WebP, with its defaults
    (quality 80; method 4 for a still, 0 for an animation; key frames every
    3-5 frames lossy and 9-17 lossless; the background the first image's
    info names, else transparent), so that the same images and arguments give
    the same file. ``images`` is one image
    (all its frames; only the first when ``save_all`` is False) or a list;
    ``append_images`` follow. One frame in all makes a still WebP, as with
    Pillow. ``duration`` in ms is one value or one per frame, else each
    frame's own ``info["duration"]`` (100 where it has none). Metadata is
    written where given, as Pillow does. Any other WebPConfig field may be
    given by name.

    Example::

        kestrin.save_pil(frames, "clip.webp", duration=40, loop=0, quality=90)
    """
    if format is not None and format.upper() != "WEBP":
        raise SettingsError(f"save_pil writes WebP, not {format}")
    output_name(out)
    listed = [images] if is_pil_image(images) else list(images)
    pictures = [*listed, *append_images]
    for picture in pictures:
        if not is_pil_image(picture):
            raise TypeError(f"save_pil takes Pillow images, not {type(picture).__name__}")
    if not pictures:
        raise SettingsError("save_pil needs an image")
    frames = [frame for picture in pictures for frame in _frame_list(picture)] if save_all else [_Frame(pictures[0], pictures[0].tell())]
    # Pillow writes the metadata it is given, none from the images.
    animated = len(frames) > 1
    settings.update(quality=quality, lossless=lossless, alpha_quality=alpha_quality, exact=exact,
                    method=_PILLOW_METHOD[animated] if method is None else method,
                    icc_profile=b"" if icc_profile is None else icc_profile, exif=b"" if exif is None else exif,
                    xmp=b"" if xmp is None else xmp)
    if not animated:
        encode(frames[0].picture(), out, **settings)
        return
    default_kmin, default_kmax = _PILLOW_KEY_FRAMES[bool(lossless)]
    durations = duration if duration is not None else [frame.duration for frame in frames]
    animate(_Seeked(frames), durations, out, loop=loop, kmin=default_kmin if kmin is None else kmin,
            kmax=default_kmax if kmax is None else kmax, allow_mixed=allow_mixed, minimize_size=minimize_size,
            background=_background_of(pictures[0]) if background is None else background, **settings)


def _background_of(picture: Any) -> tuple[int, int, int, int]:
    """The background colour an image's info names (a GIF's is an index into
    its palette, opaque), else transparent."""
    named = picture.info.get("background")
    if isinstance(named, tuple) and len(named) in (3, 4):
        return (*named, 255)[:4] if len(named) == 3 else named
    palette = picture.getpalette() if isinstance(named, int) and picture.mode in ("P", "PA") else None
    if palette and 0 <= named < len(palette) // 3:
        return (*palette[3 * named:3 * named + 3], 255)
    return _TRANSPARENT


class _Frame:
    """One frame of a Pillow image: the image and its index, seeked to when used."""

    __slots__ = ("image", "index", "duration")

    def __init__(self, image: Any, index: int) -> None:
        self.image, self.index = image, index
        if index:
            image.seek(index)
        own = image.info.get("duration")
        self.duration = int(own) if isinstance(own, (int, float)) and own >= 1 else _DEFAULT_DURATION

    def picture(self) -> Any:
        if getattr(self.image, "n_frames", 1) > 1:
            self.image.seek(self.index)
        return self.image


def _frame_list(picture: Any) -> list[_Frame]:
    count = getattr(picture, "n_frames", 1)
    frames = [_Frame(picture, index) for index in range(count)]
    if count > 1:
        picture.seek(0)
    return frames


class _Seeked(abc.Sequence):
    """The frames as animate() takes them, each Pillow image seeked to its
    frame when it is taken, so a multi-frame image is never copied whole."""

    def __init__(self, frames: list[_Frame]) -> None:
        self._frames = frames

    def __len__(self) -> int:
        return len(self._frames)

    def __getitem__(self, index: Any) -> Any:
        return self._frames[index].picture()
