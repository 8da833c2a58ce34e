"""The exceptions the package raises."""

from __future__ import annotations

import errno
from typing import Optional


class KestrinError(Exception):
    """A toolkit operation failed; the message names the file and the cause.

    ``code`` is the result code of the export that failed (None when the
    package refused the call before making it) and ``call`` the export's name.

    Example::

        try:
            kestrin.gif_to_webp("clip.gif", "clip.webp")
        except kestrin.KestrinError as error:
            print(error)  # clip.gif: not an animation (it has one frame)
    """

    def __init__(self, message: str, *, code: Optional[int] = None, call: Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.code = code
        self.call = call

    def __str__(self) -> str:
        return self.message


class MissingFileError(KestrinError, FileNotFoundError):
    """An input file does not exist; also a ``FileNotFoundError``.

    Example::

        try:
            kestrin.info("gone.webp")
        except FileNotFoundError as error:
            print(error.filename)  # gone.webp
    """

    def __init__(self, message: str, *, filename: str, code: Optional[int] = None,
                 call: Optional[str] = None) -> None:
        KestrinError.__init__(self, message, code=code, call=call)
        self.errno = errno.ENOENT
        self.strerror = "no such file"
        self.filename = filename


class SettingsError(KestrinError, ValueError):
    """Encoder settings or arguments that libwebp or the toolkit refuse; also a
    ``ValueError``.

    Example::

        try:
            kestrin.encode("photo.png", "photo.webp", method=9)
        except ValueError as error:
            print(error)  # encoder settings: libwebp rejected the encoder settings (method=9)
    """
