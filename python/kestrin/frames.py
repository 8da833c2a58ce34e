"""The frames of an animated WebP: in memory, one at a time, or as image files."""

from __future__ import annotations

import ctypes
import os
import weakref
from dataclasses import dataclass
from typing import Any, Optional

from ._files import private_copy
from ._gdiplus import Bitmap, acquire_session, release_session
from ._inputs import FileSource
from ._library import load
from ._messages import result_error
from ._paths import PathLike, check_input, display_name, wide
from ._records import AnimFileInfo, BitmapFrameEntry
from ._pixels import check_mode
from ._sources import check_noise
from .errors import KestrinError, SettingsError
from .image import Image

#: The image formats frames can be written in.
FRAME_FORMATS = ("png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp")


@dataclass(frozen=True)
class Frame:
    """One frame of an animation: its index from 0, the whole canvas as
    pixels ("RGBA" unless frames() was asked for another order), and how long
    it shows, in milliseconds.

    Example::

        longest = max(kestrin.frames("clip.webp"), key=lambda frame: frame.duration)
    """

    index: int
    image: Image
    duration: int


def _why_no_frames(name: str, path_wide: bytes) -> KestrinError:
    """Why an animation's frames cannot be had, in the words of the
    animation reader (which tells still images, damage and other files apart)."""
    record = AnimFileInfo()
    reason = load().WebP_GetAnimFileInfo(path_wide, ctypes.byref(record))
    # Read whole here, so a frame failed to decode before.
    return result_error("WebP_GetAnimFileInfo", -7 if reason == 1 else reason, input=name)


def _release_frames(entries: Any) -> None:
    """Disposes the bitmaps not handed out yet, then lets the session go."""
    for entry in entries:
        if entry.bitmap:
            Bitmap(entry.bitmap).dispose()
            entry.bitmap = None
    release_session()


class Frames:
    """An iterator over the frames of an animated WebP file, each copied once
    out of the bitmap the toolkit decoded it into, which is then disposed.
    Close it (or use it in a ``with`` block) to release frames not read; a
    forgotten one is released when it is collected.

    Example::

        with kestrin.frames("clip.webp") as frames:
            for frame in frames:
                print(frame.index, frame.duration, frame.image.size)
    """

    def __init__(self, source: FileSource, smooth_noise: int = 0, mode: str = "RGBA") -> None:
        check_noise(smooth_noise)
        check_mode(mode)
        self._mode = mode
        # The export fills an array sized by an earlier count of the frames: a
        # file that changed in between would make it write past the end. A
        # private copy in memory cannot change.
        with private_copy(source) as (name, copy):
            self._extract(name, wide(copy), smooth_noise)

    def _extract(self, name: str, path_wide: bytes, smooth_noise: int) -> None:
        library = load()
        count = library.WebP_GetAmountOfAnimFrames(path_wide)
        if count <= 0:
            raise _why_no_frames(name, path_wide)
        self._entries = (BitmapFrameEntry * count)()
        self._count = count
        self._next = 0
        self._canvas: Optional[tuple[int, int]] = None
        # The package's session keeps the bitmaps usable whatever the toolkit
        # does with the session the export leaves running; it ends (once) when
        # the frames are released.
        acquire_session()
        self._release = weakref.finalize(self, _release_frames, self._entries)
        first = ctypes.cast(self._entries, ctypes.POINTER(BitmapFrameEntry))
        result = library.WebP_ExtractAnimFramesToMem(path_wide, ctypes.byref(first), 1 if smooth_noise else 0,
                                                     smooth_noise)
        if result != 1:
            self.close()
            raise _why_no_frames(name, path_wide)

    def __len__(self) -> int:
        return self._count

    def __iter__(self) -> "Frames":
        return self

    def __next__(self) -> Frame:
        if self._next >= self._count or not self._release.alive:
            self.close()
            raise StopIteration
        index = self._next
        entry = self._entries[index]
        self._next += 1
        with Bitmap(entry.bitmap) as bitmap:
            entry.bitmap = None
            if self._canvas is None:
                self._canvas = bitmap.size()
            width, height = self._canvas
            frame = Frame(index, Image._over(width, height, self._mode, bitmap.pixels(self._mode)), entry.durationMs)
        if self._next == self._count:
            self.close()
        return frame

    def close(self) -> None:
        """Releases the frames not read yet."""
        self._release()

    def __enter__(self) -> "Frames":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()


def frames(source: FileSource, *, mode: str = "RGBA", smooth_noise: int = 0) -> Frames:
    """The frames of an animated WebP (a path, its bytes or a binary file
    object) with their durations, one at a time, in the channel order
    ``mode`` ("RGBA", "RGB", "BGRA" or "BGR"). ``smooth_noise`` from 1 to 64
    adds uniform noise of that amount.

    Example::

        for frame in kestrin.frames("clip.webp"):
            frame.image.to_pil().save(f"frame{frame.index}.png")
    """
    return Frames(source, smooth_noise, mode)


def extract(path: PathLike, folder: PathLike, format: str = "png") -> int:
    """Writes every frame of an animated WebP file into ``folder`` (made when
    missing) as ``<number>_<name>.<format>``; returns the number written.

    Example::

        kestrin.extract("clip.webp", "frames", format="png")  # frames/1_clip.png, ...
    """
    if format not in FRAME_FORMATS:
        raise SettingsError(f"unknown frame format {format!r} ({', '.join(FRAME_FORMATS)})")
    name = check_input(path)
    folder_name = display_name(folder)
    try:
        os.makedirs(folder_name, exist_ok=True)
    except OSError as error:
        raise KestrinError(f"{folder_name}: the folder cannot be made ({error.strerror})") from None
    if not os.path.isdir(folder_name):
        raise KestrinError(f"{folder_name}: not a folder")
    # The toolkit puts the frame names right after the folder text.
    folder_wide = wide(folder_name if folder_name.endswith("/") else folder_name + "/")
    path_wide = wide(path)
    library = load()
    expected = library.WebP_GetAmountOfAnimFrames(path_wide)
    if expected <= 0:
        raise _why_no_frames(name, path_wide)
    written = library.WebP_ExtractAnimFramesToDisk(path_wide, folder_wide, format.encode())
    if written < 0:
        raise result_error("WebP_ExtractAnimFramesToDisk", written, input=name, output=folder_name)
    if written < expected:
        raise KestrinError(f"{folder_name}: only {written} of {expected} frames could be written", code=written,
                           call="WebP_ExtractAnimFramesToDisk")
    return written
