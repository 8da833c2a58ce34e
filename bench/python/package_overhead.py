#!/usr/bin/env python3
"""What calling the toolkit through the Python package costs beyond the
exports' own time: kestrin.info() and kestrin.frames() on small files, each
against the same export calls made with ctypes arguments prepared once.

Usage: KESTRIN_BUILD_DIR=build bench/python/package_overhead.py [CALLS]
(default 10000 calls of info, a tenth as many of frames)."""

from __future__ import annotations

import ctypes
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KESTRIN_BUILD_DIR", ROOT / "build")).resolve()
os.environ.setdefault("KESTRIN_LIBRARY", str(BUILD / "bin" / "_Kestrin_x64.so"))
sys.path.insert(0, str(ROOT / "python"))

import kestrin  # noqa: E402
from kestrin import _gdiplus, _library, _records  # noqa: E402


def make_inputs(folder: Path) -> tuple[Path, Path]:
    frames = []
    for index, colour in enumerate(("red", "green", "blue")):
        frame = folder / f"f{index}.png"
        subprocess.run(["/usr/bin/convert", "-size", "64x48", f"xc:{colour}", frame], check=True)
        frames.append(frame)
    still, animation = folder / "still.webp", folder / "anim.webp"
    subprocess.run(["cwebp", "-quiet", "-q", "80", frames[0], "-o", still], check=True)
    subprocess.run(["img2webp", "-loop", "2", "-d", "40", *frames, "-o", animation], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return still, animation


def direct_info(library, wide: bytes, animated: bool) -> None:
    """The export calls kestrin.info() makes, with nothing around them."""
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = library.LoadWebPImageBin(wide, ctypes.byref(data))
    address = ctypes.addressof(data.contents)
    features = _records.WebPBitstreamFeatures()
    library.WebP_GetFeatures(address, size, ctypes.byref(features), _records.WEBP_DECODER_ABI_VERSION)
    if animated:
        record = _records.AnimFileInfo()
        library.WebP_GetAnimFileInfo(wide, ctypes.byref(record))
        webp = _records.WebPData(address, size)
        demuxer = library.WebPDemuxInternal(ctypes.byref(webp), 0, None, _records.WEBP_DEMUX_ABI_VERSION)
        library.WebPDemuxGetI(demuxer, 3)
        frame = _records.WebPIterator()
        if library.WebPDemuxGetFrame(demuxer, 1, ctypes.byref(frame)):
            while True:
                library.WebP_GetFeatures(frame.fragment.bytes, frame.fragment.size, ctypes.byref(features),
                                         _records.WEBP_DECODER_ABI_VERSION)
                if not library.WebPDemuxNextFrame(ctypes.byref(frame)):
                    break
            library.WebPDemuxReleaseIterator(ctypes.byref(frame))
        library.WebPDemuxDelete(demuxer)
    library.LocalFree(address)


def direct_frames(library, wide: bytes, count: int, width: int, height: int) -> None:
    """The export calls behind kestrin.frames(): one copy of each frame."""
    _gdiplus.acquire_session()
    entries = (_records.BitmapFrameEntry * count)()
    first = ctypes.cast(entries, ctypes.POINTER(_records.BitmapFrameEntry))
    library.WebP_ExtractAnimFramesToMem(wide, ctypes.byref(first), 0, 0)
    rect = _records.GpRect(0, 0, width, height)
    for entry in entries:
        locked = _records.BitmapData()
        library.GdipBitmapLockBits(entry.bitmap, ctypes.byref(rect), 1, _records.PIXEL_FORMAT_32BPP_ARGB,
                                   ctypes.byref(locked))
        ctypes.string_at(locked.Scan0, width * height * 4)
        library.GdipBitmapUnlockBits(entry.bitmap, ctypes.byref(locked))
        library.GdipDisposeImage(entry.bitmap)
    _gdiplus.release_session()


def per_call(package, exports, calls: int, rounds: int = 5) -> tuple[float, float]:
    """Microseconds a call, the best of alternating rounds of each (a busy
    machine slows single rounds, not the best)."""
    package(), exports()  # warm caches and the first-use loading
    best = [float("inf"), float("inf")]
    for _ in range(rounds):
        for side, function in enumerate((package, exports)):
            start = time.perf_counter()
            for _ in range(calls // rounds):
                function()
            best[side] = min(best[side], (time.perf_counter() - start) / (calls // rounds) * 1e6)
    return best[0], best[1]


def main() -> None:
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    library = _library.load()
    print(f"toolkit {library.path}, {calls} calls of info, {calls // 10} of frames")
    print(f"{'call':<34}{'package µs':>12}{'exports µs':>12}{'overhead µs':>13}")
    with tempfile.TemporaryDirectory() as folder:
        still, animation = make_inputs(Path(folder))
        facts = kestrin.info(animation)
        cases = [
            ("info(still 64x48)", calls, lambda: kestrin.info(still),
             lambda: direct_info(library, str(still).encode("utf-16-le") + b"\0\0", False)),
            ("info(animation 3 x 64x48)", calls, lambda: kestrin.info(animation),
             lambda: direct_info(library, str(animation).encode("utf-16-le") + b"\0\0", True)),
            ("list(frames(animation 3 x 64x48))", calls // 10, lambda: list(kestrin.frames(animation)),
             lambda: direct_frames(library, str(animation).encode("utf-16-le") + b"\0\0", facts.frames,
                                   facts.width, facts.height)),
        ]
        for label, count, package, exports in cases:
            ours, theirs = per_call(package, exports, count)
            print(f"{label:<34}{ours:>12.1f}{theirs:>12.1f}{ours - theirs:>13.1f}")


if __name__ == "__main__":
    main()
