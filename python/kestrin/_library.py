"""Finding and loading the toolkit library.

The toolkit's dependencies (the platform libraries and libwebp) come with it,
so every C function the package calls is looked up through the toolkit's own
handle: the package always talks to the very libraries the toolkit uses.
"""

from __future__ import annotations

import ctypes
import os
import shutil
import subprocess
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, Callable, Iterator, Mapping, Optional

from ._records import PROTOTYPES
from .errors import KestrinError

LIBRARY_NAME = "_Kestrin_x64.so"
#: Names the toolkit file, or the folder that holds it.
ENVIRONMENT_VARIABLE = "KESTRIN_LIBRARY"


class LibraryNotFoundError(KestrinError, ImportError):
    """The toolkit library is in none of the places the package looks."""


def _prefix_library_folders(prefix: Path) -> list[Path]:
    multiarch = sysconfig.get_config_var("MULTIARCH")
    folders = [prefix / "lib" / multiarch] if multiarch else []
    return folders + [prefix / "lib", prefix / "lib64"]


def _pkg_config_folder(environ: Mapping[str, str]) -> Optional[Path]:
    """The library folder of an installation pkg-config knows (PKG_CONFIG_PATH)."""
    program = shutil.which("pkg-config", path=environ.get("PATH"))
    if not program:
        return None
    try:
        answer = subprocess.run([program, "--variable=libdir", "kestrin"], capture_output=True, text=True,
                                env=dict(environ), timeout=10, check=False)
    except (OSError, subprocess.SubprocessError):
        return None
    folder = answer.stdout.strip()
    return Path(folder).resolve() if answer.returncode == 0 and folder else None


def _candidates(environ: Mapping[str, str]) -> Iterator[tuple[str, Optional[Path]]]:
    """(description, folder) in the order searched; a None folder stands for
    the dynamic loader's own search by name."""
    yield "beside the package", Path(__file__).resolve().parent
    for folder in _prefix_library_folders(Path(sys.prefix)):
        yield "the Python prefix", folder
    pkg_config = _pkg_config_folder(environ)
    if pkg_config:
        yield "pkg-config's kestrin", pkg_config
    for prefix in (Path("/usr/local"), Path("/usr")):
        for folder in _prefix_library_folders(prefix):
            yield "the system", folder
    yield "the dynamic loader's search (LD_LIBRARY_PATH, ld.so.cache)", None


def locate(environ: Mapping[str, str] = os.environ) -> tuple[Optional[Path], list[str]]:
    """Where the toolkit is: (file, places looked). The file is None when the
    loader is to find it by name, which only tells once it is loaded."""
    looked: list[str] = []
    named = environ.get(ENVIRONMENT_VARIABLE)
    if named:
        path = Path(named)
        file = path / LIBRARY_NAME if path.is_dir() else path
        if file.is_file():
            return file, looked
        # A name given on purpose is not silently replaced by another copy.
        raise LibraryNotFoundError(f"{named}: {ENVIRONMENT_VARIABLE} names no {LIBRARY_NAME} "
                                   "(give the file or the folder that holds it)")
    looked.append(f"${ENVIRONMENT_VARIABLE} (not set)")
    seen: set[Path] = set()
    for description, folder in _candidates(environ):
        if folder is None:
            looked.append(description)
            break
        if folder in seen:
            continue
        seen.add(folder)
        looked.append(f"{folder} ({description})")
        if (folder / LIBRARY_NAME).is_file():
            return folder / LIBRARY_NAME, looked
    return None, looked


class Library:
    """The loaded toolkit and the path it was loaded from, with every function
    of PROTOTYPES as an attribute of the same name."""

    def __init__(self, handle: ctypes.CDLL, path: Path) -> None:
        self.handle = handle
        self.path = path
        for name, (result, arguments) in PROTOTYPES.items():
            try:
                function = getattr(handle, name)
            except AttributeError:
                setattr(self, name, _missing(name, path))
                continue
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)


def _missing(name: str, path: Path) -> Callable[..., Any]:
    def call(*_: Any) -> Any:
        raise KestrinError(f"{path}: the library has no {name} (built from an older source?)")
    return call


_loaded: Optional[Library] = None
_loading = threading.Lock()


def _loaded_path(handle: ctypes.CDLL, fallback: str) -> Path:
    """The file the loader chose, read from the process's mappings."""
    try:
        with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                if line.rstrip().endswith("/" + LIBRARY_NAME):
                    return Path(line.split(None, 5)[5].strip())
    except OSError:
        pass
    return Path(fallback)


def load(environ: Mapping[str, str] = os.environ) -> Library:
    """The toolkit, loaded on first use."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with _loading:
        if _loaded is None:
            file, looked = locate(environ)
            name = str(file) if file else LIBRARY_NAME
            try:
                handle = ctypes.CDLL(name)
            except OSError as error:
                where = "; ".join(looked) if looked else name
                raise LibraryNotFoundError(
                    f"{LIBRARY_NAME} could not be loaded ({error}); looked in: {where}. "
                    f"Set {ENVIRONMENT_VARIABLE} to the file or its folder, or install the toolkit "
                    "(cmake --install BUILD --prefix PREFIX)") from None
            _loaded = Library(handle, file.resolve() if file else _loaded_path(handle, name))
    return _loaded
