"""Rectangles of the screen recorded into animated WebP files."""

from __future__ import annotations

import contextlib
import ctypes
import signal
import sys
import threading
from typing import Any, Iterator, Optional, Sequence

from ._library import load
from ._paths import PathLike, wide
from ._progress import Progress
from ._screen import Region, primary_monitor, wayland_note, whole_screen
from .errors import KestrinError, SettingsError
from .producers import _check_loop, _run
from .settings import Number, encoder_config

#: The recorders by name: 32-bit GDI screen copies, 24-bit copies on the
#: 32-bit tick count, and graphics capture of the primary monitor.
RECORD_BACKENDS = {
    "gdi": "WebP_CreateWebPCreateAnimFromScreenCapture",
    "gdi24": "WebP_CreateWebPCreateAnimFromScreenCaptureXP",
    "capture": "WebP_CreateWebPCreateAnimFromGraphicsCapture",
}
# The backend that sees the primary monitor only, in its own coordinates.
_MONITOR_BACKEND = "capture"
# seconds x 1000 must fit the recorders' 32 bits.
_MAX_SECONDS = 2147483
_MAX_FPS = 65535


def _whole_number(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise SettingsError(f"{name}={value!r} is outside {low} to {high}")
    return value


def _region(region: Optional[Sequence[int]]) -> Optional[Region]:
    if region is None:
        return None
    values = list(region)
    if len(values) != 4 or not all(isinstance(v, int) and not isinstance(v, bool) for v in values):
        raise SettingsError(f"region={region!r} is not (x, y, width, height) in whole pixels")
    if values[2] < 1 or values[3] < 1:
        raise SettingsError(f"region={region!r}: the width and the height must be 1 or more")
    return Region(*values)


def _areas(region: Optional[Region], backend: str) -> tuple[Region, Region]:
    """The region in screen coordinates (what messages name) and the one the
    backend is called with. Graphics capture sees the primary monitor only:
    the region is clipped to it and given from the monitor's corner."""
    if backend != _MONITOR_BACKEND:
        area = region or whole_screen()
        return area, area
    monitor = primary_monitor()
    area = monitor if region is None else region.overlap(monitor)
    if area is None:
        raise SettingsError(f"region={tuple(region or ())!r} lies off the primary monitor ({monitor.geometry()}), "
                            f"the only one the capture backend records")
    return area, Region(area.x - monitor.x, area.y - monitor.y, area.width, area.height)


@contextlib.contextmanager
def _interrupt_ends_recording() -> Iterator[list[bool]]:
    """While it lasts, Ctrl-C only marks the recording to end ([True]): a
    KeyboardInterrupt raised inside the recorder's callback could be lost in
    ctypes, which drops what a callback raises outside its own code. Python's
    own handler only, and only on the main thread, where handlers run."""
    interrupted = [False]
    if threading.current_thread() is not threading.main_thread() or \
            signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        yield interrupted
        return

    def mark(_signal: int, _frame: Any) -> None:
        interrupted[0] = True

    signal.signal(signal.SIGINT, mark)
    try:
        yield interrupted
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)
        # Also when the recording failed for it (stopped before its first frame).
        if interrupted[0]:
            raise KeyboardInterrupt


def record(out: PathLike, *, region: Optional[Sequence[int]] = None, seconds: int = 10, fps: int = 10,
           cursor: bool = False, backend: str = "gdi", loop: int = 0, quality: Number = 75, lossless: bool = False,
           method: int = 4, preset: str = "default", progress: Optional[Progress] = None, **settings: Any) -> None:
    """Records a rectangle of the screen ($DISPLAY) into an animated WebP:
    ``region`` (x, y, width, height), the whole screen when not given, for
    ``seconds`` at ``fps`` frames per second; each frame shows the screen at
    its time. ``cursor`` draws the mouse cursor in. ``backend`` is one of
    RECORD_BACKENDS. ``progress`` is called before every frame with the
    percent of the time gone; returning False ends the recording sooner, as
    Ctrl-C does (the KeyboardInterrupt goes on once the frames so far are
    written). Encoder settings as for encode().

    ``backend="capture"`` records through the graphics-capture library
    (Scrivel_x64.so beside the toolkit library): the primary monitor only,
    ``region`` (still in screen coordinates) clipped to it and the whole
    monitor when not given; once every 1/``fps`` s it takes the newest frame
    if the screen changed, so a still screen gives few frames. When it ends
    it prints its statistics lines on standard output (file descriptor 1).

    Example::

        kestrin.record("screen.webp", region=(0, 0, 800, 600), seconds=5, fps=15, quality=60)
    """
    if backend not in RECORD_BACKENDS:
        raise SettingsError(f"backend={backend!r} is none of {', '.join(RECORD_BACKENDS)}")
    _whole_number("seconds", seconds, 1, _MAX_SECONDS)
    _whole_number("fps", fps, 1, _MAX_FPS)
    _check_loop(loop)
    config = encoder_config(quality, lossless, method, preset, **settings)
    wanted = _region(region)
    try:
        _record(out, wanted, seconds, fps, cursor, backend, loop, config, progress)
    except KestrinError as error:
        note = None if isinstance(error, SettingsError) else wayland_note(backend)
        if note is None:
            raise
        raise KestrinError(f"{error.message}; {note}", code=error.code, call=error.call) from error


def _record(out: PathLike, region: Optional[Region], seconds: int, fps: int, cursor: bool, backend: str, loop: int,
            config: Any, progress: Optional[Progress]) -> None:
    area, call = _areas(region, backend)
    target = wide(out)
    export = getattr(load(), RECORD_BACKENDS[backend])
    with _interrupt_ends_recording() as interrupted:
        # A callback even without `progress`: Python code runs between
        # frames, so Ctrl-C is seen while the recording goes on.
        def step(percent: int) -> Optional[bool]:
            return False if interrupted[0] else progress(percent) if progress else None

        # What Python has buffered comes before the recorder's own lines.
        if sys.stdout is not None:
            sys.stdout.flush()
        _run(RECORD_BACKENDS[backend], area.describe(), out, step,
             lambda relay: export(call.x, call.y, call.width, call.height, seconds, fps, target, 1 if cursor else 0,
                                  loop, ctypes.byref(config), relay.callback))
