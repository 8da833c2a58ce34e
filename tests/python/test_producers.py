"""gif_to_webp, apng_to_webp, animate and reencode_animation write what the
exports write with the same settings (through the kestrin tool), and progress
callbacks see and stop the work."""

from __future__ import annotations

import pytest

import kestrin
from conftest import run_tool


def tool_bytes(tmp_path, *arguments):
    out = tmp_path / "tool.webp"
    answer = run_tool(*arguments, "-o", out)
    assert answer.returncode == 0, answer.stderr
    return out.read_bytes()


PRODUCERS = [
    # (package call, tool arguments): every file name is one in `made`.
    (lambda m, out: kestrin.gif_to_webp(m / "clip.gif", out), ["gif2webp", "clip.gif"]),
    (lambda m, out: kestrin.gif_to_webp(m / "clip.gif", out, lossless=False, quality=60, loop=5),
     ["gif2webp", "clip.gif", "--lossy", "-q", "60", "--loop", "5"]),
    (lambda m, out: kestrin.apng_to_webp(m / "clip.apng.png", out), ["apng2webp", "clip.apng.png"]),
    (lambda m, out: kestrin.apng_to_webp(m / "clip.apng.png", out, lossless=False, method=6, loop=1),
     ["apng2webp", "clip.apng.png", "--lossy", "-m", "6", "--loop", "1"]),
    (lambda m, out: kestrin.animate([m / "f1.png", m / "f2.png", m / "f4.webp"], [50, 70, 90], out, loop=4),
     ["anim", "f1.png", "f2.png", "f4.webp", "-d", "50", "70", "90", "--loop", "4", "--lossy"]),
    (lambda m, out: kestrin.animate([m / "f1.png", m / "f2.png"], 30, out, lossless=True, exact=True),
     ["anim", "f1.png", "f2.png", "-d", "30", "--lossless", "--exact"]),
    (lambda m, out: kestrin.reencode_animation(m / "clip.webp", out, quality=40),
     ["reanim", "clip.webp", "-q", "40"]),
    (lambda m, out: kestrin.reencode_animation(m / "clip_lossy.webp", out, lossless=True, preset="icon"),
     ["reanim", "clip_lossy.webp", "--lossless", "--preset", "icon"]),
]


@pytest.mark.parametrize("produce, arguments", PRODUCERS, ids=[" ".join(a) for _, a in PRODUCERS])
def test_producers_write_the_exports_bytes(made, tmp_path, produce, arguments):
    expected = tool_bytes(tmp_path, arguments[0],
                          *[str(made / a) if (made / a).is_file() else a for a in arguments[1:]])
    produce(made, tmp_path / "package.webp")
    assert (tmp_path / "package.webp").read_bytes() == expected


@pytest.mark.parametrize("kind, names", [
    ("gif", ["red_blue_loop2_transparent.gif", "mixed_disposal_1_2_3_lct.gif", "frames_out_of_bounds.gif"]),
    ("apng", ["red_blue_offsets_plays3.png", "dispose_prev_region.png", "palette_trns_101f_offsets.png"]),
])
def test_converters_on_the_shared_corpus(shared, tmp_path, kind, names):
    convert = kestrin.gif_to_webp if kind == "gif" else kestrin.apng_to_webp
    for name in names:
        expected = tool_bytes(tmp_path, "gif2webp" if kind == "gif" else "apng2webp", shared / kind / name)
        convert(shared / kind / name, tmp_path / "package.webp")
        assert (tmp_path / "package.webp").read_bytes() == expected, name


@pytest.mark.parametrize("convert, expected", [
    (lambda m, out, p: kestrin.gif_to_webp(m / "clip.gif", out, progress=p), [25, 50, 75, 100]),
    (lambda m, out, p: kestrin.animate([m / "f1.png", m / "f2.png", m / "f3.png"], 40, out, progress=p),
     [33, 67, 100]),
])
def test_progress_is_reported_and_false_stops_the_work(made, tmp_path, convert, expected):
    seen = []
    convert(made, tmp_path / "all.webp", lambda percent: seen.append(percent))
    assert seen == expected
    assert kestrin.info(tmp_path / "all.webp").frames == len(expected)

    stopped = []
    convert(made, tmp_path / "one.webp", lambda percent: stopped.append(percent) or False)
    assert stopped == expected[:1]
    assert kestrin.info(tmp_path / "one.webp").frames == 1  # what was made before the stop is written


def test_progress_of_an_apng_conversion_can_stop_it(made, tmp_path):
    # The APNG reader reports how far into the file it is, chunk by chunk.
    seen = []
    kestrin.apng_to_webp(made / "clip.apng.png", tmp_path / "all.webp", progress=seen.append)
    assert seen == sorted(seen) and 0 < seen[-1] <= 100
    kestrin.apng_to_webp(made / "clip.apng.png", tmp_path / "part.webp", progress=lambda percent: percent < 33)
    assert 1 <= kestrin.info(tmp_path / "part.webp").frames < kestrin.info(tmp_path / "all.webp").frames


def test_an_exception_in_the_progress_callback_stops_the_work_and_is_raised(made, tmp_path):
    calls = []

    def progress(percent):
        calls.append(percent)
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        kestrin.gif_to_webp(made / "clip.gif", tmp_path / "out.webp", progress=progress)
    assert calls == [25]
