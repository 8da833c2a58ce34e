"""record() on a Wayland desktop of the test's own: the GDI backends fail
with a message that names the Wayland session and the backend that works,
and backend="capture" records the native window through the portal. Each
runs in a Python of its own, whose screen layer opens the session's display."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from conftest import BUILD, ROOT
from wayland import WaylandWindow, missing_programs, wayland_session

RECORD = """
import sys, kestrin
try:
    kestrin.record(sys.argv[1], seconds=int(sys.argv[3]), backend=sys.argv[2], lossless=True)
    print("written")
except kestrin.KestrinError as error:
    print(error.code, error)
"""


def record(session: dict[str, str], out: str, backend: str, seconds: int) -> str:
    environment = {**os.environ, **session, "PYTHONPATH": str(ROOT / "python")}
    # Standard output: the toolkit's diagnostic lines, then the result.
    return subprocess.run([sys.executable, "-c", RECORD, out, backend, str(seconds)], env=environment,
                          capture_output=True, text=True, timeout=120, check=True).stdout


def test_record_on_wayland(tmp_path) -> None:
    missing = missing_programs()
    if missing:
        pytest.skip(f"{', '.join(missing)} not installed")
    import kestrin

    with wayland_session(BUILD) as session:
        window = WaylandWindow(BUILD, session)
        try:
            for backend in ("gdi", "gdi24"):
                said = record(session, str(tmp_path / "gdi.webp"), backend, 1).splitlines()[-1]
                assert said.startswith("-11 "), said
                assert "this is a Wayland session" in said and 'backend="capture"' in said, said
                assert not (tmp_path / "gdi.webp").exists()
            window.fill(0x3080E0)
            said = record(session, str(tmp_path / "capture.webp"), "capture", 1)
        finally:
            window.close()
    assert "written" in said, said
    # A still window gives one frame: a still image.
    image = kestrin.decode(tmp_path / "capture.webp").to_pil()
    assert image.size == (320, 240)
    assert image.getpixel((160, 120))[:3] == image.getpixel((0, 0))[:3] == (0x30, 0x80, 0xE0)
