"""8-bit pixels from one channel order into another. numpy does the work when
it is installed (a few strided copies); without it byte slices do, slower but
alike."""

from __future__ import annotations

from typing import Any, Optional

from .errors import SettingsError

#: Channel orders of 8-bit samples, as the bytes lie in memory, and their channels.
MODES = {"BGRA": 4, "RGBA": 4, "BGR": 3, "RGB": 3}

_UNSET = object()
_numpy: Any = _UNSET


def numpy_or_none() -> Optional[Any]:
    """numpy, or None when it is not installed (looked for once)."""
    global _numpy
    if _numpy is _UNSET:
        try:
            import numpy
        except ImportError:
            numpy = None
        _numpy = numpy
    return _numpy


def check_mode(mode: str) -> int:
    """The channels of `mode`; raises for a mode that is none of ours."""
    if mode not in MODES:
        raise SettingsError(f"unknown channel order {mode!r} (RGBA, RGB, BGRA, BGR)")
    return MODES[mode]


def reorder_array(array: Any, source: str, target: str) -> Any:
    """A new C-contiguous height x width x channels array of `array` (any
    strides) in the `target` order; alpha 255 where the source has none."""
    numpy = numpy_or_none()
    height, width = array.shape[:2]
    channels = MODES[target]
    out = numpy.empty((height, width, channels), numpy.uint8)
    if source == target:
        out[...] = array
        return out
    swap = source[0] != target[0]  # B first against R first
    for channel in range(3):
        out[..., channel] = array[..., 2 - channel if swap else channel]
    if channels == 4:
        if MODES[source] == 4:
            out[..., 3] = array[..., 3]
        else:
            out[..., 3] = 255
    return out


def reorder_bytes(data: bytes, width: int, height: int, source: str, target: str) -> bytes:
    """Packed pixels of `data` (rows without padding) in the `target` order."""
    if source == target:
        return bytes(data)
    numpy = numpy_or_none()
    if numpy is not None:
        view = numpy.frombuffer(data, numpy.uint8).reshape(height, width, MODES[source])
        return reorder_array(view, source, target).tobytes()
    source_channels, target_channels = MODES[source], MODES[target]
    out = bytearray(b"\xff" * (width * height * target_channels))
    swap = source[0] != target[0]
    for channel in range(3):
        out[channel::target_channels] = data[(2 - channel if swap else channel)::source_channels]
    if source_channels == 4 and target_channels == 4:
        out[3::4] = data[3::4]
    return bytes(out)
