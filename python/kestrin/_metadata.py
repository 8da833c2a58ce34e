"""ICC profile, EXIF and XMP: what callers give as keywords, what their
sources carry (a Pillow image's info, a WebP file's chunks, another image
file as Pillow reads it), and the WebP chunks they become."""

from __future__ import annotations

import io
import os
from dataclasses import dataclass
from typing import Any, Optional

from ._files import bytes_address, query_features
from ._foreign import is_pil_image
from ._inputs import Source, is_encoded, is_file_object, is_path, read_file_object
from ._mux import read_chunks
from ._paths import display_name

#: Keyword, WebP chunk.
CHUNKS = (("icc_profile", b"ICCP"), ("exif", b"EXIF"), ("xmp", b"XMP "))
# JPEG keeps EXIF after this marker; the WebP chunk holds what follows it.
_EXIF_MARKER = b"Exif\0\0"


@dataclass(frozen=True)
class Metadata:
    icc_profile: Optional[bytes] = None
    exif: Optional[bytes] = None
    xmp: Optional[bytes] = None

    def chunks(self) -> dict[bytes, bytes]:
        return {fourcc: value for name, fourcc in CHUNKS if (value := getattr(self, name))}


def normalised(name: str, value: Any) -> Optional[bytes]:
    """A keyword's value as chunk bytes: None stays None (take the source's),
    b"" (or "") means none; EXIF loses JPEG's "Exif" marker, XMP text is
    UTF-8, and a Pillow Exif object gives its bytes."""
    if value is None:
        return None
    if name == "exif" and callable(getattr(value, "tobytes", None)) and not is_encoded(value):
        value = value.tobytes()
    if name == "xmp" and isinstance(value, str):
        value = value.encode("utf-8")
    if not is_encoded(value) and value != "":
        raise TypeError(f"{name} takes bytes, not {type(value).__name__}")
    data = bytes(value) if value != "" else b""
    if name == "exif" and data.startswith(_EXIF_MARKER):
        data = data[len(_EXIF_MARKER):]
    return data


def from_pil_info(info: dict) -> Metadata:
    """What a Pillow image's info holds (PNG keeps XMP under its iTXt keyword)."""
    xmp = info.get("xmp") or info.get("XML:com.adobe.xmp")
    try:
        return Metadata(*(normalised(name, value) or None
                          for name, value in (("icc_profile", info.get("icc_profile")), ("exif", info.get("exif")),
                                              ("xmp", xmp))))
    except TypeError:
        return Metadata()


def of_webp(data: bytes) -> Optional[Metadata]:
    """The chunks of WebP bytes; None when the bytes are no WebP."""
    address = bytes_address(data)
    status, _ = query_features(address, len(data))
    if status != 0:
        return None
    found = read_chunks(address, len(data), tuple(fourcc for _, fourcc in CHUNKS))
    return Metadata(*(found.get(fourcc) for _, fourcc in CHUNKS))


def _pillow_reads(file: Any) -> Metadata:
    """What Pillow reads of a file's metadata (its headers only), when Pillow
    is installed and knows the format."""
    try:
        from PIL import Image as PILImage
    except ImportError:
        return Metadata()
    try:
        with PILImage.open(file) as picture:
            return from_pil_info(picture.info)
    except Exception:  # noqa: BLE001 - a file Pillow cannot read simply has none it can tell
        return Metadata()


def of_source(source: Source) -> Metadata:
    """The metadata a source carries."""
    if is_pil_image(source):
        return from_pil_info(source.info)
    if is_path(source):
        name = display_name(source)
        if not os.path.isfile(name):
            return Metadata()  # read once already (a FIFO would not give its bytes again)
        with open(name, "rb") as file:
            data = file.read()
    elif is_encoded(source):
        data = bytes(source)
    elif is_file_object(source):
        data = read_file_object(source)
    else:
        return Metadata()  # pixels in memory carry none
    found = of_webp(data)
    return found if found is not None else _pillow_reads(io.BytesIO(data))


def given(**keywords: Any) -> Metadata:
    """The metadata keywords as chunk bytes (None where left to the source);
    raises TypeError for a value of another kind."""
    return Metadata(**{name: normalised(name, keywords.get(name)) for name, _ in CHUNKS})


def chosen(source: Optional[Source], wanted: Metadata) -> Metadata:
    """The metadata to write: each given, else (for None) the source's."""
    if source is None or all(getattr(wanted, name) is not None for name, _ in CHUNKS):
        return wanted
    carried = of_source(source)
    return Metadata(**{name: getattr(carried, name) if getattr(wanted, name) is None else getattr(wanted, name)
                       for name, _ in CHUNKS})
