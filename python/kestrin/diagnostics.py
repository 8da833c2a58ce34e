"""What the platform layer holds alive, for checking that work released what
it made."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass

from ._library import load


@dataclass(frozen=True)
class LiveObjects:
    """GDI+ sessions running, live GDI+ images and bitmaps, and live GDI
    bitmaps, across the process.

    Example::

        print(kestrin.live_objects())  # LiveObjects(gdiplus_sessions=0, gdiplus_objects=0, gdi_objects=0)
    """

    gdiplus_sessions: int
    gdiplus_objects: int
    gdi_objects: int


def live_objects() -> LiveObjects:
    """The platform layer's counts of what is alive now.

    Example::

        before = kestrin.live_objects()
        kestrin.decode("photo.webp")
        assert kestrin.live_objects().gdiplus_objects == before.gdiplus_objects
    """
    library = load()
    sessions, objects = ctypes.c_uint32(0), ctypes.c_uint32(0)
    library.GdiplusDiagnosticCounts(ctypes.byref(sessions), ctypes.byref(objects))
    return LiveObjects(sessions.value, objects.value, library.GdiDiagnosticObjectCount())
