"""frames() and extract(): the frames the exports decode, as Images and as
files, against the kestrin tool's extraction of the same animations."""

from __future__ import annotations

import gc
import io

import pytest

import kestrin
from conftest import run_tool
from test_still import magick_pixels


def tool_frames(tmp_path, path, format="png"):
    folder = tmp_path / f"tool-{path.stem}-{format}"
    answer = run_tool("frames", path, "-o", folder, "--format", format)
    assert answer.returncode == 0, answer.stderr
    return folder


def frame_files(folder):
    """The files in frame order (the number before the first underscore)."""
    return sorted(folder.iterdir(), key=lambda file: int(file.name.split("_", 1)[0]))


def check_frames_against_the_tool(tmp_path, path):
    facts = kestrin.info(path)
    extracted = frame_files(tool_frames(tmp_path, path))
    with kestrin.frames(path) as frames:
        assert len(frames) == facts.frames == len(extracted)
        seen = list(frames)
    assert [frame.index for frame in seen] == list(range(facts.frames))
    assert tuple(frame.duration for frame in seen) == facts.durations
    for frame, file in zip(seen, extracted):
        assert frame.image.size == facts.canvas
        assert frame.image.data == magick_pixels(file), file.name


@pytest.mark.parametrize("name", ["clip.webp", "clip_lossy.webp", "from_gif.webp"])
def test_frames_are_the_canvases_the_exports_decode(made, tmp_path, name):
    check_frames_against_the_tool(tmp_path, made / name)


def test_frames_of_the_shared_animations(shared, tmp_path):
    paths = sorted((shared / "webp").glob("anim_*.webp"))
    assert paths
    for path in paths:
        check_frames_against_the_tool(tmp_path, path)


def test_frames_come_from_bytes_and_file_objects_in_the_order_asked(made):
    expected = [frame.image for frame in kestrin.frames(made / "clip.webp")]
    data = (made / "clip.webp").read_bytes()
    with open(made / "clip.webp", "rb") as file:
        for source in (data, memoryview(data), io.BytesIO(data), file):
            assert [frame.image for frame in kestrin.frames(source)] == expected
    bgr = [frame.image for frame in kestrin.frames(data, mode="BGR")]
    assert [image.mode for image in bgr] == ["BGR"] * 3
    assert [image.with_mode("RGBA") for image in bgr] == expected  # the frames are opaque
    with pytest.raises(kestrin.KestrinError, match=r"^<BytesIO>: not a WebP file$"):
        kestrin.frames(io.BytesIO(b"not an animation"))


def test_frames_not_read_are_released_however_the_iterator_ends(made):
    with kestrin.frames(made / "clip.webp") as frames:
        first = next(frames)
    assert first.index == 0
    assert list(frames) == []  # closed: nothing more comes

    started = kestrin.frames(made / "clip.webp")
    next(started)
    del started  # the finalizer releases the two frames left
    gc.collect()
    assert kestrin.live_objects().gdiplus_objects == 0

    never_read = kestrin.frames(made / "clip.webp")
    assert kestrin.live_objects().gdiplus_objects == 3
    never_read.close()
    assert kestrin.live_objects().gdiplus_objects == 0


def test_frames_with_noise_differ_from_the_plain_ones(made):
    plain = [frame.image.data for frame in kestrin.frames(made / "clip.webp")]
    noisy = [frame.image.data for frame in kestrin.frames(made / "clip.webp", smooth_noise=20)]
    assert len(noisy) == len(plain) and all(a != b for a, b in zip(plain, noisy))


@pytest.mark.parametrize("format", ["png", "webp", "bmp", "jpg"])
def test_extract_writes_what_the_export_writes(made, tmp_path, format):
    expected = tool_frames(tmp_path, made / "clip.webp", format)
    folder = tmp_path / "new" / "frames"  # made when missing
    assert kestrin.extract(made / "clip.webp", folder, format) == 3
    assert [file.name for file in frame_files(folder)] == [file.name for file in frame_files(expected)]
    for ours, theirs in zip(frame_files(folder), frame_files(expected)):
        assert ours.read_bytes() == theirs.read_bytes()
