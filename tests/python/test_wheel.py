"""The wheel scripts/build-wheel makes of the build: the toolkit's libraries
inside the package, finding each other there, the Debian packages of every
other library they link named in its metadata; pip-installed offline into a
fresh virtual environment, the package works with nothing else set."""

from __future__ import annotations

import email.parser
import json
import re
import subprocess
import zipfile

import pytest

import kestrin
from conftest import BUILD, ROOT
from test_install import run, user_environment

# Run by the environment's Python from a folder of its own, without
# KESTRIN_LIBRARY: the package must find the toolkit it carries.
USER_SCRIPT = """
import json, sys, kestrin
facts = kestrin.info(sys.argv[1])
picture = kestrin.decode(sys.argv[2]).to_pil()
print(json.dumps({"library": str(kestrin.version().library), "frames": facts.frames,
                  "pil": [picture.mode, list(picture.size)]}))
"""


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    out = tmp_path_factory.mktemp("wheel")
    run([ROOT / "scripts" / "build-wheel", BUILD, "--out", out])
    made = sorted(out.glob("*.whl"))
    assert [path.name for path in made] == [f"kestrin-{kestrin.__version__}-py3-none-linux_x86_64.whl"]
    return made[0]


def dynamic(path) -> tuple[list[str], str]:
    text = run(["readelf", "-d", path])
    runpath = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library \w+: \[(.*)\]", text)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", text), runpath.group(1) if runpath else ""


def test_the_wheel_carries_the_toolkit_and_names_the_debian_packages_of_the_rest(wheel, tmp_path):
    with zipfile.ZipFile(wheel) as archive:
        archive.extractall(tmp_path)
        metadata = email.parser.Parser().parsestr(archive.read(f"kestrin-{kestrin.__version__}.dist-info/METADATA")
                                                  .decode())
        tags = archive.read(f"kestrin-{kestrin.__version__}.dist-info/WHEEL").decode()
    assert "Root-Is-Purelib: false" in tags and "Tag: py3-none-linux_x86_64" in tags
    package = tmp_path / "kestrin"
    bundled = {path.name for path in package.iterdir() if ".so" in path.name}
    assert {"_Kestrin_x64.so", "Scrivel_x64.so"} <= bundled
    listed = {re.match(r"[\w.+-]+", requirement).group() for requirement in metadata.get_all("Requires-External")}
    assert {"libwebp7", "libwebpmux3", "libwebpdemux2", "libpng16-16", "libx11-6"} <= listed
    loader = {}
    for line in run(["/sbin/ldconfig", "-p"]).splitlines():
        found = re.match(r"\s*(\S+) \(.*x86-64.*\) => (\S+)", line)
        if found:
            loader.setdefault(found.group(1), found.group(2))
    for name in bundled:
        needed, runpath = dynamic(package / name)
        # Beside each other first; nothing outside the package's own folders.
        entries = runpath.split(":")
        assert entries[0] == "$ORIGIN" and all(entry.startswith("$ORIGIN") for entry in entries), (name, runpath)
        for library in needed:
            # Inside the wheel, or a system library the loader finds.
            assert library in bundled or library in loader, (name, library)


def test_a_fresh_environment_with_the_wheel_needs_nothing_else(wheel, made, tmp_path):
    venv = tmp_path / "venv"
    # Debian's Pillow and numpy stay visible, as the README tells.
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv])
    run([venv / "bin" / "pip", "install", "--no-index", wheel])
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    answer = json.loads(run([venv / "bin" / "python", "-c", USER_SCRIPT, made / "clip.webp", made / "badge.png"],
                            cwd=elsewhere, env=user_environment()))
    installed = subprocess.run([venv / "bin" / "python", "-c", "import kestrin, os; print(os.path.dirname("
                                "kestrin.__file__))"], capture_output=True, text=True, cwd=elsewhere,
                               env=user_environment(), check=True).stdout.strip()
    assert installed.startswith(str(venv))
    assert answer == {"library": f"{installed}/_Kestrin_x64.so", "frames": 3, "pil": ["RGBA", [40, 30]]}
