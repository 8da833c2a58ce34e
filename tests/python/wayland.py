"""A headless Wayland desktop of the test's own (tests/support/wayland's
`wayland-session`: sway with its Xwayland, PipeWire, the screen-cast portal)
and the tests' native Wayland client in it. The session is stopped on every
path, and no process of it may be left."""

from __future__ import annotations

import contextlib
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Iterator

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tests" / "support" / "wayland" / "wayland-session"
PROGRAMS = ("sway", "Xwayland", "pipewire", "wireplumber", "dbus-run-session", "xhost",
            "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr")
# What a sanitized Python preloads is not for the session's programs.
_NOT_PASSED_ON = ("LD_PRELOAD", "PYTHONMALLOC", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")


def missing_programs() -> list[str]:
    return [p for p in PROGRAMS if not (shutil.which(p) if "/" not in p else os.access(p, os.X_OK))]


def _read_line(stream: int, timeout: float) -> str:
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return ""
        chunk = os.read(stream, 1)
        if not chunk:
            return ""
        line += chunk
    return line.decode().strip()


def _left_running(folder: str) -> list[str]:
    marker = f"KESTRIN_WAYLAND_SESSION={folder}".encode()
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            environment = Path("/proc", entry, "environ").read_bytes().split(b"\0")
            if marker in environment:
                left.append(f"{entry} {Path('/proc', entry, 'comm').read_text().strip()}")
        except OSError:
            continue
    return left


@contextlib.contextmanager
def wayland_session(build: Path, width: int = 320, height: int = 240) -> Iterator[dict[str, str]]:
    """Yields the environment (WAYLAND_DISPLAY, DISPLAY, the bus) of a session
    whose one output is width x height."""
    folder = tempfile.mkdtemp(prefix="kestrin-wayland-")
    environment = {k: v for k, v in os.environ.items() if k not in _NOT_PASSED_ON}
    environment["KESTRIN_PORTAL_PRELOAD"] = str(build / "tests" / "support" / "wayland" /
                                                "libportal_screencopy_shim.so")
    session = subprocess.Popen([str(SCRIPT), folder, str(width), str(height)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment,
                               start_new_session=True)
    try:
        line = _read_line(session.stdout.fileno(), 90)
        assert line.startswith("ready "), f"the Wayland session did not come up ({line!r})"
        values = dict(word.split("=", 1) for word in line.split()[1:])
        yield {"WAYLAND_DISPLAY": values["WAYLAND_DISPLAY"], "DISPLAY": values["DISPLAY"],
               "DBUS_SESSION_BUS_ADDRESS": values["DBUS_SESSION_BUS_ADDRESS"], "XDG_SESSION_TYPE": "wayland"}
    finally:
        session.stdin.close()
        try:
            session.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()
        session.stdout.close()
        left = _left_running(folder)
        for process in left:
            os.kill(int(process.split()[0]), signal.SIGKILL)
        shutil.rmtree(folder, ignore_errors=True)
        assert not left, f"left running after the Wayland session: {left}"


class WaylandWindow:
    """The tests' Wayland client: one fullscreen window of one colour."""

    def __init__(self, build: Path, session: dict[str, str]) -> None:
        self._process = subprocess.Popen([str(build / "tests" / "support" / "wayland" / "wayland_test_client")],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         env={**{k: v for k, v in os.environ.items() if k not in _NOT_PASSED_ON},
                                              **session})
        assert _read_line(self._process.stdout.fileno(), 20).startswith("ready "), "the Wayland window did not show"

    def fill(self, rgb: int) -> None:
        self._process.stdin.write(f"fill {rgb:06x}\n".encode())
        self._process.stdin.flush()
        while True:
            line = _read_line(self._process.stdout.fileno(), 20)
            assert line, "the Wayland window did not show its colour"
            if line.startswith(f"shown {rgb:06x}"):
                return

    def close(self) -> None:
        self._process.stdin.close()
        try:
            self._process.wait(20)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._process.stdout.close()
