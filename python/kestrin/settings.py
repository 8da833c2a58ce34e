"""Encoder settings as keyword arguments: libwebp's preset first, then every
setting given, checked by libwebp's own WebPValidateConfig."""

from __future__ import annotations

import ctypes
import difflib
from typing import Any, Union

from ._library import load
from ._records import CONFIG_FIELDS, FLOAT_CONFIG_FIELDS, WEBP_ENCODER_ABI_VERSION, WebPConfig
from .errors import KestrinError, SettingsError

#: libwebp's presets by name.
PRESETS = {"default": 0, "picture": 1, "photo": 2, "drawing": 3, "icon": 4, "text": 5}

# "pass" is a Python keyword; "pass_" stands for it.
_ALIASES = {"pass_": "pass"}
_INT_RANGE = (-(2**31), 2**31 - 1)

Number = Union[int, float]


def _field_value(name: str, value: Any) -> Number:
    if isinstance(value, bool):
        return int(value)
    if name in FLOAT_CONFIG_FIELDS and isinstance(value, (int, float)):
        return float(value)
    if isinstance(value, int):
        if not _INT_RANGE[0] <= value <= _INT_RANGE[1]:
            raise SettingsError(f"encoder settings: {name}={value} does not fit libwebp's setting")
        return value
    kind = "a number" if name in FLOAT_CONFIG_FIELDS else "an integer"
    raise TypeError(f"encoder setting {name} takes {kind}, not {value!r}")


def _preset_config(preset: str, quality: Number) -> WebPConfig:
    library = load()
    config = WebPConfig()
    if library.WebPConfigInitInternal(ctypes.byref(config), PRESETS[preset], float(quality),
                                      WEBP_ENCODER_ABI_VERSION):
        return config
    # libwebp checks the preset's configuration too: a quality it refuses, or
    # a libwebp this package's record does not fit.
    if library.WebPConfigInitInternal(ctypes.byref(WebPConfig()), PRESETS[preset], 75.0, WEBP_ENCODER_ABI_VERSION):
        raise SettingsError(f"encoder settings: libwebp rejected the encoder settings (quality={quality:g})",
                            call="WebPConfigInitInternal")
    raise KestrinError("toolkit: libwebp's encoder configuration does not match this package (version mismatch)")


def encoder_config(quality: Number = 75, lossless: bool = False, method: int = 4, preset: str = "default",
                   **settings: Any) -> WebPConfig:
    """The WebPConfig for these settings; raises SettingsError naming what
    libwebp refused, TypeError for a name libwebp's config does not have.

    Settings are WebPConfig's fields by libwebp's names (near_lossless, exact,
    alpha_quality, thread_level, sns_strength, ...; ``pass_`` for ``pass``).

    Example::

        config = encoder_config(quality=80, method=6, preset="photo", sns_strength=70)
    """
    if preset not in PRESETS:
        raise SettingsError(f"encoder settings: unknown preset {preset!r} ({', '.join(PRESETS)})")
    given: dict[str, Number] = {}
    for key, value in settings.items():
        name = _ALIASES.get(key, key)
        if name not in CONFIG_FIELDS:
            close = difflib.get_close_matches(key, [*CONFIG_FIELDS, "preset", "pass_"], n=1)
            hint = f" (did you mean {close[0]!r}?)" if close else ""
            raise TypeError(f"unknown encoder setting {key!r}{hint}")
        given[name] = _field_value(name, value)
    given = {"lossless": _field_value("lossless", lossless), "method": _field_value("method", method), **given}
    quality = _field_value("quality", quality)

    config = _preset_config(preset, quality)
    for name, value in given.items():
        setattr(config, name, value)
    if load().WebPValidateConfig(ctypes.byref(config)):
        return config
    # Name what libwebp refuses: each setting on its own over the preset.
    refused = [] if _valid(preset, quality, {}) else [f"quality={quality:g}"]
    refused += [f"{name}={value:g}" for name, value in given.items() if not _valid(preset, quality, {name: value})]
    shown = refused or [f"{name}={value:g}" for name, value in given.items()]
    raise SettingsError(f"encoder settings: libwebp rejected the encoder settings ({', '.join(shown)})",
                        call="WebPValidateConfig")


def _valid(preset: str, quality: Number, fields: dict[str, Number]) -> bool:
    config = _preset_config(preset, quality)
    for name, value in fields.items():
        setattr(config, name, value)
    return bool(load().WebPValidateConfig(ctypes.byref(config)))
