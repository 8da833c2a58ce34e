"""ICC profile, EXIF and XMP: encode() and animate() write them as the WebP
chunks webpmux and Pillow read back, encode() keeps a source's own unless
told otherwise (as cwebp -metadata all keeps a JPEG's), and info() reports
what webpmux put in."""

from __future__ import annotations

import io
import subprocess

import pytest

import kestrin

PIL = pytest.importorskip("PIL.Image")
ImageCms = pytest.importorskip("PIL.ImageCms")
PngImagePlugin = pytest.importorskip("PIL.PngImagePlugin")

ICC = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
XMP = b'<?xpacket begin=""?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta><?xpacket end="w"?>'


def exif_block() -> bytes:
    """EXIF as JPEG holds it: the "Exif" marker, then the TIFF structure."""
    exif = PIL.Exif()
    exif[0x010E] = "a test photo"
    exif[0x0131] = "kestrin tests"
    return exif.tobytes()


EXIF = exif_block()
TIFF_EXIF = EXIF[6:]  # what the WebP chunk holds


def webpmux_chunk(path, kind: str) -> bytes:
    out = path.with_suffix(f".{kind}")
    subprocess.run(["webpmux", "-get", kind, str(path), "-o", str(out)], check=True, capture_output=True)
    return out.read_bytes()


@pytest.fixture(scope="module")
def tagged(made, tmp_path_factory):
    """photo.png again as a JPEG and a PNG that carry an ICC profile, EXIF
    and (the PNG) XMP, and as a WebP that webpmux gave all three."""
    folder = tmp_path_factory.mktemp("tagged")
    with PIL.open(made / "photo.png") as photo:
        photo.convert("RGB").save(folder / "photo.jpg", quality=90, icc_profile=ICC, exif=EXIF)
        text = PngImagePlugin.PngInfo()
        text.add_itxt("XML:com.adobe.xmp", XMP.decode())
        photo.save(folder / "photo.png", icc_profile=ICC, exif=EXIF, pnginfo=text)
    for kind, payload in (("icc", ICC), ("exif", TIFF_EXIF), ("xmp", XMP)):
        (folder / kind).write_bytes(payload)
    webp = folder / "photo.webp"
    subprocess.run(["cwebp", "-quiet", str(made / "photo.png"), "-o", str(webp)], check=True)
    for kind in ("icc", "exif", "xmp"):
        subprocess.run(["webpmux", "-set", kind, str(folder / kind), str(webp), "-o", str(webp)], check=True,
                       capture_output=True)
    return folder


@pytest.mark.parametrize("source", ["path", "PIL image", "array"])
def test_metadata_given_is_written_as_the_chunks_peers_read(made, tmp_path, source):
    numpy = pytest.importorskip("numpy")
    with PIL.open(made / "photo.png") as photo:
        made_from = {"path": made / "photo.png", "PIL image": photo, "array": numpy.asarray(photo)}[source]
        kestrin.encode(made_from, tmp_path / "out.webp", icc_profile=ICC, exif=EXIF, xmp=XMP.decode())
    out = tmp_path / "out.webp"
    assert (webpmux_chunk(out, "icc"), webpmux_chunk(out, "exif"), webpmux_chunk(out, "xmp")) == (ICC, TIFF_EXIF, XMP)
    with PIL.open(out) as back:
        assert (back.info["icc_profile"], back.info["exif"], back.info["xmp"]) == (ICC, TIFF_EXIF, XMP)
    facts = kestrin.info(out)
    assert (facts.icc_profile, facts.exif, facts.xmp) == (ICC, TIFF_EXIF, XMP)
    # The chunks change nothing else.
    assert kestrin.decode(out) == kestrin.decode(kestrin.encode(made / "photo.png"))


@pytest.mark.parametrize("name, kept", [
    ("photo.jpg", (ICC, TIFF_EXIF, None)),
    ("photo.png", (ICC, TIFF_EXIF, XMP)),
    ("photo.webp", (ICC, TIFF_EXIF, XMP)),
])
def test_a_sources_own_metadata_is_kept_unless_left_out(tagged, name, kept):
    path = tagged / name
    with PIL.open(path) as picture:
        for source in (path, path.read_bytes(), io.BytesIO(path.read_bytes()), picture):
            facts = kestrin.info(kestrin.encode(source))
            assert (facts.icc_profile, facts.exif, facts.xmp) == kept, type(source)
        left_out = kestrin.info(kestrin.encode(picture, icc_profile=b"", exif=b"", xmp=""))
    assert (left_out.icc_profile, left_out.exif, left_out.xmp) == (None, None, None)
    replaced = kestrin.info(kestrin.encode(path, icc_profile=b"other"))
    assert (replaced.icc_profile, replaced.exif) == (b"other", kept[1])


def test_a_jpegs_metadata_is_kept_as_cwebp_keeps_it(tagged, tmp_path):
    peer = tmp_path / "cwebp.webp"
    subprocess.run(["cwebp", "-quiet", "-metadata", "all", str(tagged / "photo.jpg"), "-o", str(peer)], check=True)
    ours = kestrin.info(kestrin.encode(tagged / "photo.jpg"))
    theirs = kestrin.info(peer)
    assert (ours.icc_profile, ours.exif, ours.xmp) == (theirs.icc_profile, theirs.exif, theirs.xmp)


def test_pixels_without_a_file_carry_none(made):
    facts = kestrin.info(kestrin.encode(kestrin.decode(made / "photo.png")))
    assert (facts.icc_profile, facts.exif, facts.xmp) == (None, None, None)


def test_an_animation_gets_the_chunks_given_and_keeps_its_loop(made, tmp_path):
    out = tmp_path / "anim.webp"
    kestrin.animate([made / "f1.png", made / "f2.png", made / "f3.png"], 50, out, loop=3, icc_profile=ICC,
                    xmp=XMP)
    facts = kestrin.info(out)
    assert (facts.frames, facts.loop, facts.icc_profile, facts.exif, facts.xmp) == (3, 3, ICC, None, XMP)
    assert webpmux_chunk(out, "icc") == ICC
    plain = kestrin.animate([made / "f1.png", made / "f2.png", made / "f3.png"], 50, loop=3)
    assert [f.image for f in kestrin.frames(out)] == [f.image for f in kestrin.frames(plain)]


def test_info_reports_what_webpmux_set(tagged, made):
    facts = kestrin.info(tagged / "photo.webp")
    assert (facts.icc_profile, facts.exif, facts.xmp) == (ICC, TIFF_EXIF, XMP)
    for name in ("lossy.webp", "clip.webp"):
        facts = kestrin.info(made / name)
        assert (facts.icc_profile, facts.exif, facts.xmp) == (None, None, None)


def test_metadata_of_another_kind_is_refused_before_any_work(made, tmp_path):
    with pytest.raises(TypeError, match="icc_profile takes bytes, not int"):
        kestrin.encode(made / "missing.png", tmp_path / "out.webp", icc_profile=42)
    with pytest.raises(TypeError, match="xmp takes bytes, not list"):
        kestrin.animate([made / "f1.png", made / "f2.png"], 50, tmp_path / "out.webp", xmp=[])
    assert not (tmp_path / "out.webp").exists()
