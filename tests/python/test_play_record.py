"""play() and record() on a screen of the tests' own: what the window shows,
what the recorded file holds, how a playback and a recording end, and the
failures in words."""

from __future__ import annotations

import gc
import os
import signal
import threading

import pytest

import kestrin
from conftest import run
from xscreen import XClient


@pytest.fixture
def slow(made, tmp_path):
    """The three frames of `made` (32 x 24, red, green and blue), 300 ms each."""
    path = tmp_path / "slow.webp"
    run("img2webp", "-lossless", "-d", "300", made / "f1.png", made / "f2.png", made / "f3.png", "-o", path)
    return path


def rgb_pixels(image: kestrin.Image) -> list[int]:
    data = image.with_mode("RGBA").data
    return [data[i] << 16 | data[i + 1] << 8 | data[i + 2] for i in range(0, len(data), 4)]


@pytest.mark.parametrize("size", [None, (64, 48)])
def test_a_playback_ended_by_its_callback_leaves_the_last_frame_in_the_window(screen, client, made, slow, size):
    width, height = size or (32, 24)
    window = client.window(10, 10, width, height, 0x000000)
    calls = []

    def count(percent):
        calls.append((percent, threading.get_ident()))
        return len(calls) < 3

    playback = kestrin.play(slow, window, size=size, callback=count)
    assert playback.wait(20)
    assert not playback.playing
    assert [percent for percent, _ in calls] == [33, 67, 100]
    assert {thread for _, thread in calls} != {threading.get_ident()}, "the callback runs on the playback thread"
    last = rgb_pixels(kestrin.decode(made / "f3.png"))
    # Drawn at the canvas size, or stretched to `size` by taking the nearest pixel.
    expected = [last[(y * 24 // height) * 32 + x * 32 // width] for y in range(height) for x in range(width)]
    assert client.pixels(window, width, height) == expected
    client.destroy(window)


def test_stop_releases_once_and_the_player_is_free_again(screen, client, slow):
    window = client.window(0, 0, 32, 24, 0)
    playback = kestrin.play(slow, window)
    assert playback.playing
    # One animation plays at a time in a process.
    with pytest.raises(kestrin.KestrinError, match="no playback could be started") as refused:
        kestrin.play(slow, window)
    assert refused.value.code == 0
    playback.stop()
    playback.stop()
    assert not playback.playing
    with kestrin.play(slow, window) as again:
        assert again.playing
    assert not again.playing
    client.destroy(window)


def test_a_callback_cannot_stop_its_own_playback_and_its_errors_come_back(screen, client, slow):
    window = client.window(0, 0, 32, 24, 0)
    holder = {}
    # The first call comes while play() waits for the start.
    playback = kestrin.play(slow, window, callback=lambda percent: "playback" not in holder or holder["playback"].stop())
    holder["playback"] = playback
    with pytest.raises(RuntimeError, match="return False from the callback"):
        playback.wait(20)
    assert not playback.playing

    def fails(percent):
        raise ValueError("from the callback")

    with pytest.raises(ValueError, match="from the callback"):
        kestrin.play(slow, window, callback=fails).wait(20)
    client.destroy(window)


def test_a_forgotten_playback_is_stopped_when_collected(screen, client, slow):
    window = client.window(0, 0, 32, 24, 0)
    kestrin.play(slow, window)
    gc.collect()
    kestrin.play(slow, window).stop()  # the player is free
    client.destroy(window)


def test_play_failures_raise_in_words(screen, client, made, slow):
    gone = client.window(0, 0, 8, 8, 0)
    client.destroy(gone)
    cases = [
        (lambda: kestrin.play(made / "missing.webp"), kestrin.MissingFileError, "missing.webp: no such file", None),
        (lambda: kestrin.play(made / "note.txt"), kestrin.KestrinError, "note.txt: cannot be read, or not a WebP", -2),
        (lambda: kestrin.play(made / "lossy.webp"), kestrin.KestrinError, "not an animation (it is a still image)", -3),
        (lambda: kestrin.play(slow, gone), kestrin.KestrinError, f"window 0x{gone:x}: cannot be drawn into", -7),
        (lambda: kestrin.play(slow, size=(0, 10)), kestrin.SettingsError, "size=", None),
        (lambda: kestrin.play(slow, "window"), kestrin.SettingsError, "not an X window id", None),
    ]
    for call, kind, words, code in cases:
        with pytest.raises(kind, match=words.replace("(", r"\(").replace(")", r"\)")) as raised:
            call()
        assert raised.value.code == code, words


def recorded_colours(path, colours, tolerance=8):
    """Each frame as the index of the colour all its pixels lie near (the
    24-bit recorder's frames go through YUV), or -1; each change once."""
    seen = []

    def add(image: kestrin.Image) -> None:
        pixels = rgb_pixels(image)
        index = next((i for i, colour in enumerate(colours)
                      if all(abs((p >> s & 255) - (colour >> s & 255)) <= tolerance
                             for p in pixels for s in (0, 8, 16))), -1)
        if not seen or seen[-1] != index:
            seen.append(index)

    if not kestrin.info(path).animated:
        # One frame (a screen that never changed) is written as a still image.
        add(kestrin.decode(path))
        return seen
    with kestrin.frames(path) as frames:
        for frame in frames:
            add(frame.image)
    return seen


@pytest.mark.parametrize("backend", sorted(kestrin.RECORD_BACKENDS))
def test_record_writes_what_the_region_showed(screen, client, tmp_path, backend):
    window = client.window(40, 30, 64, 48, 0x3080C0)
    percents = []

    def halfway(percent):
        # Half-way, the region changes colour.
        if percent >= 50 and not any(p >= 50 for p in percents):
            client.fill(window, 0xC03080)
        percents.append(percent)

    out = tmp_path / "screen.webp"
    kestrin.record(out, region=(40, 30, 64, 48), seconds=2, fps=10, backend=backend, lossless=True, loop=3,
                   progress=halfway)
    client.destroy(window)
    facts = kestrin.info(out)
    assert (facts.width, facts.height, facts.loop) == (64, 48, 3)
    assert recorded_colours(out, [0x3080C0, 0xC03080]) == [0, 1]
    assert percents == sorted(percents) and percents[0] == 0 and percents[-1] >= 90


@pytest.mark.parametrize("backend", ["gdi", "capture"])
def test_record_takes_the_whole_screen_when_no_region_is_given(screen, tmp_path, capfd, backend):
    out = tmp_path / "screen.webp"
    kestrin.record(out, seconds=1, fps=2, method=0, backend=backend)
    facts = kestrin.info(out)
    assert (facts.width, facts.height) == (screen.width, screen.height)
    # Only the capture recorder prints its statistics, on file descriptor 1.
    assert ("frames captured: " in capfd.readouterr().out) == (backend == "capture")


def test_capture_takes_the_region_in_screen_coordinates_clipped_to_the_primary_monitor(screen, tmp_path):
    # The primary monitor is the right half, so its corner is not the screen's.
    layout = XClient(screen.name)
    try:
        layout.set_monitor("LEFT", 0, 0, 160, 240, primary=False)
        layout.set_monitor("RIGHT", 160, 0, 160, 240, primary=True)
        window = layout.window(160, 50, 60, 30, 0x3080C0)
        out = tmp_path / "screen.webp"
        # A quarter of the region lies on the left monitor.
        kestrin.record(out, region=(140, 50, 80, 30), seconds=1, fps=5, backend="capture", lossless=True)
        assert (kestrin.info(out).width, kestrin.info(out).height) == (60, 30)
        assert recorded_colours(out, [0x3080C0]) == [0]
        layout.destroy(window)
        with pytest.raises(kestrin.SettingsError, match=r"lies off the primary monitor \(160x240 at 160,0\)"):
            kestrin.record(tmp_path / "off.webp", region=(0, 0, 8, 8), seconds=1, backend="capture")
        assert not (tmp_path / "off.webp").exists()
    finally:
        layout.close()


def test_a_progress_of_false_ends_the_recording_with_the_frames_so_far(screen, tmp_path):
    out = tmp_path / "screen.webp"
    with pytest.raises(kestrin.KestrinError, match="no frame was recorded") as refused:
        kestrin.record(out, region=(0, 0, 16, 16), seconds=30, progress=lambda percent: False)
    assert refused.value.code == -8
    assert not out.exists()
    calls = []
    kestrin.record(out, region=(0, 0, 16, 16), seconds=30, progress=lambda percent: calls.append(percent) or
                   len(calls) < 3)
    assert len(calls) == 3 and out.exists()


def test_ctrl_c_ends_a_recording_once_its_frames_are_written(screen, tmp_path):
    out = tmp_path / "screen.webp"
    calls = []

    # Ctrl-C once a frame is in: a timer could fire before the recording
    # starts on a loaded machine.
    def interrupt_after_a_frame(percent: int) -> None:
        calls.append(percent)
        if len(calls) == 2:
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        kestrin.record(out, region=(0, 0, 16, 16), seconds=120, progress=interrupt_after_a_frame)
    assert 2 <= len(calls) <= 3
    assert kestrin.info(out).width == 16


@pytest.mark.parametrize("arguments, words", [
    ({"region": (0, 0, 0, 5)}, "the width and the height must be 1 or more"),
    ({"region": (1, 2, 3)}, "is not (x, y, width, height)"),
    ({"seconds": 0}, "seconds=0"),
    ({"seconds": 2147484}, "seconds=2147484"),
    ({"fps": 0}, "fps=0"),
    ({"fps": 65536}, "fps=65536"),
    ({"backend": "vnc"}, "backend='vnc'"),
    ({"loop": -1}, "loop=-1"),
    ({"quality": 101}, "quality=101"),
])
def test_record_refuses_bad_arguments(tmp_path, arguments, words):
    out = tmp_path / "screen.webp"
    with pytest.raises(kestrin.SettingsError) as refused:
        kestrin.record(out, **{"region": (0, 0, 8, 8), **arguments})
    assert words in str(refused.value)
    assert not out.exists()


def test_without_a_display_recording_says_so(tmp_path, monkeypatch):
    monkeypatch.delenv("DISPLAY", raising=False)
    out = tmp_path / "screen.webp"
    with pytest.raises(kestrin.KestrinError, match="screen: no X display to record"):
        kestrin.record(out, seconds=1)
    with pytest.raises(kestrin.KestrinError, match=r"screen region 8x8 at 0,0: cannot be captured") as refused:
        kestrin.record(out, region=(0, 0, 8, 8), seconds=1)
    assert refused.value.code == -11
    # Graphics capture needs the primary monitor before it starts.
    with pytest.raises(kestrin.KestrinError, match="screen: no X display to record"):
        kestrin.record(out, region=(0, 0, 8, 8), seconds=1, backend="capture")
    assert not out.exists()
