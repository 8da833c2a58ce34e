"""The package's tests run against a build of the libraries: $KESTRIN_BUILD_DIR
(default: build/ in the checkout). Inputs are made at test time by other
programs (ImageMagick, cwebp, img2webp, gif2webp, apngasm); the shared corpus
is used where it lies beside the checkout."""

from __future__ import annotations

import gc
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KESTRIN_BUILD_DIR", ROOT / "build")).resolve()
TOOLKIT = BUILD / "bin" / "_Kestrin_x64.so"
TOOL = BUILD / "cli" / "kestrin"
# Beside the checkout, or where $KESTRIN_SHARED_TESTDATA says (a worktree's checkout has it elsewhere).
SHARED = Path(os.environ.get("KESTRIN_SHARED_TESTDATA", ROOT.parent / "shared" / "testdata"))

if not TOOLKIT.is_file():
    raise pytest.UsageError(f"{TOOLKIT} is missing: build first, or set KESTRIN_BUILD_DIR")
os.environ["KESTRIN_LIBRARY"] = str(TOOLKIT)
# The session's display is not the tests' to touch: tests that need a screen
# start their own (the `screen` fixture).
os.environ.pop("DISPLAY", None)
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(Path(__file__).parent))

import kestrin  # noqa: E402
from direct import make_and_delete_memory_dc  # noqa: E402
from xscreen import XClient, Xvfb  # noqa: E402

# Programs that make the inputs; the suite needs every one.
PROGRAMS = ("/usr/bin/convert", "cwebp", "img2webp", "gif2webp", "apngasm")


def run(*command: object) -> None:
    subprocess.run([str(part) for part in command], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


@pytest.fixture(scope="session")
def made(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A folder of inputs made by other programs."""
    missing = [program for program in PROGRAMS if not shutil.which(program)]
    if missing:
        pytest.fail(f"the inputs need {', '.join(missing)} (scripts/install-deps installs them)")
    folder = tmp_path_factory.mktemp("made")
    convert = PROGRAMS[0]
    run(convert, "-size", "64x48", "gradient:orange-navy", "-attenuate", "0.3", "+noise", "Uniform", "-depth", "8",
        folder / "photo.png")
    run(convert, folder / "photo.png", "-quality", "90", folder / "photo.jpg")
    run(convert, "-size", "40x30", "xc:none", "-fill", "rgba(200,30,30,0.5)", "-draw", "circle 20 15 20 3",
        folder / "badge.png")
    run("cwebp", "-quiet", "-q", "80", folder / "photo.png", "-o", folder / "lossy.webp")
    run("cwebp", "-quiet", "-q", "30", folder / "photo.png", "-o", folder / "lossy30.webp")
    run("cwebp", "-quiet", "-lossless", "-exact", folder / "badge.png", "-o", folder / "lossless.webp")
    for index, colour in enumerate(("red", "green3", "blue", "gold"), 1):
        run(convert, "-size", "32x24", f"xc:{colour}", "-fill", "white", "-draw", f"rectangle {index * 4},4 {index * 6},12",
            folder / f"f{index}.png")
    run("cwebp", "-quiet", "-lossless", "-exact", folder / "f4.png", "-o", folder / "f4.webp")
    frames = [folder / f"f{index}.png" for index in (1, 2, 3)]
    run("img2webp", "-loop", "3", "-lossless", "-d", "80", frames[0], "-d", "120", frames[1], "-d", "40", frames[2],
        "-o", folder / "clip.webp")
    run("img2webp", "-lossy", "-q", "60", "-d", "50", frames[0], frames[1], frames[2], "-o", folder / "clip_lossy.webp")
    run("img2webp", "-d", "70", "-lossless", frames[0], "-lossy", frames[1], "-lossless", frames[2], "-o",
        folder / "clip_mixed.webp")
    run(convert, "-delay", "10", "-loop", "2", *frames, folder / "f4.png", folder / "clip.gif")
    run(convert, frames[0], folder / "one.gif")
    run("gif2webp", "-quiet", folder / "clip.gif", "-o", folder / "from_gif.webp")
    run("apngasm", folder / "clip.apng.png", *frames, "1", "10")
    (folder / "note.txt").write_text("not an image\n")
    (folder / "cut.webp").write_bytes((folder / "lossy.webp").read_bytes()[:40])
    return folder


@pytest.fixture(scope="session")
def shared() -> Path:
    if not SHARED.is_dir():
        pytest.skip(f"the shared corpus is not at {SHARED}")
    return SHARED


def run_tool(*arguments: object) -> subprocess.CompletedProcess[str]:
    """The kestrin tool of the same build, whose subcommands call the exports
    directly."""
    return subprocess.run([str(TOOL), *map(str, arguments), "--quiet"], capture_output=True, text=True, check=False)


def _gdi_objects_that_stay() -> int:
    """The GDI objects alive for good once the first memory DC is made: the
    stock bitmap a memory DC starts with, which the player and the recorders
    use. Made here, so that every test counts from the same base."""
    make_and_delete_memory_dc()
    return kestrin.live_objects().gdi_objects


GDI_BASE = _gdi_objects_that_stay()


@pytest.fixture(autouse=True)
def nothing_left_alive():
    """Every test leaves no GDI+ image or bitmap and no GDI bitmap alive, and
    the package's own session ended."""
    yield
    gc.collect()
    alive = kestrin.live_objects()
    assert (alive.gdiplus_objects, alive.gdi_objects) == (0, GDI_BASE), alive
    assert kestrin._gdiplus._users == 0


@pytest.fixture(scope="session")
def screen():
    """An Xvfb of the tests' own, 320 x 240, as $DISPLAY for the session."""
    if not shutil.which("Xvfb"):
        pytest.skip("Xvfb is not installed (scripts/install-deps installs it)")
    server = Xvfb(320, 240)
    os.environ["DISPLAY"] = server.name
    try:
        yield server
    finally:
        os.environ.pop("DISPLAY", None)
        server.stop()


@pytest.fixture
def client(screen):
    """A connection of the test's own to the test screen."""
    connection = XClient(screen.name)
    try:
        yield connection
    finally:
        connection.close()


@pytest.fixture(scope="session")
def installed(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """The build installed into a prefix of its own; the library folder."""
    prefix = tmp_path_factory.mktemp("prefix")
    run("cmake", "--install", BUILD, "--prefix", prefix)
    found = sorted(prefix.rglob("_Kestrin_x64.so"))
    assert len(found) == 1, found
    return found[0].parent
