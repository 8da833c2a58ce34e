"""The exports called directly, through ctypes declarations of the tests' own
(records packed by hand from the C headers), to hold the package's results
against."""

from __future__ import annotations

import ctypes
import struct
from pathlib import Path

from conftest import TOOLKIT

_lib = ctypes.CDLL(str(TOOLKIT))


def _u16(path: object) -> bytes:
    return str(path).encode("utf-16-le") + b"\0\0"


def anim_file_info(path: Path) -> tuple[int, tuple[int, int, int, int, float]]:
    """WebP_GetAnimFileInfo: (result, (width, height, frames, duration, fps))."""
    record = ctypes.create_string_buffer(24)
    result = _lib.WebP_GetAnimFileInfo(_u16(path), record)
    return result, struct.unpack("<IIIid", record.raw)


def image_quality(path: Path) -> int:
    return _lib.WebP_GetImageQuality(_u16(path))


def images_diff(first: Path, second: Path, metric: int) -> tuple[int, tuple[float, ...]]:
    values = (ctypes.c_float * 5)()
    pointer = ctypes.cast(values, ctypes.c_void_p)
    result = _lib.WebP_GetImagesDiffFromFile(_u16(first), _u16(second), metric, ctypes.byref(pointer))
    return result, tuple(values)


def decode_webp(data: bytes, order: str) -> tuple[int, int, bytes]:
    """libwebp's own WebPDecodeBGRA (which the toolkit's decoder hands on) or
    WebPDecodeRGBA: (width, height, pixels)."""
    width, height = ctypes.c_int(), ctypes.c_int()
    decode = getattr(_lib, f"WebPDecode{order}")
    decode.restype = ctypes.c_void_p
    pixels = decode(data, ctypes.c_size_t(len(data)), ctypes.byref(width), ctypes.byref(height))
    assert pixels, "libwebp did not decode the test's input"
    try:
        return width.value, height.value, ctypes.string_at(pixels, width.value * height.value * 4)
    finally:
        _lib.WebPFree(ctypes.c_void_p(pixels))


def frame_count(path: Path) -> int:
    count = _lib.WebP_GetAmountOfAnimFrames
    count.restype = ctypes.c_int64
    return count(_u16(path))


def make_and_delete_memory_dc() -> None:
    """A memory DC of the GDI layer, made and deleted again."""
    create, delete = _lib.CreateCompatibleDC, _lib.DeleteDC
    create.restype, create.argtypes = ctypes.c_void_p, [ctypes.c_void_p]
    delete.argtypes = [ctypes.c_void_p]
    dc = create(None)
    assert dc, "the GDI layer made no memory DC"
    assert delete(dc)
