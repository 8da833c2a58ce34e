"""GDI+ sessions and bitmaps, held by the package so that callers never meet
them.

Some exports need a session of their caller's (their bitmaps are only usable
while one runs), and bitmaps must be disposed while it still does. The package
keeps one session of its own running while any of its work needs it, and owns
every bitmap it makes or receives in a Bitmap, disposed exactly once.
"""

from __future__ import annotations

import ctypes
import threading
from contextlib import contextmanager
from typing import Any, Iterator, Optional

from ._library import load
from ._pixels import numpy_or_none, reorder_array, reorder_bytes
from ._records import IMAGE_LOCK_MODE_READ, PIXEL_FORMAT_32BPP_ARGB, BitmapData, GdiplusStartupInput, GpRect
from .errors import KestrinError

# Reentrant: a finalizer may release a session from a garbage collection that
# runs while this thread holds the lock.
_lock = threading.RLock()
_users = 0
_token = 0


def acquire_session() -> None:
    """Starts the package's session if it is not running, and counts one user."""
    global _users, _token
    with _lock:
        if _users == 0:
            token = ctypes.c_size_t(0)
            startup = GdiplusStartupInput(1, None, 0, 0)
            status = load().GdiplusStartup(ctypes.byref(token), ctypes.byref(startup), None)
            if status != 0:
                raise KestrinError(f"toolkit: the GDI+ layer could not start (status {status})")
            _token = token.value
        _users += 1


def release_session() -> None:
    """Counts one user less, and ends the session after the last."""
    global _users
    with _lock:
        _users -= 1
        if _users == 0:
            load().GdiplusShutdown(_token)


@contextmanager
def session() -> Iterator[None]:
    acquire_session()
    try:
        yield
    finally:
        release_session()


class Bitmap:
    """A GDI+ bitmap the package owns, disposed once (within a session)."""

    __slots__ = ("handle", "_keep")

    def __init__(self, handle: Optional[int], keep: Any = None) -> None:
        self.handle = handle
        self._keep = keep  # memory the bitmap's pixels live in

    @classmethod
    def over_pixels(cls, width: int, height: int, stride: int, pixel_format: int, address: int,
                    keep: Any) -> "Bitmap":
        """A bitmap over the caller's pixels at `address`, which `keep` holds
        alive with it. The package hands such bitmaps only to calls that read
        them: `keep` may be an immutable bytes object."""
        handle = ctypes.c_void_p()
        status = load().GdipCreateBitmapFromScan0(width, height, stride, pixel_format, address, ctypes.byref(handle))
        if status != 0 or not handle.value:
            raise KestrinError(f"toolkit: no GDI+ bitmap of {width} x {height} could be made (status {status})")
        return cls(handle.value, keep)

    def __enter__(self) -> "Bitmap":
        return self

    def __exit__(self, *_: object) -> None:
        self.dispose()

    def dispose(self) -> None:
        if self.handle:
            load().GdipDisposeImage(self.handle)
        self.handle = None
        self._keep = None

    def size(self) -> tuple[int, int]:
        library = load()
        width, height = ctypes.c_uint32(0), ctypes.c_uint32(0)
        library.GdipGetImageWidth(self.handle, ctypes.byref(width))
        library.GdipGetImageHeight(self.handle, ctypes.byref(height))
        return width.value, height.value

    @contextmanager
    def locked(self, pixel_format: int = PIXEL_FORMAT_32BPP_ARGB) -> Iterator[BitmapData]:
        """The whole bitmap locked for reading in `pixel_format`."""
        library = load()
        width, height = self.size()
        rect = GpRect(0, 0, width, height)
        locked = BitmapData()
        status = library.GdipBitmapLockBits(self.handle, ctypes.byref(rect), IMAGE_LOCK_MODE_READ, pixel_format,
                                            ctypes.byref(locked))
        if status != 0 or not locked.Scan0:
            raise KestrinError(f"toolkit: the pixels of a {width} x {height} bitmap cannot be read (status {status})")
        try:
            yield locked
        finally:
            library.GdipBitmapUnlockBits(self.handle, ctypes.byref(locked))

    def pixel_format(self) -> int:
        value = ctypes.c_int32(0)
        load().GdipGetImagePixelFormat(self.handle, ctypes.byref(value))
        return value.value

    def pixels(self, mode: str = "BGRA") -> Any:
        """The pixels in `mode`'s channel order, rows top to bottom without
        padding: a new height x width x channels numpy array when numpy is
        installed, else bytes."""
        with self.locked() as locked:
            width, height, stride = locked.Width, locked.Height, locked.Stride
            row = width * 4
            numpy = numpy_or_none()
            if numpy is not None:
                rows = (ctypes.c_uint8 * (stride * height)).from_address(locked.Scan0)
                view = numpy.frombuffer(rows, numpy.uint8).reshape(height, stride)[:, :row]
                return reorder_array(view.reshape(height, width, 4), "BGRA", mode)
            if stride == row:
                bgra = ctypes.string_at(locked.Scan0, row * height)
            else:
                bgra = b"".join(ctypes.string_at(locked.Scan0 + y * stride, row) for y in range(height))
        return bgra if mode == "BGRA" else reorder_bytes(bgra, width, height, "BGRA", mode)
