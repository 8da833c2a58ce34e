"""info(): the exports' answers, with what libwebp's demuxer adds (loop count,
frame durations, compression), against webpmux's reading of the same files."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

import direct
import kestrin


def webpmux_facts(path: Path) -> dict:
    text = subprocess.run(["webpmux", "-info", str(path)], capture_output=True, text=True, check=True).stdout
    rows = re.findall(r"^\s*\d+:\s+\d+\s+\d+\s+(?:yes|no)\s+-?\d+\s+-?\d+\s+(\d+)\s+\S+\s+\S+\s+\d+\s+(\w+)", text, re.M)
    loop = re.search(r"Loop Count : (\d+)", text)
    return {"durations": tuple(int(duration) for duration, _ in rows),
            "formats": {compression for _, compression in rows},
            "loop": int(loop.group(1)) if loop else 0,
            "alpha": "transparency" in text.split("\n", 2)[1]}


def check_against_exports_and_webpmux(path: Path) -> kestrin.Info:
    facts = kestrin.info(path)
    mux = webpmux_facts(path)
    assert facts.alpha == mux["alpha"]
    if facts.animated:
        result, (width, height, frames, duration, fps) = direct.anim_file_info(path)
        assert result == 1
        assert (facts.width, facts.height, facts.frames, facts.duration, facts.fps) == (width, height, frames,
                                                                                         duration, fps)
        assert facts.durations == mux["durations"]
        assert facts.loop == mux["loop"]
        assert facts.format == ("mixed" if len(mux["formats"]) == 2 else mux["formats"].pop())
        assert facts.lossless == (facts.format == "lossless")
    else:
        assert (facts.frames, facts.durations, facts.duration, facts.fps) == (1, (), 0, 0.0)
    return facts


@pytest.mark.parametrize("name, canvas, frames, durations, loop, format, alpha", [
    ("lossy.webp", (64, 48), 1, (), 0, "lossy", False),
    ("lossless.webp", (40, 30), 1, (), 0, "lossless", True),
    ("clip.webp", (32, 24), 3, (80, 120, 40), 3, "lossless", True),
    ("clip_lossy.webp", (32, 24), 3, (50, 50, 50), 0, "lossy", False),
    ("clip_mixed.webp", (32, 24), 3, (70, 70, 70), 0, "mixed", True),
    ("from_gif.webp", (32, 24), 4, (100, 100, 100, 100), 2, "lossless", True),
])
def test_info_of_made_files(made, name, canvas, frames, durations, loop, format, alpha):
    facts = check_against_exports_and_webpmux(made / name)
    assert (facts.canvas, facts.frames, facts.durations, facts.loop, facts.format, facts.alpha) == (
        canvas, frames, durations, loop, format, alpha)
    assert facts.duration == sum(durations)
    if frames > 1:
        assert facts.fps == pytest.approx(frames / (sum(durations) / 1000))


def test_info_of_the_shared_webp_files(shared):
    paths = sorted((shared / "webp").glob("*.webp"))
    assert paths
    seen = {check_against_exports_and_webpmux(path).format for path in paths}
    assert seen == {"lossy", "lossless"}


def test_info_takes_path_objects_and_names_with_any_characters(made, tmp_path):
    # Outside the 16-bit range of UTF-16 as well, which a 32-bit wchar_t would garble.
    path = tmp_path / "Zoë 🎞 clip.webp"
    path.write_bytes((made / "clip.webp").read_bytes())
    assert kestrin.info(path).frames == 3
    assert kestrin.info(str(path)).frames == 3
