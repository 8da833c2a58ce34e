"""Whole files read and written through the toolkit, and the WebP features
libwebp finds in bytes."""

from __future__ import annotations

import ctypes
import os
import shutil
from contextlib import contextmanager
from typing import Iterator, Optional

from ._inputs import FileSource, file_source_name, is_file_object, is_path, read_file_object
from ._library import load
from ._messages import TABLES, result_error
from ._paths import Output, PathLike, check_input, display_name, is_file_object_output, output_name, wide
from ._paths import write_failure_reason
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


@contextmanager
def private_copy(source: FileSource) -> Iterator[tuple[str, str]]:
    """The name messages give the source, and the path of a private copy of
    its bytes in memory, for exports that read a file by name: bytes
    and file objects get one, and so does a file whose bytes must not change
    between two reads of an export."""
    name = file_source_name(source)
    if is_path(source):
        check_input(source)
    copy = os.memfd_create("kestrin-input", os.MFD_CLOEXEC)
    try:
        try:
            with open(copy, "wb", closefd=False) as target:
                if is_path(source):
                    # Without waiting: a FIFO with nobody writing reads as empty.
                    reading = os.open(name, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
                    with open(reading, "rb") as file:
                        shutil.copyfileobj(file, target)
                else:
                    target.write(read_file_object(source) if is_file_object(source) else source)
        except OSError as error:
            raise KestrinError(f"{name}: cannot be read ({error.strerror})") from None
        yield name, f"/proc/self/fd/{copy}"
    finally:
        os.close(copy)


def bytes_address(data: bytes) -> int:
    """Where the bytes of an immutable bytes object lie, for calls that only read them."""
    return ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value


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


def write_output(out: Output, data: bytes) -> None:
    """Writes the bytes where the caller asked: a file by name whole or not
    at all, with the toolkit's writer (a failure leaves what was there), or a
    binary file object, at its position."""
    name = output_name(out)
    if is_file_object_output(out):
        try:
            out.write(data)
        except OSError as error:
            raise KestrinError(f"{name}: cannot be written ({error.strerror or error})") from None
        return
    library = load()
    if library.WriteWholeFileW(wide(name), data, len(data)) == WHOLE_FILE_WRITTEN:
        return
    error = library.GetLastError()
    words = TABLES["WriteWholeFileW"].get(error)
    reason = write_failure_reason(name) or (words.cause if words else f"error {error}")
    raise KestrinError(f"{name}: cannot be written ({reason})")
