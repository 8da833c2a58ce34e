#!/usr/bin/python3
"""The package beside Pillow on the same inputs and the same work, in one run:
a 3840 x 2160 photo encoded from a PIL image, a 3840 x 2160 WebP decoded to
a numpy array, a 60-frame 1920 x 1080 animation built from PIL images, and
its frames extracted as numpy arrays.

Every measurement is a process of its own (ours and Pillow's alternating,
run by run): the time of the work itself, read inside the process around
the call, and the peak resident memory of the whole process from the
kernel's accounting of the child (Python, the libraries and the inputs
included: the same for both sides). Medians are printed, with what each side
made (bytes or array shape) so that the work can be seen to be the same.

    KESTRIN_BUILD_DIR=build bench/python/beside_pillow.py [--runs N] [--cases a,b] [--inputs DIR]

Inputs are bench/compare's (build/bench/comparison/compare_inputs), made
once into DIR when given, else into a scratch folder.
"""

from __future__ import annotations

import argparse
import hashlib
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KESTRIN_BUILD_DIR", ROOT / "build")).resolve()


def case_encode(side: str, inputs: Path):
    from PIL import Image
    picture = Image.open(inputs / "still.png")
    picture.load()
    start = time.perf_counter()
    if side == "ours":
        import kestrin
        data = kestrin.encode(picture, quality=80, method=4)
    else:
        out = io.BytesIO()
        picture.save(out, "WEBP", quality=80, method=4)
        data = out.getvalue()
    return time.perf_counter() - start, f"{len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()[:12]}"


def case_decode(side: str, inputs: Path):
    import numpy
    start = time.perf_counter()
    if side == "ours":
        import kestrin
        array = kestrin.decode(inputs / "still.webp", mode="RGB").to_numpy()
    else:
        from PIL import Image
        array = numpy.asarray(Image.open(inputs / "still.webp"))
    return time.perf_counter() - start, f"array {array.shape}"


def _frames(inputs: Path) -> list:
    from PIL import Image, ImageSequence
    with Image.open(inputs / "anim.webp") as animation:
        return [frame.copy() for frame in ImageSequence.Iterator(animation)]


def case_animate(side: str, inputs: Path):
    frames = _frames(inputs)
    out = io.BytesIO()
    start = time.perf_counter()
    if side == "ours":
        import kestrin
        kestrin.save_pil(frames, out, duration=33, loop=0)
    else:
        frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], duration=33, loop=0)
    seconds = time.perf_counter() - start
    return seconds, f"{len(out.getvalue())} bytes, sha256 {hashlib.sha256(out.getvalue()).hexdigest()[:12]}"


def case_extract(side: str, inputs: Path):
    import numpy
    start = time.perf_counter()
    if side == "ours":
        import kestrin
        arrays = [frame.image.to_numpy() for frame in kestrin.frames(inputs / "anim.webp")]
    else:
        from PIL import Image, ImageSequence
        with Image.open(inputs / "anim.webp") as animation:
            arrays = [numpy.asarray(frame.convert("RGBA")) for frame in ImageSequence.Iterator(animation)]
    return time.perf_counter() - start, f"{len(arrays)} arrays {arrays[0].shape}"


CASES = {
    "encode": ("encode a 3840x2160 photo from a PIL image, lossy q80 m4", case_encode),
    "decode": ("decode a 3840x2160 WebP to a numpy array (RGB)", case_decode),
    "animate": ("60-frame 1920x1080 animation from PIL images (save_pil / save_all)", case_animate),
    "extract": ("extract 60 frames of 1920x1080 as RGBA numpy arrays", case_extract),
}


def child(case: str, side: str, inputs: Path) -> None:
    if side == "ours":
        os.environ.setdefault("KESTRIN_LIBRARY", str(BUILD / "bin"))
        sys.path.insert(0, str(ROOT / "python"))
    seconds, made = CASES[case][1](side, inputs)
    print(json.dumps({"seconds": seconds, "made": made}))


def run_measured(case: str, side: str, inputs: Path):
    """(seconds, peak MiB, what it made) of one child."""
    process = subprocess.Popen([sys.executable, __file__, "--child", case, side, str(inputs)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    output = process.stdout.read()
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{case} ({side}) failed:\n{errors.decode(errors='replace')}")
    answer = json.loads(output)
    return answer["seconds"], usage.ru_maxrss / 1024.0, answer["made"]


def main() -> None:
    if len(sys.argv) == 5 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], Path(sys.argv[4]))
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--inputs", help="folder for the inputs, made once and kept")
    args = parser.parse_args()
    maker = BUILD / "bench" / "comparison" / "compare_inputs"
    if not maker.is_file() or not (BUILD / "bin" / "_Kestrin_x64.so").is_file():
        sys.exit(f"beside_pillow: {BUILD} holds no finished build (scripts/build)")
    with tempfile.TemporaryDirectory(prefix="kestrin-beside-pillow-") as scratch:
        inputs = Path(args.inputs).resolve() if args.inputs else Path(scratch)
        if not (inputs / "anim.webp").is_file():
            inputs.mkdir(parents=True, exist_ok=True)
            print(f"making the inputs in {inputs} ...", flush=True)
            subprocess.run([maker, inputs], check=True)
        print(f"{os.cpu_count()} cores, load {' '.join(f'{v:.2f}' for v in os.getloadavg())}; "
              f"{args.runs} runs each, alternating, medians")
        print("| work | ours s | Pillow s | ours / Pillow | peak MiB ours / Pillow | made (ours; Pillow) |")
        print("|---|---|---|---|---|---|")
        for case in filter(None, args.cases.split(",")):
            results = {"ours": [], "pillow": []}
            for _ in range(args.runs):
                for side in results:
                    results[side].append(run_measured(case, side, inputs))
            ours_s, pillow_s = (statistics.median(r[0] for r in results[side]) for side in results)
            ours_m, pillow_m = (statistics.median(r[1] for r in results[side]) for side in results)
            print(f"| {CASES[case][0]} | {ours_s:.3f} | {pillow_s:.3f} | {ours_s / pillow_s:.2f} | "
                  f"{ours_m:.0f} / {pillow_m:.0f} | {results['ours'][0][2]}; {results['pillow'][0][2]} |", flush=True)
        print(f"load after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")


if __name__ == "__main__":
    main()
