"""What callers hand in where an image is read, and the names messages give
each: a path, the bytes of an image file, a binary file object, a Pillow
image, a numpy array or a kestrin.Image."""

from __future__ import annotations

import io
import os
from typing import Any, BinaryIO, Union

from ._foreign import array_describe, is_array, is_pil_image, pil_describe
from ._paths import PathLike, display_name
from .errors import KestrinError
from .image import Image

#: What the functions that read an image take (a PIL.Image.Image and a numpy
#: array of pixels too, where their libraries are installed).
Source = Union[Image, PathLike, bytes, bytearray, memoryview, BinaryIO, Any]
#: What the functions that read a WebP file take.
FileSource = Union[PathLike, bytes, bytearray, memoryview, BinaryIO]

BYTES_NAME = "image bytes"
_EXPECTED = "a path, bytes, a binary file object, a PIL image, a numpy array or a kestrin.Image"


def is_path(source: Any) -> bool:
    return isinstance(source, (str, os.PathLike))


def is_encoded(source: Any) -> bool:
    return isinstance(source, (bytes, bytearray, memoryview))


def is_file_object(source: Any) -> bool:
    return callable(getattr(source, "read", None)) and not is_path(source)


def _file_object_name(source: Any) -> str:
    name = getattr(source, "name", None)
    return name if isinstance(name, str) and name else f"<{type(source).__name__}>"


class NamedBytes(bytes):
    """The bytes read from a file object, with the name messages give them."""

    name: str


def named_bytes(data: bytes, name: str) -> NamedBytes:
    read = NamedBytes(data)
    read.name = name
    return read


def source_name(source: Source) -> str:
    """The name messages give the source; raises TypeError for what is none."""
    if isinstance(source, Image):
        return repr(source)
    if isinstance(source, NamedBytes):
        return source.name
    if is_encoded(source):
        return BYTES_NAME
    if is_path(source):
        return display_name(source)
    if is_pil_image(source):
        return pil_describe(source)
    if is_array(source):
        return array_describe(source)
    if is_file_object(source):
        name = _file_object_name(source)
        if isinstance(source, io.TextIOBase):
            raise TypeError(f"{name}: is open for text; open it in binary mode ('rb')")
        return name
    raise TypeError(f"expected {_EXPECTED}, not {type(source).__name__}")


def read_file_object(source: Any) -> bytes:
    """All bytes of a binary file object, from its start when it can seek
    there (as Pillow reads one), else from where it is."""
    name = source_name(source)
    try:
        if getattr(source, "seekable", lambda: False)():
            source.seek(0)
        data = source.read()
    except (OSError, ValueError) as error:
        raise KestrinError(f"{name}: cannot be read ({error})") from None
    if isinstance(data, str):
        raise TypeError(f"{name}: is open for text; open it in binary mode ('rb')")
    if not is_encoded(data):
        raise TypeError(f"{name}: read() gave {type(data).__name__}, not bytes")
    return bytes(data)


def read_once(source: Source) -> Source:
    """A file object's bytes, read now (named as the file), so that work that
    looks at a source twice reads a stream once; other sources as they are."""
    if is_file_object(source) and not isinstance(source, Image):
        return named_bytes(read_file_object(source), source_name(source))
    return source


def file_source_name(source: FileSource) -> str:
    """source_name() for the functions that read a WebP file."""
    if is_path(source) or is_encoded(source) or is_file_object(source):
        return source_name(source)
    raise TypeError(f"expected a path, bytes or a binary file object, not {type(source).__name__}")
