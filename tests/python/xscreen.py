"""A screen of the tests' own: an Xvfb server started with -displayfd (so
parallel runs each get a free display), stopped however the run ends, and a
small Xlib client (ctypes) that makes windows of one colour, sets monitors
and reads pixels back."""

from __future__ import annotations

import ctypes
import os
import select
import signal
import subprocess
import time
from typing import Optional

_START_TIMEOUT = 20.0
_PR_SET_PDEATHSIG = 1


def _die_with_parent() -> None:
    # The server goes when the test process goes, however it ends.
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class Xvfb:
    """An Xvfb server with one 24-bit screen of width x height."""

    def __init__(self, width: int, height: int) -> None:
        self.width, self.height = width, height
        reading, writing = os.pipe()
        try:
            self._process: Optional[subprocess.Popen[bytes]] = subprocess.Popen(
                ["Xvfb", "-displayfd", str(writing), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(writing,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        finally:
            os.close(writing)
        try:
            number = self._read_display_number(reading)
        finally:
            os.close(reading)
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not report a display")
        self.name = f":{number}"

    @staticmethod
    def _read_display_number(fd: int) -> str:
        text = b""
        deadline = time.monotonic() + _START_TIMEOUT
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return ""
            chunk = os.read(fd, 16)
            if not chunk:
                return ""
            text += chunk
        return text.decode().strip()

    def stop(self) -> None:
        process, self._process = self._process, None
        if process is None:
            return
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF
# A client's requests on windows that have gone (a playback's window read
# after the test destroyed it) are no reason to end the test process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


class _MonitorInfo(ctypes.Structure):
    """XRRMonitorInfo."""
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("mwidth", ctypes.c_int), ("mheight", ctypes.c_int),
                ("outputs", ctypes.c_void_p)]


def _xrandr() -> ctypes.CDLL:
    x = ctypes.CDLL("libXrandr.so.2")
    p, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    for name, result, arguments in (
            ("XRRAllocateMonitor", ctypes.POINTER(_MonitorInfo), [p, i]),
            ("XRRSetMonitor", None, [p, ul, ctypes.POINTER(_MonitorInfo)]),
            ("XRRFreeMonitors", None, [ctypes.POINTER(_MonitorInfo)])):
        function = getattr(x, name)
        function.restype, function.argtypes = result, arguments
    return x


def _xlib() -> ctypes.CDLL:
    x = ctypes.CDLL("libX11.so.6")
    p, ul, i, u = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    for name, result, arguments in (
            ("XOpenDisplay", p, [ctypes.c_char_p]), ("XCloseDisplay", i, [p]), ("XDefaultScreen", i, [p]),
            ("XRootWindow", ul, [p, i]), ("XCreateSimpleWindow", ul, [p, ul, i, i, u, u, u, ul, ul]),
            ("XMapWindow", i, [p, ul]), ("XDestroyWindow", i, [p, ul]), ("XSync", i, [p, i]),
            ("XSetWindowBackground", i, [p, ul, ul]), ("XClearWindow", i, [p, ul]),
            ("XGetImage", p, [p, ul, i, i, u, u, ul, i]), ("XGetPixel", ul, [p, i, i]), ("XDestroyImage", i, [p]),
            ("XSetErrorHandler", p, [p]), ("XInternAtom", ul, [p, ctypes.c_char_p, i])):
        function = getattr(x, name)
        function.restype, function.argtypes = result, arguments
    x.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))
    return x


class XClient:
    """A connection of the tests' own to a display."""

    def __init__(self, name: str) -> None:
        self._x = _xlib()
        self._display = self._x.XOpenDisplay(name.encode())
        if not self._display:
            raise RuntimeError(f"cannot connect to {name}")
        self._root = self._x.XRootWindow(self._display, self._x.XDefaultScreen(self._display))

    def close(self) -> None:
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def window(self, x: int, y: int, width: int, height: int, rgb: int) -> int:
        """A mapped top-level window filled with one colour (0xRRGGBB)."""
        window = self._x.XCreateSimpleWindow(self._display, self._root, x, y, width, height, 0, rgb, rgb)
        self._x.XMapWindow(self._display, window)
        self._x.XSync(self._display, 0)
        return window

    def fill(self, window: int, rgb: int) -> None:
        self._x.XSetWindowBackground(self._display, window, rgb)
        self._x.XClearWindow(self._display, window)
        self._x.XSync(self._display, 0)

    def destroy(self, window: int) -> None:
        self._x.XDestroyWindow(self._display, window)
        self._x.XSync(self._display, 0)

    def set_monitor(self, name: str, x: int, y: int, width: int, height: int, primary: bool) -> None:
        """A RandR monitor; on Xvfb it lasts while this connection does."""
        xrandr = _xrandr()
        monitor = xrandr.XRRAllocateMonitor(self._display, 0)
        if not monitor:
            raise RuntimeError("no memory for a monitor")
        info = monitor.contents
        info.name = self._x.XInternAtom(self._display, name.encode(), 0)
        info.primary, info.x, info.y, info.width, info.height = int(primary), x, y, width, height
        info.mwidth, info.mheight = width // 4, height // 4
        xrandr.XRRSetMonitor(self._display, self._root, monitor)
        xrandr.XRRFreeMonitors(monitor)
        self._x.XSync(self._display, 0)

    def pixels(self, window: int, width: int, height: int) -> list[int]:
        """The window's pixels as 0xRRGGBB, row by row; [] when it cannot be read."""
        image = self._x.XGetImage(self._display, window, 0, 0, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            return []
        try:
            return [self._x.XGetPixel(image, x, y) & 0xFFFFFF for y in range(height) for x in range(width)]
        finally:
            self._x.XDestroyImage(image)
