"""Every kind of input where an image is read (a path, bytes, a binary file
object, a Pillow image, a numpy array, a kestrin.Image) gives the pixels
Pillow decodes from the same file, into decode(), encode() and animate(); and
pixels come out in every channel order as Pillow and numpy hold them."""

from __future__ import annotations

import io
from contextlib import ExitStack

import pytest

import kestrin
from conftest import run_tool

PIL = pytest.importorskip("PIL.Image")
numpy = pytest.importorskip("numpy")

ORDERS = {"RGBA": [0, 1, 2, 3], "RGB": [0, 1, 2], "BGRA": [2, 1, 0, 3], "BGR": [2, 1, 0]}


def pillow_rgba(path):
    """Pillow's decode of a file as a height x width x 4 array."""
    with PIL.open(path) as picture:
        return numpy.asarray(picture.convert("RGBA"))


def strided(array):
    """The same pixels as a view that is not contiguous: every other column
    of an array twice as wide."""
    wide = numpy.zeros((array.shape[0], array.shape[1] * 2, array.shape[2]), numpy.uint8)
    wide[:, ::2] = array
    return wide[:, ::2]


# (input kind, how to make it from a file): every one holds the file's pixels.
KINDS = {
    "path": lambda path: path,
    "str path": lambda path: str(path),
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "memoryview": lambda path: memoryview(path.read_bytes()),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "BytesIO read to its end": lambda path: _read_to_end(io.BytesIO(path.read_bytes())),
    "file open for reading": lambda path: open(path, "rb"),  # noqa: SIM115 - closed with the test
    "PIL image as opened": lambda path: PIL.open(path),
    "numpy RGBA": pillow_rgba,
    "numpy not contiguous": lambda path: strided(pillow_rgba(path)),
    "numpy Fortran order": lambda path: numpy.asfortranarray(pillow_rgba(path)),
    "numpy flipped twice": lambda path: pillow_rgba(path)[::-1][::-1],
    "kestrin.Image RGBA": lambda path: kestrin.Image.from_numpy(pillow_rgba(path)),
    "kestrin.Image BGRA": lambda path: kestrin.Image.from_numpy(pillow_rgba(path)).with_mode("BGRA"),
}


def _read_to_end(file):
    file.read()  # Pillow reads a file object from its start: so does the package
    return file


@pytest.mark.parametrize("name", ["badge.png", "lossless.webp", "photo.png"])
@pytest.mark.parametrize("kind", KINDS)
def test_every_kind_of_input_gives_pillows_pixels(made, kind, name):
    expected = pillow_rgba(made / name)
    with ExitStack() as opened:
        def source():
            made_now = KINDS[kind](made / name)
            if callable(getattr(made_now, "close", None)):
                opened.callback(made_now.close)
            return made_now

        assert kestrin.decode(source()).to_numpy().tolist() == expected.tolist()
        # Lossless keeps every pixel (transparent ones' colour too: exact).
        webp = kestrin.encode(source(), lossless=True)
    assert pillow_rgba(io.BytesIO(webp)).tolist() == expected.tolist()


@pytest.mark.parametrize("order", ORDERS)
def test_pixels_come_out_in_the_order_asked(made, order):
    expected = pillow_rgba(made / "badge.png")[..., ORDERS[order]]
    image = kestrin.decode(made / "badge.png", mode=order)
    assert (image.mode, image.size) == (order, (40, 30))
    assert image.to_numpy(order).tolist() == expected.tolist()
    assert kestrin.decode(made / "badge.png").to_numpy(order).tolist() == expected.tolist()
    # R, G, B(, A) unless asked, as Pillow and imageio give them.
    default = image.to_numpy()
    assert default.shape[2] == len(order) and not default.flags.writeable
    assert default.tolist() == pillow_rgba(made / "badge.png")[..., :len(order)].tolist()
    pil = image.to_pil()
    assert pil.mode == ("RGBA" if len(order) == 4 else "RGB")
    assert numpy.asarray(pil).tolist() == default.tolist()
    # An array in that order, told so, goes in as the same image.
    assert kestrin.Image.from_numpy(expected, mode=order) == image
    assert kestrin.decode(kestrin.encode(expected, lossless=True, mode=order), mode=order) == image


@pytest.mark.filterwarnings("ignore:Palette images with Transparency expressed in bytes")
@pytest.mark.parametrize("make, alpha", [
    # badge.png is a palette PNG with a transparency chunk.
    (lambda base: base, True),
    (lambda base: base.convert("RGBA").convert("P"), False),
    (lambda base: base.convert("RGBA").convert("P", palette=PIL.Palette.ADAPTIVE), False),
    (lambda base: PIL.open(io.BytesIO(_gif_with_transparency(base))), True),
    (lambda base: base.convert("LA"), True),
    (lambda base: base.convert("RGBA").convert("L"), False),
    # Pillow keeps the palette's transparency in the info of a 1-bit
    # conversion, where it cannot apply it: the pixels are opaque.
    (lambda base: base.convert("1"), False),
    (lambda base: base.convert("RGBA").convert("RGBa"), True),
    (lambda base: base.convert("RGB").convert("CMYK"), False),
    (lambda base: PIL.fromarray(numpy.arange(40 * 30, dtype=numpy.uint16).reshape(30, 40) * 50, "I;16"), False),
    (lambda base: base.convert("RGBA").convert("F"), False),
], ids=["P with tRNS", "P", "P adaptive", "P from a GIF with transparency", "LA", "L", "1 after P", "RGBa", "CMYK",
        "I;16", "F"])
def test_modes_pillow_converts_go_in_as_pillows_conversion(made, make, alpha):
    with PIL.open(made / "badge.png") as base:
        picture = make(base)
        expected = numpy.asarray(picture.convert("RGBA") if alpha else picture.convert("RGB"))
    webp = kestrin.encode(picture, lossless=True)
    assert kestrin.info(webp).alpha == alpha
    assert kestrin.decode(webp, mode="RGBA" if alpha else "RGB").to_numpy().tolist() == expected.tolist()


def _gif_with_transparency(base) -> bytes:
    out = io.BytesIO()
    base.convert("RGB").convert("P").save(out, "GIF", transparency=0)
    return out.getvalue()


@pytest.mark.parametrize("view", [
    lambda a: a[::-1],
    lambda a: a[:, ::-1],
    lambda a: a[::2, 1::3],
    lambda a: a.transpose(1, 0, 2),
    lambda a: numpy.dstack([a, a[..., :1]])[..., :4],
    lambda a: numpy.asfortranarray(a)[..., :3],
], ids=["rows flipped", "columns flipped", "every other row, every third column", "transposed",
        "four of five channels", "three channels, Fortran order"])
def test_arrays_of_any_strides_go_in_as_their_pixels(made, view):
    pixels = view(pillow_rgba(made / "badge.png"))
    assert not pixels.flags.c_contiguous
    expected = numpy.ascontiguousarray(pixels)
    as_read = "RGBA" if pixels.shape[2] == 4 else "RGB"
    assert kestrin.decode(pixels, mode=as_read).to_numpy().tolist() == expected.tolist()
    assert kestrin.Image.from_numpy(pixels).to_numpy().tolist() == expected.tolist()
    assert kestrin.decode(kestrin.encode(pixels, lossless=True), mode=as_read).to_numpy().tolist() == expected.tolist()
    assert kestrin.count_colors(pixels) == len(numpy.unique(expected.reshape(-1, expected.shape[2]), axis=0))


def test_frames_of_every_kind_make_the_animation_the_export_makes_of_their_files(made, tmp_path):
    files = [made / f"f{index}.png" for index in (1, 2, 3, 4)]
    out = tmp_path / "tool.webp"
    answer = run_tool("anim", *files, "-d", "40", "60", "80", "100", "--loop", "2", "--lossy", "-o", out)
    assert answer.returncode == 0, answer.stderr
    with open(files[3], "rb") as fourth:
        frames = [files[0], files[1].read_bytes(), PIL.open(files[2]), fourth]
        assert kestrin.animate(frames, [40, 60, 80, 100], loop=2) == out.read_bytes()
    arrays = [numpy.asarray(PIL.open(file).convert("RGB"))[..., ::-1] for file in files]
    images = [kestrin.Image.from_numpy(arrays[0], mode="BGR"), *arrays[1:]]
    assert kestrin.animate(images, [40, 60, 80, 100], loop=2, mode="BGR") == out.read_bytes()


@pytest.mark.parametrize("frames, error, message", [
    # Two sizes: the export would leave the second frame out without a word.
    (lambda m: [m / "f1.png", m / "badge.png"], ValueError,
     r"frames\[1\] \(.*badge.png\): 40 x 30 pixels, not the 32 x 24 of frames\[0\] \(.*f1.png\)$"),
    (lambda m: [m / "f1.png", m / "f2.png", numpy.zeros((24, 33, 3), numpy.uint8)], ValueError,
     r"frames\[2\] \(<array 24x33x3 uint8>\): 33 x 24 pixels, not the 32 x 24 of frames\[0\]"),
    # Not an image: the export would end the animation there.
    (lambda m: [m / "f1.png", m / "f2.png", m / "note.txt", m / "f3.png"], kestrin.KestrinError,
     r"frames\[2\] \(.*note.txt\): not an image the toolkit reads \(BMP, GIF, JPEG, PNG, TIFF, WebP\)$"),
    (lambda m: [m / "f1.png", (m / "cut.webp").read_bytes()], kestrin.KestrinError,
     r"frames\[1\] \(image bytes\): does not decode \(damaged file, or not enough memory\)$"),
    (lambda m: [m / "f1.png", m / "clip.webp"], kestrin.KestrinError,
     r"frames\[1\] \(.*clip.webp\): is an animation; kestrin.frames\(\) reads its frames$"),
    (lambda m: [m / "f1.png", numpy.zeros((24, 32), numpy.uint8)], ValueError,
     r"frames\[1\] \(<array 24x32 uint8>\): an image array is height x width x 3 or 4 of uint8"),
    (lambda m: [m / "f1.png", io.TextIOWrapper(io.BytesIO(b""), encoding="ascii")], TypeError,
     r"<TextIOWrapper>: is open for text; open it in binary mode \('rb'\)$"),
])
def test_a_frame_that_cannot_go_in_is_named_and_nothing_is_written(made, tmp_path, frames, error, message):
    out = tmp_path / "out.webp"
    with pytest.raises(error, match=message):
        kestrin.animate(frames(made), 50, out)
    assert not out.exists()


def test_outputs_go_to_binary_file_objects_and_text_ones_are_refused(made, tmp_path):
    data = kestrin.encode(made / "photo.png")
    written = io.BytesIO(b"head:")
    written.seek(5)
    assert kestrin.encode(made / "photo.png", written) is None
    assert written.getvalue() == b"head:" + data
    animation = kestrin.animate([made / "f1.png", made / "f2.png"], 50)
    with open(tmp_path / "anim.webp", "wb") as file:
        kestrin.animate([made / "f1.png", made / "f2.png"], 50, file)
    assert (tmp_path / "anim.webp").read_bytes() == animation
    with open(tmp_path / "text.webp", "w") as text:
        with pytest.raises(TypeError, match=r"text.webp: is open for text; open it in binary mode \('wb'\)"):
            kestrin.encode(made / "photo.png", text)
    assert (tmp_path / "text.webp").read_bytes() == b""
    with open(made / "photo.png") as text:
        for call in (kestrin.decode, kestrin.encode, kestrin.info, kestrin.frames):
            with pytest.raises(TypeError, match=r"photo.png: is open for text; open it in binary mode \('rb'\)"):
                call(text)


@pytest.mark.parametrize("array, mode, message", [
    (numpy.zeros((4, 4, 3), numpy.float32), None, r"height x width x 3 or 4 of uint8, not \(4, 4, 3\) float32"),
    (numpy.zeros((4, 4, 2), numpy.uint8), None, r"height x width x 3 or 4 of uint8, not \(4, 4, 2\) uint8"),
    (numpy.zeros((0, 4, 4), numpy.uint8), None, r"an image array of \(0, 4, 4\) has no pixels"),
    (numpy.zeros((4, 4, 4), numpy.uint8), "BGR", r"a BGR image array is height x width x 3, not \(4, 4, 4\)"),
    (numpy.zeros((4, 4, 3), numpy.uint8), "XYZ", r"unknown channel order 'XYZ'"),
])
def test_arrays_that_hold_no_image_are_refused(array, mode, message):
    with pytest.raises(ValueError, match=message):
        kestrin.encode(array, mode=mode)
    with pytest.raises(ValueError, match=message):
        kestrin.Image.from_numpy(array, mode=mode)


def test_without_numpy_to_numpy_says_what_it_needs(monkeypatch):
    monkeypatch.setattr(kestrin._pixels, "_numpy", None)
    with pytest.raises(ImportError, match=r"needs numpy \(Debian: python3-numpy; pip: numpy\)"):
        kestrin.Image(1, 1, "RGB", bytes(3)).to_numpy()
