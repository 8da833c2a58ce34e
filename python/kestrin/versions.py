"""The versions of the package, the toolkit library and libwebp."""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

from ._library import load


@dataclass(frozen=True)
class Versions:
    """What version() tells.

    Example::

        assert kestrin.version().toolkit == "0.5.1"
    """

    package: str
    toolkit: str
    libwebp: str
    library: Path  # the toolkit file the package loaded


def version() -> Versions:
    """The package's, the toolkit's and libwebp's versions, and where the
    toolkit was loaded from.

    Example::

        print(kestrin.version())
        # Versions(package='0.5.1', toolkit='0.5.1', libwebp='1.2.4', library=PosixPath('/usr/lib/_Kestrin_x64.so'))
    """
    from . import __version__

    library = load()
    packed = library.WebPGetDecoderVersion()
    libwebp = f"{(packed >> 16) & 0xFF}.{(packed >> 8) & 0xFF}.{packed & 0xFF}"
    return Versions(__version__, library.Web_DLL_Version2().decode("ascii"), libwebp, library.path)
