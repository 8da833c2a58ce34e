"""The package as a new user gets it: `pip install ./python` into a fresh
virtual environment (no network: setuptools from the environment, wheel from
Debian's python3-wheel-whl), used against an installed prefix."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT

DEBIAN_WHEELS = Path("/usr/share/python-wheels")

# Run by the environment's Python from a folder of its own: the package must
# come from the installation and find the toolkit by itself.
USER_SCRIPT = """
import json, sys, kestrin
photo = sys.argv[1]
webp = kestrin.encode(photo, quality=80)
image = kestrin.decode(webp)
facts = kestrin.info(sys.argv[2])
print(json.dumps({"package": kestrin.__file__, "library": str(kestrin.version().library),
                  "size": image.size, "frames": facts.frames, "durations": facts.durations}))
"""


def run(command, **options):
    answer = subprocess.run([str(part) for part in command], capture_output=True, text=True, **options)
    assert answer.returncode == 0, answer.stdout + answer.stderr
    return answer.stdout


@pytest.fixture(scope="module")
def environment(tmp_path_factory):
    wheel = sorted(DEBIAN_WHEELS.glob("wheel-*.whl"))
    if not wheel:
        pytest.fail(f"no wheel package in {DEBIAN_WHEELS} (Debian: python3-wheel-whl, from scripts/install-deps)")
    work = tmp_path_factory.mktemp("fresh")
    # A copy, so the build leaves nothing in the checkout.
    shutil.copytree(ROOT / "python", work / "python", ignore=shutil.ignore_patterns("__pycache__", "build",
                                                                                      "*.egg-info"))
    run(["/usr/bin/python3", "-m", "venv", work / "venv"])
    pip = work / "venv" / "bin" / "pip"
    run([pip, "install", "--no-index", "--find-links", DEBIAN_WHEELS, "wheel"])
    run([pip, "install", "--no-index", "--no-build-isolation", "./python"], cwd=work)
    return work


def user_environment(**extra):
    keep = {name: value for name, value in os.environ.items()
            if name in ("PATH", "HOME", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LD_PRELOAD")}
    return {**keep, **extra}


@pytest.mark.parametrize("hint", ["pkg-config", "environment variable"])
def test_a_fresh_install_works_against_an_installed_prefix(environment, installed, made, hint):
    extra = ({"PKG_CONFIG_PATH": str(installed / "pkgconfig")} if hint == "pkg-config"
             else {"KESTRIN_LIBRARY": str(installed)})
    answer = json.loads(run([environment / "venv" / "bin" / "python", "-c", USER_SCRIPT, made / "photo.png",
                             made / "clip.webp"], cwd=environment, env=user_environment(**extra)))
    assert answer["package"].startswith(str(environment / "venv"))
    assert answer["library"] == str(installed / "_Kestrin_x64.so")
    assert (answer["size"], answer["frames"], answer["durations"]) == ([64, 48], 3, [80, 120, 40])


def test_a_fresh_install_without_a_toolkit_says_where_it_looked(environment, made):
    answer = subprocess.run([environment / "venv" / "bin" / "python", "-c", USER_SCRIPT, made / "photo.png",
                             made / "clip.webp"], cwd=environment, env=user_environment(), capture_output=True,
                            text=True)
    if answer.returncode == 0:
        pytest.skip(f"a toolkit is installed on this machine: {answer.stdout}")
    assert "kestrin._library.LibraryNotFoundError: _Kestrin_x64.so could not be loaded" in answer.stderr
    for place in ("$KESTRIN_LIBRARY (not set)", f"{environment / 'venv' / 'lib'} (the Python prefix)",
                  "/usr/local/lib (the system)", "Set KESTRIN_LIBRARY to the file or its folder"):
        assert place in answer.stderr
