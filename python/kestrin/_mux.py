"""WebP files rewritten through libwebp's mux (chunks set, the loop count and
background of an animation), and their chunks read through its demuxer;
bytes libwebp hands out are released with WebPFree."""

from __future__ import annotations

import ctypes
from typing import Mapping, Optional

from ._files import bytes_address
from ._library import load
from ._records import WEBP_DEMUX_ABI_VERSION, WEBP_MUX_ABI_VERSION, WebPChunkIterator, WebPData, WebPMuxAnimParams
from .errors import KestrinError

_MUX_OK = 1


def taken(data: WebPData) -> bytes:
    """The bytes of a WebPData libwebp filled, released once copied."""
    try:
        return ctypes.string_at(data.bytes, data.size) if data.bytes else b""
    finally:
        load().WebPFree(data.bytes)
        data.bytes, data.size = None, 0


def remux(webp: bytes, chunks: Mapping[bytes, bytes], loop: Optional[int] = None,
          background: Optional[int] = None) -> bytes:
    """`webp` with the `chunks` (fourcc: payload) set, and for an animation
    the loop count and background colour given; a file without chunks to set
    and nothing else to change comes back as it was."""
    if not chunks and loop is None and background is None:
        return webp
    library = load()
    source = WebPData(bytes_address(webp), len(webp))
    mux = library.WebPMuxCreateInternal(ctypes.byref(source), 1, WEBP_MUX_ABI_VERSION)
    if not mux:
        raise KestrinError("toolkit: libwebp's mux cannot read the WebP it made (not enough memory?)")
    try:
        if loop is not None or background is not None:
            # An animation's parameters as the encoder wrote them, changed.
            params = WebPMuxAnimParams()
            if library.WebPMuxGetAnimationParams(mux, ctypes.byref(params)) == _MUX_OK:
                if loop is not None:
                    params.loop_count = loop
                if background is not None:
                    params.bgcolor = background
                library.WebPMuxSetAnimationParams(mux, ctypes.byref(params))
        for fourcc, payload in chunks.items():
            data = WebPData(bytes_address(payload), len(payload))
            status = library.WebPMuxSetChunk(mux, fourcc, ctypes.byref(data), 1)
            if status != _MUX_OK:
                raise KestrinError(f"toolkit: libwebp's mux refused the {fourcc.decode().strip()} chunk "
                                   f"of {len(payload)} bytes (status {status})")
        assembled = WebPData()
        status = library.WebPMuxAssemble(mux, ctypes.byref(assembled))
        result = taken(assembled)
        if status != _MUX_OK or not result:
            raise KestrinError(f"toolkit: libwebp's mux could not assemble the file (status {status})")
        return result
    finally:
        library.WebPMuxDelete(mux)


def read_chunks(address: int, size: int, fourccs: tuple[bytes, ...]) -> dict[bytes, bytes]:
    """The payloads of the chunks named that the WebP bytes at `address` hold
    (the first of each); none when the demuxer cannot read them."""
    library = load()
    data = WebPData(address, size)
    demuxer = library.WebPDemuxInternal(ctypes.byref(data), 0, None, WEBP_DEMUX_ABI_VERSION)
    if not demuxer:
        return {}
    found: dict[bytes, bytes] = {}
    try:
        for fourcc in fourccs:
            chunk = WebPChunkIterator()
            if library.WebPDemuxGetChunk(demuxer, fourcc, 1, ctypes.byref(chunk)):
                found[fourcc] = ctypes.string_at(chunk.chunk.bytes, chunk.chunk.size)
            library.WebPDemuxReleaseChunkIterator(ctypes.byref(chunk))
    finally:
        library.WebPDemuxDelete(demuxer)
    return found
