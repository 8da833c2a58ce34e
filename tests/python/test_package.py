"""Where the package finds the toolkit, what version() tells, and that the
package ends the GDI+ sessions it starts."""

from __future__ import annotations

import os
import re
import sys

import pytest

import kestrin
from conftest import ROOT, TOOLKIT
from kestrin import _library


def test_the_environment_variable_names_the_file_or_its_folder(tmp_path):
    assert _library.locate({"KESTRIN_LIBRARY": str(TOOLKIT)})[0] == TOOLKIT
    assert _library.locate({"KESTRIN_LIBRARY": str(TOOLKIT.parent)})[0] == TOOLKIT
    # A name given on purpose is not replaced by another copy found elsewhere.
    with pytest.raises(kestrin.LibraryNotFoundError, match=f"{tmp_path}: KESTRIN_LIBRARY names no _Kestrin_x64.so"):
        _library.locate({"KESTRIN_LIBRARY": str(tmp_path)})


def test_an_installed_prefix_is_found_through_pkg_config(installed):
    environ = {"PATH": os.environ["PATH"], "PKG_CONFIG_PATH": str(installed / "pkgconfig")}
    file, looked = _library.locate(environ)
    assert file == installed / "_Kestrin_x64.so"
    assert looked[0] == "$KESTRIN_LIBRARY (not set)"
    assert looked[-1].endswith("(pkg-config's kestrin)")


def test_without_any_hint_every_place_looked_is_named():
    file, looked = _library.locate({"PATH": os.environ["PATH"]})
    if file is not None:
        pytest.skip(f"a toolkit is installed at {file}")
    places = " ".join(looked)
    for expected in ("$KESTRIN_LIBRARY (not set)", "(beside the package)", f"{sys.prefix}/lib (the Python prefix)",
                     "/usr/local/lib (the system)", "the dynamic loader's search"):
        assert expected in places


def test_version_names_the_toolkit_libwebp_and_where_the_toolkit_is():
    versions = kestrin.version()
    project = re.search(r"project\(kestrin VERSION ([\d.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert versions.package == versions.toolkit == project
    assert re.fullmatch(r"1\.\d+\.\d+", versions.libwebp)
    assert versions.library == TOOLKIT


SESSION_USERS = [
    lambda m, o: kestrin.decode(m / "lossy.webp"),
    lambda m, o: kestrin.decode(m / "photo.png"),
    lambda m, o: kestrin.encode(m / "photo.png", o),
    lambda m, o: kestrin.encode(kestrin.Image(2, 2, "RGB", bytes(12))),
    lambda m, o: kestrin.count_colors(m / "badge.png"),
    lambda m, o: kestrin.resize(m / "clip.webp", o, 10),
    lambda m, o: kestrin.gif_to_webp(m / "clip.gif", o),
    lambda m, o: kestrin.apng_to_webp(m / "clip.apng.png", o),
    lambda m, o: kestrin.animate([m / "f1.png", m / "f2.png"], 20, o),
    lambda m, o: kestrin.extract(m / "clip.webp", o.parent / "frames"),
    lambda m, o: kestrin.decode(m / "note.txt"),
    lambda m, o: kestrin.encode(m / "cut.webp"),
]


@pytest.mark.parametrize("call", SESSION_USERS)
def test_gdiplus_sessions_end_as_they_were(made, tmp_path, call):
    before = kestrin.live_objects().gdiplus_sessions
    try:
        call(made, tmp_path / "out.webp")
    except kestrin.KestrinError:
        pass
    assert kestrin.live_objects().gdiplus_sessions == before
