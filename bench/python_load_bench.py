#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Loading an ECAT 7 study into a float32 numpy array: nuk.load(p).data against nibabel's
nibabel.ecat.load(p).get_fdata(dtype=numpy.float32), in the same run, on a 128 x 128 x 63 x 20
study (the typical 41 MB file) and on a 256 x 256 x 159 x 30 one, both 16-bit and written with
the libraries (nuk.save). Every load runs in a fresh process that reports its time and its
peak memory above what it held before the load; the file is read once beforehand so that both
read it from the page cache. For scale, "fread" is reading the file into a fresh buffer
(numpy.fromfile), the least any loader does. Not run by the tests.

    /usr/bin/python3 bench/python_load_bench.py [--build BUILD_DIR] [--repeat N] [--dir DIR]

--build points the package at a build tree's shared libraries (a -DBUILD_SHARED_LIBS=ON
build); without it nuk must be importable as installed (PYTHONPATH, see the README)."""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

SIZES = [(128, 128, 63, 20), (256, 256, 159, 30)]
HERE = pathlib.Path(__file__).resolve().parent


def high_water_kib():
    """This process's peak resident memory (VmHWM: unlike ru_maxrss, not inherited from the
    parent that started it)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise SystemExit("no VmHWM in /proc/self/status")


def child(which, path):
    import numpy
    if which == "fread":
        pass
    elif which == "nuk":
        import nuk
        nuk.load  # noqa: B018 (imported; the libraries load on the first call)
        from nuk._lib import lib
        lib.imgInit  # load the shared libraries before the clock starts
    else:
        import nibabel
        import nibabel.ecat  # noqa: F401
    base = high_water_kib()
    t0 = time.perf_counter()
    if which == "nuk":
        data = nuk.load(path).data
    elif which == "fread":
        data = numpy.fromfile(path, numpy.uint8)
    else:
        data = nibabel.ecat.load(path).get_fdata(dtype=numpy.float32)
    seconds = time.perf_counter() - t0
    peak = high_water_kib()
    print(json.dumps({"seconds": seconds, "extra_kib": peak - base, "array": data.nbytes,
                      "checksum": float(data.sum(dtype=numpy.float64))}))


def write_study(path, shape):
    """A study whose voxels differ across space and time, stored as 16-bit integers."""
    import numpy as np
    import nuk
    x, y, z, t = shape
    data = np.empty(shape, np.float32)
    gx = np.linspace(0.0, 1.0, x, dtype=np.float32)[:, None]
    gy = np.linspace(0.0, 1.0, y, dtype=np.float32)[None, :]
    plane = 100.0 * np.exp(-((gx - 0.5) ** 2 + (gy - 0.4) ** 2) * 8.0)
    for k in range(z):
        for f in range(t):
            data[:, :, k, f] = plane * (1.0 + 0.01 * k) * (1.0 - np.exp(-0.2 * (f + 1))) + f
    start = [60.0 * f for f in range(t)]
    nuk.save(path, data, frame_start=start, frame_duration=60.0, voxel_size=(2.0, 2.0, 2.4),
             units="kBq/mL", isotope=1224.0)


def run(which, path, env):
    out = subprocess.run([sys.executable, __file__, "--child", which, str(path)], env=env,
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", help="build tree with shared libraries")
    ap.add_argument("--repeat", type=int, default=3, help="loads of each kind (best taken)")
    ap.add_argument("--dir", help="folder for the studies (default: a temporary one)")
    ap.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.child:
        child(*a.child)
        return
    env = dict(os.environ)
    if a.build:
        build = pathlib.Path(a.build).resolve()
        env["NUK_LIBRARY_PATH"] = os.pathsep.join(
            str(build / d) for d in ("libnukmisc", "libnukimgio", "libnukcurveio"))
        env["PYTHONPATH"] = os.pathsep.join(
            [str(HERE.parent / "python")] + ([env["PYTHONPATH"]] if "PYTHONPATH" in env else []))
        os.environ.update(env)
        sys.path.insert(0, str(HERE.parent / "python"))
    with tempfile.TemporaryDirectory(dir=a.dir) as tmp:
        print(f"{'study':>22} {'file MB':>8} {'loader':>8} {'best s':>8} {'peak extra MB':>14} "
              f"{'array MB':>9}")
        for shape in SIZES:
            path = pathlib.Path(tmp) / ("x".join(map(str, shape)) + ".v")
            write_study(path, shape)
            path.read_bytes()  # into the page cache for both
            best = {}
            for which in ("nuk", "nibabel", "fread"):
                runs = [run(which, path, env) for _ in range(a.repeat)]
                best[which] = min(runs, key=lambda r: r["seconds"])
                r = best[which]
                print(f"{'x'.join(map(str, shape)):>22} {path.stat().st_size / 1e6:8.1f} "
                      f"{which:>8} {r['seconds']:8.3f} {r['extra_kib'] / 1024:14.1f} "
                      f"{r['array'] / 2**20:9.1f}")
            if abs(best["nuk"]["checksum"] - best["nibabel"]["checksum"]) > \
                    1e-4 * abs(best["nibabel"]["checksum"]):
                print("  the two loaders' sums differ", file=sys.stderr)
            ratio = best["nibabel"]["seconds"] / best["nuk"]["seconds"]
            extra = (best["nuk"]["extra_kib"] * 1024 - best["nuk"]["array"]) / 2**20
            floor = best["fread"]["seconds"]
            print(f"{'':>22} nuk is {ratio:.1f} times faster than nibabel; nuk's peak is the "
                  f"array plus {extra:.1f} MB; nuk takes {best['nuk']['seconds'] / floor:.1f} "
                  "times reading the file into a fresh buffer")
            path.unlink()


if __name__ == "__main__":
    main()
