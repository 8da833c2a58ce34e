"""What a WebP file holds: canvas, frames and their durations, loop count,
frame rate, compression and alpha."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Optional

from ._files import FileBytes, private_copy, query_features, webp_features
from ._inputs import FileSource, is_path
from ._library import load
from ._messages import result_error
from ._metadata import CHUNKS
from ._mux import read_chunks
from ._paths import PathLike
from ._records import WEBP_DEMUX_ABI_VERSION, AnimFileInfo, WebPData, WebPIterator

_WEBP_FF_LOOP_COUNT = 3
_LOSSLESS_FORMAT = 2


@dataclass(frozen=True)
class Info:
    """A WebP file's facts; durations in milliseconds.

    ``loop`` is how many times an animation plays (0: forever; 0 for a still
    too). ``format`` is "lossy", "lossless" or "mixed" (an animation with
    frames of both kinds); ``lossless`` is True when every frame is lossless.
    ``icc_profile``, ``exif`` and ``xmp`` are the payloads of the file's
    ICCP, EXIF and XMP chunks, None where it has none.

    Example::

        facts = kestrin.info("clip.webp")
        if facts.animated and not facts.lossless:
            print(f"{facts.frames} lossy frames, {facts.duration} ms")
    """

    width: int
    height: int
    frames: int
    durations: tuple[int, ...]
    duration: int
    loop: int
    fps: float
    format: str
    lossless: bool
    alpha: bool
    animated: bool
    icc_profile: Optional[bytes] = None
    exif: Optional[bytes] = None
    xmp: Optional[bytes] = None

    @property
    def canvas(self) -> tuple[int, int]:
        return self.width, self.height


def _format_name(lossless_frames: int, frames: int) -> str:
    if lossless_frames == frames:
        return "lossless"
    return "lossy" if lossless_frames == 0 else "mixed"


def _container_facts(address: int, size: int) -> tuple[int, list[int], int]:
    """Loop count, frame durations and the number of lossless frames, which
    no export reports: libwebp's demuxer reads them from the bytes."""
    library = load()
    data = WebPData(address, size)
    demuxer = library.WebPDemuxInternal(ctypes.byref(data), 0, None, WEBP_DEMUX_ABI_VERSION)
    if not demuxer:
        return 0, [], 0
    try:
        loop = library.WebPDemuxGetI(demuxer, _WEBP_FF_LOOP_COUNT)
        durations: list[int] = []
        lossless = 0
        frame = WebPIterator()
        if library.WebPDemuxGetFrame(demuxer, 1, ctypes.byref(frame)):
            try:
                while True:
                    durations.append(frame.duration)
                    status, features = query_features(frame.fragment.bytes, frame.fragment.size)
                    lossless += status == 0 and features.format == _LOSSLESS_FORMAT
                    if not library.WebPDemuxNextFrame(ctypes.byref(frame)):
                        break
            finally:
                library.WebPDemuxReleaseIterator(ctypes.byref(frame))
        return loop, durations, lossless
    finally:
        library.WebPDemuxDelete(demuxer)


def info(source: FileSource) -> Info:
    """The facts of a still or animated WebP file: a path, its bytes or a
    binary file object.

    Example::

        facts = kestrin.info("clip.webp")
        print(facts.canvas, facts.frames, facts.durations, facts.loop, facts.fps)
        # (320, 240) 3 (80, 120, 40) 0 12.5
    """
    if is_path(source):
        return _file_info(source)
    with private_copy(source) as (name, copy):
        return _file_info(copy, name)


def _file_info(path: PathLike, name: Optional[str] = None) -> Info:
    with FileBytes(path) as file:
        file_name = name or file.name
        features = webp_features(file.address, file.size, file_name)
        found = read_chunks(file.address, file.size, tuple(fourcc for _, fourcc in CHUNKS))
        metadata = {key: found.get(fourcc) for key, fourcc in CHUNKS}
        if not features.has_animation:
            lossless = features.format == _LOSSLESS_FORMAT
            return Info(features.width, features.height, 1, (), 0, 0, 0.0, "lossless" if lossless else "lossy",
                        lossless, bool(features.has_alpha), False, **metadata)
        record = AnimFileInfo()
        result = load().WebP_GetAnimFileInfo(file.wide, ctypes.byref(record))
        if result != 1:
            raise result_error("WebP_GetAnimFileInfo", result, input=file_name)
        loop, durations, lossless_frames = _container_facts(file.address, file.size)
        frames = record.frameCount
        return Info(record.canvasWidth, record.canvasHeight, frames, tuple(durations), record.totalDurationMs, loop,
                    record.framesPerSecond, _format_name(lossless_frames, frames), lossless_frames == frames,
                    bool(features.has_alpha), True, **metadata)
