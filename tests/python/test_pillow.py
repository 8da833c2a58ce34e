"""save_pil() takes what Pillow's save() takes for WebP and, with the same
images and arguments, writes the very file Pillow writes: a script swaps one
call."""

from __future__ import annotations

import io

import pytest

import kestrin

PIL = pytest.importorskip("PIL.Image")
numpy = pytest.importorskip("numpy")
ImageCms = pytest.importorskip("PIL.ImageCms")


@pytest.fixture(scope="module")
def noisy():
    """Five 32 x 24 RGBA frames of noise with alpha: every encoder setting shows in them."""
    generator = numpy.random.default_rng(27)
    return [PIL.fromarray(generator.integers(0, 256, (24, 32, 4), dtype=numpy.uint8)) for _ in range(5)]


def pillow_save(frames, **options) -> bytes:
    out = io.BytesIO()
    frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], **options)
    return out.getvalue()


def kestrin_save(frames, **options) -> bytes:
    out = io.BytesIO()
    kestrin.save_pil(frames, out, **options)
    return out.getvalue()


@pytest.mark.parametrize("options", [
    dict(duration=50),
    dict(duration=[10, 20, 30, 40, 50], loop=3),
    dict(duration=40, lossless=True),
    dict(duration=40, quality=60, method=6),
    dict(duration=40, lossless=True, quality=100, method=1),
    dict(duration=40, kmin=1, kmax=2),
    dict(duration=40, allow_mixed=True),
    dict(duration=40, minimize_size=True),
    dict(duration=40, background=(10, 20, 30, 40)),
    dict(duration=40, icc_profile=ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes(),
         exif=b"MM\0*\0\0\0\x08\0\0\0\0\0\0", xmp=b"<x:xmpmeta/>"),
], ids=lambda options: " ".join(f"{key}={value}" for key, value in options.items() if key != "icc_profile"))
@pytest.mark.parametrize("mode", ["RGBA", "RGB"])
def test_an_animation_is_the_file_pillow_writes(noisy, mode, options):
    frames = [frame.convert(mode) for frame in noisy]
    assert kestrin_save(frames, **options) == pillow_save(frames, **options)


@pytest.mark.parametrize("options", [{}, dict(lossless=True), dict(quality=30, method=6)])
def test_one_frame_is_the_still_pillow_writes(noisy, options):
    out = io.BytesIO()
    noisy[0].convert("RGB").save(out, "WEBP", **options)
    assert kestrin_save([noisy[0].convert("RGB")], **options) == out.getvalue()
    assert not kestrin.info(out.getvalue()).animated


def test_a_multi_frame_image_gives_all_its_frames_with_their_durations(made, tmp_path):
    with PIL.open(made / "clip.gif") as gif:
        expected = pillow_save([gif])
        kestrin.save_pil(gif, tmp_path / "clip.webp")
        assert (tmp_path / "clip.webp").read_bytes() == expected
        facts = kestrin.info(tmp_path / "clip.webp")
        assert (facts.frames, facts.durations) == (4, (100, 100, 100, 100))
        # As Pillow: without save_all only the frame it is on; appended images follow.
        gif.seek(2)
        kestrin.save_pil(gif, tmp_path / "third.webp", save_all=False, append_images=[gif], lossless=True)
        assert not kestrin.info(tmp_path / "third.webp").animated
        third = numpy.asarray(gif.convert("RGBA"))
    assert kestrin.decode(tmp_path / "third.webp", mode="RGBA").to_numpy().tolist() == third.tolist()


@pytest.mark.parametrize("call, error, message", [
    (lambda frames, out: kestrin.save_pil(frames, out, "PNG"), ValueError, "save_pil writes WebP, not PNG"),
    (lambda frames, out: kestrin.save_pil([frames[0], "b.png"], out), TypeError,
     "save_pil takes Pillow images, not str"),
    (lambda frames, out: kestrin.save_pil([], out), ValueError, "save_pil needs an image"),
    (lambda frames, out: kestrin.save_pil(frames, out, duration=[10, 20]), ValueError,
     "give one duration for every frame, or one for all (5 frames, 2 durations)"),
])
def test_what_cannot_be_saved_is_refused_before_anything_is_written(noisy, tmp_path, call, error, message):
    out = tmp_path / "out.webp"
    with pytest.raises(error) as caught:
        call(noisy, out)
    assert message in str(caught.value)
    assert not out.exists()
