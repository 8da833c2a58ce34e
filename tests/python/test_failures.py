"""Failures raise KestrinError (FileNotFoundError for a missing file,
ValueError for refused settings) naming the file and the cause in the kestrin
tool's words, with the export's code."""

from __future__ import annotations

import os
import resource
import signal
import stat

import pytest

import kestrin
from conftest import run_tool

# Every function on a path `p` that does not exist (`m` is the made folder).
ON_A_MISSING_FILE = {
    "info": lambda m, p, out: kestrin.info(p),
    "decode": lambda m, p, out: kestrin.decode(p),
    "encode": lambda m, p, out: kestrin.encode(p, out),
    "resize": lambda m, p, out: kestrin.resize(p, out, 10),
    "diff": lambda m, p, out: kestrin.diff(m / "lossy.webp", p),
    "quality": lambda m, p, out: kestrin.quality(p),
    "count_colors": lambda m, p, out: kestrin.count_colors(p),
    "frames": lambda m, p, out: kestrin.frames(p),
    "extract": lambda m, p, out: kestrin.extract(p, out.parent / "frames"),
    "gif_to_webp": lambda m, p, out: kestrin.gif_to_webp(p, out),
    "apng_to_webp": lambda m, p, out: kestrin.apng_to_webp(p, out),
    "animate": lambda m, p, out: kestrin.animate([m / "f1.png", p], 50, out),
    "reencode_animation": lambda m, p, out: kestrin.reencode_animation(p, out),
}


@pytest.mark.parametrize("function", ON_A_MISSING_FILE)
def test_a_missing_file_raises_file_not_found(made, tmp_path, function):
    missing = tmp_path / "missing.webp"
    with pytest.raises(FileNotFoundError) as caught:
        ON_A_MISSING_FILE[function](made, missing, tmp_path / "out.webp")
    assert isinstance(caught.value, kestrin.KestrinError)
    assert str(caught.value) == f"{missing}: no such file"
    assert caught.value.filename == str(missing)
    assert not (tmp_path / "out.webp").exists()


# (package call, the tool's subcommand for the same work); "@name" is a file of
# the made folder, "@out" the output.
SAME_WORDS_AS_THE_TOOL = [
    (lambda m, o: kestrin.info(m / "note.txt"), ["info", "@note.txt"]),
    (lambda m, o: kestrin.resize(m / "note.txt", o, 9), ["resize", "@note.txt", "9", "0", "-o", "@out"]),
    (lambda m, o: kestrin.diff(m / "note.txt", m / "lossy.webp"), ["diff", "@note.txt", "@lossy.webp"]),
    (lambda m, o: kestrin.diff(m / "lossy.webp", m / "lossless.webp"), ["diff", "@lossy.webp", "@lossless.webp"]),
    (lambda m, o: kestrin.frames(m / "note.txt"), ["frames", "@note.txt", "-o", "@out"]),
    (lambda m, o: kestrin.frames(m / "lossy.webp"), ["frames", "@lossy.webp", "-o", "@out"]),
    (lambda m, o: kestrin.extract(m / "lossy.webp", o), ["frames", "@lossy.webp", "-o", "@out"]),
    (lambda m, o: kestrin.gif_to_webp(m / "note.txt", o), ["gif2webp", "@note.txt", "-o", "@out"]),
    (lambda m, o: kestrin.gif_to_webp(m / "one.gif", o), ["gif2webp", "@one.gif", "-o", "@out"]),
    (lambda m, o: kestrin.apng_to_webp(m / "note.txt", o), ["apng2webp", "@note.txt", "-o", "@out"]),
    (lambda m, o: kestrin.apng_to_webp(m / "photo.png", o), ["apng2webp", "@photo.png", "-o", "@out"]),
    (lambda m, o: kestrin.reencode_animation(m / "note.txt", o), ["reanim", "@note.txt", "-o", "@out"]),
    (lambda m, o: kestrin.encode(m / "photo.png", o.parent / "no" / "x.webp"),
     ["encode", "@photo.png", "-o", "@no/x.webp"]),
    (lambda m, o: kestrin.gif_to_webp(m / "clip.gif", o.parent / "no" / "x.webp"),
     ["gif2webp", "@clip.gif", "-o", "@no/x.webp"]),
    (lambda m, o: kestrin.decode(m / "cut.webp"), ["decode", "@cut.webp", "-o", "@x.png"]),
    (lambda m, o: kestrin.info(m), ["info", "@"]),
]


@pytest.mark.parametrize("call, arguments", SAME_WORDS_AS_THE_TOOL, ids=[" ".join(a) for _, a in SAME_WORDS_AS_THE_TOOL])
def test_failures_read_as_the_tools(made, tmp_path, call, arguments):
    (made / "fake.png").write_text("not a picture\n")
    out = tmp_path / "out.webp"

    def spelt(argument):
        if argument == "@out":
            return out
        if argument.startswith("@no/"):
            return tmp_path / argument[1:]
        return made / argument[1:] if argument.startswith("@") else argument

    answer = run_tool(*map(spelt, arguments))
    assert answer.returncode == 2, answer.stderr
    with pytest.raises(kestrin.KestrinError) as caught:
        call(made, out)
    assert f"kestrin: {caught.value}\n" == answer.stderr


@pytest.mark.parametrize("call, error, message, code, export", [
    (lambda m, o: kestrin.gif_to_webp(m / "one.gif", o), kestrin.KestrinError,
     "one.gif: not an animation (it has one frame)", -5, "WebP_ConvertGIF2WebP"),
    (lambda m, o: kestrin.info(m / "note.txt"), kestrin.KestrinError,
     "note.txt: not a WebP file", 3, "WebP_GetFeatures"),
    (lambda m, o: kestrin.quality(m / "clip.webp"), kestrin.KestrinError,
     "clip.webp: is animated or mixed, so it has no single quality", -3, "WebP_GetImageQuality"),
    (lambda m, o: kestrin.decode(m / "note.txt"), kestrin.KestrinError,
     "note.txt: not an image the toolkit reads (BMP, GIF, JPEG, PNG, TIFF, WebP)", None, None),
    (lambda m, o: kestrin.encode(b"not an image at all"), kestrin.KestrinError,
     "image bytes: not an image the toolkit reads (BMP, GIF, JPEG, PNG, TIFF, WebP)", None, None),
    (lambda m, o: kestrin.decode(m / "clip.webp"), kestrin.KestrinError,
     "clip.webp: is an animation; kestrin.frames() reads its frames", None, None),
    (lambda m, o: kestrin.quality(m / "note.txt"), kestrin.KestrinError,
     "note.txt: cannot be read, or not a WebP file", -2, "WebP_GetImageQuality"),
    (lambda m, o: kestrin.extract(m / "photo.png", o.parent), kestrin.KestrinError,
     "photo.png: not a WebP file", -3, "WebP_GetAnimFileInfo"),
    (lambda m, o: kestrin.count_colors(m / "note.txt"), kestrin.KestrinError,
     "note.txt: not an image the toolkit reads (BMP, GIF, JPEG, PNG, TIFF, WebP)", None, None),
])
def test_failures_carry_the_exports_code(made, tmp_path, call, error, message, code, export):
    with pytest.raises(error) as caught:
        call(made, tmp_path / "out.webp")
    assert str(caught.value).endswith(message)
    assert (caught.value.code, caught.value.call) == (code, export)


@pytest.mark.parametrize("call, error, message", [
    (lambda m, o: kestrin.encode(m / "photo.png", o, quality=150), ValueError,
     "encoder settings: libwebp rejected the encoder settings (quality=150)"),
    (lambda m, o: kestrin.encode(m / "photo.png", o, method=9, sns_strength=50), ValueError,
     "encoder settings: libwebp rejected the encoder settings (method=9)"),
    (lambda m, o: kestrin.gif_to_webp(m / "clip.gif", o, near_lossless=-4), ValueError,
     "encoder settings: libwebp rejected the encoder settings (near_lossless=-4)"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], 9, o, **{"pass": 11}), ValueError,
     "(pass=11)"),
    (lambda m, o: kestrin.encode(m / "photo.png", o, preset="poster"), ValueError,
     "encoder settings: unknown preset 'poster' (default, picture, photo, drawing, icon, text)"),
    (lambda m, o: kestrin.encode(m / "photo.png", o, qualty=50), TypeError,
     "unknown encoder setting 'qualty' (did you mean 'quality'?)"),
    (lambda m, o: kestrin.encode(m / "photo.png", o, alpha_quality="high"), TypeError,
     "encoder setting alpha_quality takes an integer, not 'high'"),
    (lambda m, o: kestrin.encode(m / "photo.png", o, target_size=2**40), ValueError,
     "target_size=1099511627776 does not fit"),
    (lambda m, o: kestrin.resize(m / "lossy.webp", o), ValueError, "give a width or a height"),
    (lambda m, o: kestrin.resize(m / "lossy.webp", o, 16384), ValueError, "16384 pixels is outside 0 to 16383"),
    (lambda m, o: kestrin.diff(m / "lossy.webp", m / "lossy.webp", metric="mse"), ValueError,
     "unknown metric 'mse' (psnr, ssim, lsim)"),
    (lambda m, o: kestrin.extract(m / "clip.webp", o.parent, format="jxl"), ValueError, "unknown frame format 'jxl'"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], [1, 2, 3], o), ValueError,
     "give one duration for every frame, or one for all (2 frames, 3 durations)"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], [10, 0], o), ValueError,
     "a duration of 0 ms is outside 1 to"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], [2**30, 2**30], o), ValueError,
     "the durations add up to 2147483648 ms, more than 2147483647"),
    (lambda m, o: kestrin.animate([m / "f1.png"], 9, o), ValueError,
     "an animation needs at least two frames (1 given)"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], 9, o, kmax=-1), ValueError,
     "kmax=-1 is outside 0 to"),
    (lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], 9, o, background=(0, 0, 256, 0)), ValueError,
     "background=(0, 0, 256, 0) is not an (R, G, B, A) colour"),
    (lambda m, o: kestrin.animate(m / "f1.png", 9, o), TypeError, "frames is a sequence of images, not PosixPath"),
    (lambda m, o: kestrin.decode(m / "lossy.webp", mode="ARGB"), ValueError, "unknown channel order 'ARGB'"),
    (lambda m, o: kestrin.gif_to_webp(m / "clip.gif", o, loop=-1), ValueError, "loop=-1 is outside 0 (forever)"),
    (lambda m, o: kestrin.decode(m / "lossy.webp", smooth_noise=65), ValueError, "smooth_noise=65 is outside"),
    (lambda m, o: kestrin.encode(42, o), TypeError,
     "expected a path, bytes, a binary file object, a PIL image, a numpy array or a kestrin.Image, not int"),
    (lambda m, o: kestrin.info(kestrin.Image(1, 1, "RGB", bytes(3))), TypeError,
     "expected a path, bytes or a binary file object, not Image"),
    (lambda m, o: kestrin.encode(m / "photo.png", 42), TypeError, "the output is a path or a binary file object"),
])
def test_bad_options_are_refused_before_any_work(made, tmp_path, call, error, message):
    out = tmp_path / "out.webp"
    with pytest.raises(error) as caught:
        call(made, out)
    assert message in str(caught.value)
    assert not out.exists()


def test_a_failed_write_keeps_what_was_there(made, tmp_path):
    """A write cut short (a file-size limit stands for a full disk) leaves the
    old file as it was and nothing beside it; a FIFO nobody reads is refused
    at once and stays."""
    keep = tmp_path / "keep.webp"
    keep.write_bytes(b"\x55" * 300)
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    previous = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, hard))
    try:
        with pytest.raises(kestrin.KestrinError) as caught:
            kestrin.encode(made / "photo.png", keep, lossless=True)
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        signal.signal(signal.SIGXFSZ, previous)
    assert str(caught.value).startswith(f"{keep}: cannot be written")
    assert keep.read_bytes() == b"\x55" * 300
    assert list(tmp_path.iterdir()) == [keep]

    def waited(signum, frame):
        raise TimeoutError("the write waits for a reader of the FIFO")

    fifo = tmp_path / "pipe.webp"
    os.mkfifo(fifo)
    previous = signal.signal(signal.SIGALRM, waited)
    signal.alarm(20)
    try:
        with pytest.raises(kestrin.KestrinError, match="cannot be written"):
            kestrin.encode(made / "photo.png", fifo)
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)


def test_pixel_limits_by_keyword_for_a_block_or_the_process(made):
    """The readers' limits: the defaults, a thread's for a ``with`` block
    (nested blocks keep what they leave out), the process's; past one a call
    fails before the work. clip.gif is four frames of 32 x 24."""
    assert kestrin.pixel_limits() == kestrin.Limits(200_000_000, 1 << 32)
    out = made / "limited.webp"
    with kestrin.limited_pixels(image=32 * 24 - 1):
        with pytest.raises(kestrin.KestrinError, match="more pixels than the limits allow"):
            kestrin.gif_to_webp(made / "clip.gif", out)
        with kestrin.limited_pixels(conversion=0) as inner:
            assert inner == kestrin.Limits(32 * 24 - 1, None)
    with kestrin.limited_pixels(conversion=32 * 24 * 4 - 1):
        with pytest.raises(kestrin.KestrinError, match="more pixels than the limits allow"):
            kestrin.gif_to_webp(made / "clip.gif", out)
    with kestrin.limited_pixels(image=32 * 24, conversion=32 * 24 * 4):
        kestrin.gif_to_webp(made / "clip.gif", out)
    kestrin.set_pixel_limits(conversion=100)
    try:
        with pytest.raises(kestrin.KestrinError, match="more pixels than the limits allow"):
            kestrin.gif_to_webp(made / "clip.gif", out)
    finally:
        kestrin.set_pixel_limits()
    assert kestrin.pixel_limits() == kestrin.Limits(200_000_000, 1 << 32)
    for wrong in (-1, 2.5, True):
        with pytest.raises(ValueError):
            kestrin.set_pixel_limits(image=wrong)
