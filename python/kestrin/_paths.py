"""File names as callers give them (str or os.PathLike) and as the toolkit
takes them (null-terminated UTF-16), and the checks that let messages say why
a file was refused."""

from __future__ import annotations

import errno
import io
import os
import stat
from typing import Any, BinaryIO, Union

from .errors import KestrinError, MissingFileError

PathLike = Union[str, "os.PathLike[str]"]
#: Where a WebP the package makes goes: a file by name, or a binary file object.
Output = Union[PathLike, BinaryIO]


def display_name(path: PathLike) -> str:
    """The name as messages show it: as the caller wrote it."""
    return os.fsdecode(os.fspath(path))


def wide(path: PathLike) -> bytes:
    """The name as null-terminated UTF-16LE, for the exports."""
    name = display_name(path)
    try:
        return name.encode("utf-16-le") + b"\0\0"
    except UnicodeEncodeError:
        # A name from bytes that are not UTF-8 decodes to lone surrogates.
        raise KestrinError(f"{name!r}: the name is not valid UTF-8") from None


def check_input(path: PathLike) -> str:
    """The display name of a readable input file; raises why it is not one."""
    name = display_name(path)
    try:
        info = os.stat(name)
    except FileNotFoundError:
        raise MissingFileError(f"{name}: no such file", filename=name) from None
    except OSError as error:
        raise KestrinError(f"{name}: {error.strerror}") from None
    if stat.S_ISDIR(info.st_mode):
        raise KestrinError(f"{name}: is a folder, not a file")
    if not os.access(name, os.R_OK):
        raise KestrinError(f"{name}: cannot be read ({os.strerror(errno.EACCES)})")
    return name


def write_failure_reason(path: str) -> str:
    """Why an output could not be written, as far as the file system shows it
    afterwards; "" when nothing more can be said."""
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        return f"folder {folder} does not exist"
    if not os.access(folder, os.W_OK):
        return f"no permission to write in {folder}"
    if os.path.isdir(path):
        return "a folder of that name exists"
    return ""


def is_file_object_output(out: Any) -> bool:
    return callable(getattr(out, "write", None)) and not isinstance(out, (str, os.PathLike))


def output_name(out: Output) -> str:
    """The output as messages show it; raises TypeError for what is no output."""
    if is_file_object_output(out):
        name = getattr(out, "name", None)
        name = name if isinstance(name, str) and name else f"<{type(out).__name__}>"
        if isinstance(out, io.TextIOBase):
            raise TypeError(f"{name}: is open for text; open it in binary mode ('wb')")
        return name
    if not isinstance(out, (str, os.PathLike)):
        raise TypeError(f"the output is a path or a binary file object, not {type(out).__name__}")
    return display_name(out)
