"""The screen as the toolkit's screen layer sees it: the rectangle around
every monitor of the X display ($DISPLAY), and its primary monitor."""

from __future__ import annotations

import ctypes
import os
from typing import Any, NamedTuple, Optional

from ._library import load
from ._records import MONITORINFO, MonitorEnumProc
from .errors import KestrinError


class Region(NamedTuple):
    """A rectangle of the screen: left and top edges, width and height."""

    x: int
    y: int
    width: int
    height: int

    def geometry(self) -> str:
        """ "1920x1080 at 0,0"."""
        return f"{self.width}x{self.height} at {self.x},{self.y}"

    def describe(self) -> str:
        """How messages name it: "screen region 1920x1080 at 0,0"."""
        return f"screen region {self.geometry()}"

    def overlap(self, area: Region) -> Optional[Region]:
        """The part of this region inside `area`; None when they do not meet."""
        left, top = max(self.x, area.x), max(self.y, area.y)
        right = min(self.x + self.width, area.x + area.width)
        bottom = min(self.y + self.height, area.y + area.height)
        return Region(left, top, right - left, bottom - top) if right > left and bottom > top else None


_NO_DISPLAY = "screen: no X display to record (DISPLAY is not set, or its server cannot be reached)"
_MONITOR_DEFAULTTOPRIMARY = 1


def whole_screen() -> Region:
    """The rectangle around every monitor; KestrinError without a display."""
    edges: list[tuple[int, int, int, int]] = []

    def add(_monitor: Optional[int], _dc: Optional[int], rect: Any, _data: int) -> int:
        edges.append((rect.contents.left, rect.contents.top, rect.contents.right, rect.contents.bottom))
        return 1

    if not load().EnumDisplayMonitors(None, None, MonitorEnumProc(add), 0) or not edges:
        raise KestrinError(_NO_DISPLAY)
    left, top = min(e[0] for e in edges), min(e[1] for e in edges)
    right, bottom = max(e[2] for e in edges), max(e[3] for e in edges)
    return Region(left, top, right - left, bottom - top)


def primary_monitor() -> Region:
    """The primary monitor's rectangle, as the graphics-capture library picks
    it (the desktop window's monitor); KestrinError without a display."""
    library = load()
    desktop = library.GetDesktopWindow()
    info = MONITORINFO(cbSize=ctypes.sizeof(MONITORINFO))
    if not desktop or not library.GetMonitorInfoA(library.MonitorFromWindow(desktop, _MONITOR_DEFAULTTOPRIMARY),
                                                   ctypes.byref(info)):
        raise KestrinError(_NO_DISPLAY)
    edges = info.rcMonitor
    return Region(edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top)


class _MONITORINFOEXA(ctypes.Structure):
    _fields_ = [("info", MONITORINFO), ("szDevice", ctypes.c_char * 32)]


def _xwayland() -> bool:
    """Whether the X display is Xwayland: the screen layer names its monitors
    after RandR's outputs, which Xwayland calls XWAYLAND0, XWAYLAND1, ..."""
    library = load()
    desktop = library.GetDesktopWindow()
    info = _MONITORINFOEXA()
    info.info.cbSize = ctypes.sizeof(_MONITORINFOEXA)
    return bool(desktop) and bool(library.GetMonitorInfoA(
        library.MonitorFromWindow(desktop, _MONITOR_DEFAULTTOPRIMARY), ctypes.byref(info.info))) and \
        info.szDevice.startswith(b"XWAYLAND")


def wayland_note(backend: str) -> Optional[str]:
    """On a Wayland desktop, what a failed recording through ``backend`` most
    likely met there and what to do; None elsewhere."""
    if _xwayland():
        if backend == "capture":
            return ("this is a Wayland session: the capture backend records it through the desktop's screen-cast "
                    "portal (xdg-desktop-portal with a backend for this desktop) and PipeWire, and either is "
                    "missing or the cast was refused")
        return ("this is a Wayland session: its X display (Xwayland) holds X clients' windows only, not the "
                "screen; record with backend=\"capture\", which goes through the desktop's screen-cast portal")
    if not load().GetDesktopWindow() and (os.environ.get("WAYLAND_DISPLAY") or
                                          os.environ.get("XDG_SESSION_TYPE") == "wayland"):
        return ("this is a Wayland session without Xwayland: the recorders need its X display for the monitors "
                "(record with backend=\"capture\" once Xwayland runs)")
    return None
