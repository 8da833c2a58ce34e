"""Whole files read and written through the toolkit, and the WebP features
libwebp finds in bytes."""

from __future__ import annotations

import ctypes
from typing import Optional

from ._library import load
from ._messages import TABLES, result_error
from ._paths import PathLike, check_input, display_name, wide, write_failure_reason
from ._records import WEBP_DECODER_ABI_VERSION, WebPBitstreamFeatures
from .errors import KestrinError

# libwebp's VP8StatusCode for bytes that are no WebP bitstream.
BITSTREAM_ERROR = 3
# WriteWholeFileW's success.
WHOLE_FILE_WRITTEN = 1


class FileBytes:
    """The bytes LoadWebPImageBin hands out, released with LocalFree once."""

    __slots__ = ("name", "wide", "address", "size")

    def __init__(self, path: PathLike) -> None:
        self.name = check_input(path)
        self.wide = wide(path)
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = load().LoadWebPImageBin(self.wide, ctypes.byref(data))
        if size <= 0:
            raise result_error("LoadWebPImageBin", size, input=self.name)
        self.address: Optional[int] = ctypes.addressof(data.contents)
        self.size = size

    def __enter__(self) -> "FileBytes":
        return self

    def __exit__(self, *_: object) -> None:
        if self.address:
            load().LocalFree(self.address)
        self.address = None


def query_features(address: int, size: int) -> tuple[int, WebPBitstreamFeatures]:
    """libwebp's status for the bytes, and their features when it is 0."""
    features = WebPBitstreamFeatures()
    status = load().WebP_GetFeatures(address, size, ctypes.byref(features), WEBP_DECODER_ABI_VERSION)
    return status, features


def webp_features(address: int, size: int, name: str) -> WebPBitstreamFeatures:
    """The features of WebP bytes; raises why they are not WebP."""
    status, features = query_features(address, size)
    if status != 0:
        raise result_error("WebP_GetFeatures", status, input=name)
    return features


def write_output(path: PathLike, data: bytes) -> None:
    """Writes the bytes where the caller asked, whole or not at all, with the
    toolkit's writer: a failure leaves what was there."""
    name = display_name(path)
    library = load()
    if library.WriteWholeFileW(wide(name), data, len(data)) == WHOLE_FILE_WRITTEN:
        return
    error = library.GetLastError()
    words = TABLES["WriteWholeFileW"].get(error)
    reason = write_failure_reason(name) or (words.cause if words else f"error {error}")
    raise KestrinError(f"{name}: cannot be written ({reason})")
