"""Pillow images and numpy arrays as callers hand them in: recognised without
importing either library, checked, and their pixels taken in one copy."""

from __future__ import annotations

import sys
from typing import Any, Optional

from ._pixels import MODES, check_mode
from .errors import SettingsError

# Pillow modes whose pixels carry alpha; other modes become RGB unless their
# info names a transparent colour.
_PIL_ALPHA_MODES = frozenset({"RGBA", "RGBa", "LA", "La", "PA"})


def is_pil_image(value: Any) -> bool:
    # Only an imported Pillow can have made one.
    module = sys.modules.get("PIL.Image")
    return module is not None and isinstance(value, module.Image)


def is_array(value: Any) -> bool:
    module = sys.modules.get("numpy")
    return module is not None and isinstance(value, module.ndarray)


def pil_has_alpha(picture: Any) -> bool:
    return picture.mode in _PIL_ALPHA_MODES or "transparency" in picture.info


def pil_rgb(picture: Any) -> Any:
    """The picture in "RGBA" or "RGB", converted by Pillow when its mode is
    another (P, LA, I;16, CMYK ...)."""
    mode = "RGBA" if pil_has_alpha(picture) else "RGB"
    if picture.mode == mode:
        return picture
    try:
        return picture.convert(mode)
    except (ValueError, TypeError, OSError) as error:
        if mode == "RGBA" and picture.mode not in _PIL_ALPHA_MODES:
            # A transparent colour Pillow cannot apply (info carried over from
            # another mode, as from P to 1) makes nothing transparent.
            try:
                return picture.convert("RGB")
            except (ValueError, TypeError, OSError):
                pass
        raise SettingsError(f"Pillow cannot convert a {picture.mode} image to {mode} ({error})") from None


def pil_describe(picture: Any) -> str:
    return f"<PIL image {picture.width}x{picture.height} {picture.mode}>"


def array_mode(array: Any, mode: Optional[str]) -> str:
    """The channel order of an array of pixels: `mode`, or RGBA / RGB by its
    channels; raises for an array that holds no such pixels."""
    shape = tuple(array.shape)
    if array.ndim != 3 or shape[2] not in (3, 4) or str(array.dtype) != "uint8":
        raise SettingsError(f"an image array is height x width x 3 or 4 of uint8, not {shape} {array.dtype}")
    if shape[0] < 1 or shape[1] < 1:
        raise SettingsError(f"an image array of {shape} has no pixels")
    if mode is None:
        return "RGBA" if shape[2] == 4 else "RGB"
    if check_mode(mode) != shape[2]:
        raise SettingsError(f"a {mode} image array is height x width x {MODES[mode]}, not {shape}")
    return mode


def array_describe(array: Any) -> str:
    return f"<array {'x'.join(map(str, array.shape))} {array.dtype}>"
