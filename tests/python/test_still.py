"""Still images: decode, encode, resize, diff, quality and count_colors give what
the exports give called directly (through the kestrin tool, or ctypes calls of
the tests' own), on files made by cwebp and ImageMagick."""

from __future__ import annotations

import subprocess

import pytest

import direct
import kestrin
from conftest import SHARED, run_tool


def magick_pixels(path, order="RGBA") -> bytes:
    """ImageMagick's decode of a file, 8-bit samples in `order`."""
    return subprocess.run(["/usr/bin/convert", str(path), "-depth", "8", f"{order}:-"], capture_output=True,
                          check=True).stdout


def tool_output(tmp_path, *arguments) -> bytes:
    out = tmp_path / "tool.webp"
    answer = run_tool(*arguments[:2], "-o", out, *arguments[2:])
    assert answer.returncode == 0, answer.stderr
    return out.read_bytes()


@pytest.mark.parametrize("name", ["lossy.webp", "lossless.webp"])
def test_decode_webp_gives_libwebps_pixels_in_each_order(made, name):
    data = (made / name).read_bytes()
    width, height, bgra = direct.decode_webp(data, "BGRA")
    _, _, rgba = direct.decode_webp(data, "RGBA")
    image = kestrin.decode(made / name)
    assert (image.size, image.mode, image.data) == ((width, height), "RGBA", rgba)
    assert kestrin.decode(data, mode="BGRA").data == bgra
    assert kestrin.decode(data, mode="RGB").data == b"".join(rgba[i:i + 3] for i in range(0, len(rgba), 4))
    assert kestrin.decode(data, mode="BGR").data == b"".join(bgra[i:i + 3] for i in range(0, len(bgra), 4))


def test_decode_the_shared_stills(shared):
    for path in sorted((shared / "webp").glob("still_*.webp")):
        width, height, pixels = direct.decode_webp(path.read_bytes(), "RGBA")
        image = kestrin.decode(path)
        assert (image.size, image.data) == ((width, height), pixels), path.name


@pytest.mark.parametrize("name", ["photo.png", "badge.png", "one.gif"])
def test_decode_other_formats_gives_imagemagicks_pixels(made, name):
    assert kestrin.decode(made / name).data == magick_pixels(made / name)
    assert kestrin.decode(made / name, mode="BGRA").data == magick_pixels(made / name, "BGRA")


def test_decode_with_smoothing_and_noise_changes_the_pixels_only(made):
    plain = kestrin.decode(made / "lossy.webp")
    smoothed = kestrin.decode(made / "lossy.webp", smooth_noise=8)
    assert smoothed.size == plain.size
    assert smoothed.data != plain.data
    assert smoothed.data[3::4] == plain.data[3::4]


@pytest.mark.parametrize("source, tool_options, settings", [
    ("photo.png", ["-q", "80", "-m", "6"], dict(quality=80, method=6)),
    ("photo.jpg", ["--preset", "photo", "-q", "60"], dict(preset="photo", quality=60)),
    ("badge.png", ["--lossless"], dict(lossless=True)),
    ("badge.png", ["--near-lossless", "60", "--alpha-q", "50"], dict(lossless=True, near_lossless=60,
                                                                     alpha_quality=50)),
    ("clip.gif", ["--exact", "-mt"], dict(exact=True, thread_level=1)),
])
def test_encode_gives_the_bytes_of_the_advanced_encoder(made, tmp_path, source, tool_options, settings):
    expected = tool_output(tmp_path, "encode", made / source, *tool_options)
    assert kestrin.encode(made / source, **settings) == expected
    out = tmp_path / "package.webp"
    assert kestrin.encode(str(made / source), out, **settings) is None
    assert out.read_bytes() == expected
    assert kestrin.encode(kestrin.decode(made / source), **settings) == expected


def test_encode_takes_images_in_every_channel_order_and_webp_sources(made, tmp_path):
    expected = tool_output(tmp_path, "encode", made / "badge.png", "--lossless")
    image = kestrin.decode(made / "badge.png")
    for mode in ("BGRA", "RGBA"):
        assert kestrin.encode(image.with_mode(mode), lossless=True) == expected
    opaque = kestrin.decode(made / "photo.png")
    assert kestrin.encode(opaque.with_mode("RGB"), quality=80) == kestrin.encode(made / "photo.png", quality=80)
    # A lossless WebP encoded again losslessly keeps every pixel.
    again = kestrin.encode(made / "lossless.webp", lossless=True)
    assert kestrin.decode(again) == kestrin.decode(made / "lossless.webp")


@pytest.mark.parametrize("source, width, height, options", [
    ("lossy.webp", 32, 0, {}),  # lossy still: the re-encoder
    ("lossless.webp", 0, 15, {"lossless": True}),  # lossless still: the lossless scaler
    ("clip.webp", 16, 0, {"lossless": True}),  # animation: the animation re-encoder
    ("clip_lossy.webp", 20, 10, {"quality": 40}),
])
def test_resize_gives_the_bytes_of_the_tools_resize(made, tmp_path, source, width, height, options):
    flags = (["--lossless"] if options.get("lossless") else []) + (["-q", str(options["quality"])]
                                                                   if "quality" in options else [])
    expected = tool_output(tmp_path, "resize", made / source, str(width), str(height), *flags)
    kestrin.resize(made / source, tmp_path / "package.webp", width, height, **options)
    assert (tmp_path / "package.webp").read_bytes() == expected


@pytest.mark.parametrize("metric, number", [("psnr", 0), ("ssim", 1), ("lsim", 2)])
def test_diff_gives_the_exports_distortion(made, metric, number):
    result, values = direct.images_diff(made / "lossy.webp", made / "lossy30.webp", number)
    assert result == 1
    distortion = kestrin.diff(made / "lossy.webp", made / "lossy30.webp", metric)
    assert (distortion.blue, distortion.green, distortion.red, distortion.alpha, distortion.all) == values
    assert kestrin.diff(made / "lossy.webp", made / "lossy.webp", metric).all > distortion.all


def test_quality_gives_the_exports_estimate_and_none_for_lossless(made):
    shared = sorted(SHARED.glob("webp/still_lossy_*.webp"))  # none when the corpus is absent
    for path in [made / "lossy.webp", made / "lossy30.webp", *shared]:
        assert kestrin.quality(path) == direct.image_quality(path)
    assert kestrin.quality(made / "lossy.webp") > kestrin.quality(made / "lossy30.webp")
    assert kestrin.quality(made / "lossless.webp") is None


@pytest.mark.parametrize("name", ["badge.png", "photo.png", "lossless.webp"])
def test_count_colors_counts_the_distinct_pixels(made, name):
    pixels = kestrin.decode(made / name).data
    distinct = len({pixels[i:i + 4] for i in range(0, len(pixels), 4)})
    assert kestrin.count_colors(made / name) == distinct
    assert kestrin.count_colors(kestrin.decode(made / name)) == distinct


@pytest.mark.parametrize("with_numpy", [True, False], ids=["numpy", "byte slices"])
def test_channel_orders_convert_both_ways(monkeypatch, with_numpy):
    if not with_numpy:
        monkeypatch.setattr(kestrin._pixels, "_numpy", None)
    image = kestrin.Image(2, 1, "BGRA", bytes([1, 2, 3, 4, 5, 6, 7, 8]))
    assert image.with_mode("RGBA").data == bytes([3, 2, 1, 4, 7, 6, 5, 8])
    assert image.with_mode("RGB").data == bytes([3, 2, 1, 7, 6, 5])
    assert image.with_mode("BGR").with_mode("BGRA").data == bytes([1, 2, 3, 255, 5, 6, 7, 255])
    assert image.with_mode("RGB").with_mode("BGRA").with_mode("RGBA").with_mode("BGRA").data[:3] == bytes([1, 2, 3])
    with pytest.raises(ValueError, match="are 8 bytes, not 7"):
        kestrin.Image(2, 1, "BGRA", bytes(7))
