"""The screen as the toolkit's screen layer sees it: the rectangle around
every monitor of the X display ($DISPLAY)."""

from __future__ import annotations

from typing import Any, NamedTuple, Optional

from ._library import load
from ._records import MonitorEnumProc
from .errors import KestrinError


class Region(NamedTuple):
    """A rectangle of the screen: left and top edges, width and height."""

    x: int
    y: int
    width: int
    height: int

    def describe(self) -> str:
        """How messages name it: "screen region 1920x1080 at 0,0"."""
        return f"screen region {self.width}x{self.height} at {self.x},{self.y}"


def whole_screen() -> Region:
    """The rectangle around every monitor; KestrinError without a display."""
    edges: list[tuple[int, int, int, int]] = []

    def add(_monitor: Optional[int], _dc: Optional[int], rect: Any, _data: int) -> int:
        edges.append((rect.contents.left, rect.contents.top, rect.contents.right, rect.contents.bottom))
        return 1

    if not load().EnumDisplayMonitors(None, None, MonitorEnumProc(add), 0) or not edges:
        raise KestrinError("screen: no X display to record (DISPLAY is not set, or its server cannot be reached)")
    left, top = min(e[0] for e in edges), min(e[1] for e in edges)
    right, bottom = max(e[2] for e in edges), max(e[3] for e in edges)
    return Region(left, top, right - left, bottom - top)
