#!/usr/bin/env python3
"""Times `zipsetup extract` against unzip, 7z and bsdtar on a ~315 MB package
that resembles a real application (large binaries, thousands of small files),
in paired rounds into folders on /dev/shm, and prints a table with the ratio
to `unzip -P`; then the sizes of the shipped 32-bit programs. Under Wine, on
request: the start-up of a large self-contained setup (--large GIB) and an
install through the setup's window (--wine).

usage: bench.py ZIPSETUP [--rounds N] [--work DIR] [--password PW] [--small]
                [--windows-tree DIR] [--large GIB] [--wine]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

from exe_sizes import print_exe_sizes
from extractors import compare, extractor_commands, print_table
from package import make_source, tree_size

# Any password serves a benchmark: the package is built and read here alone.
PASSWORD = "benchmark-only-password-0123456"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def wine_parts(a, src):
    import wine_bench

    w64 = os.path.join(REPO, "build", "windows64")
    needed = {"stub": os.path.join(w64, "app", "Setup.exe"),
              "driver": os.path.join(w64, "tests", "e2e", "zs_e2e_driver.exe"),
              "zipsetup.exe": os.path.join(w64, "tools", "zipsetup.exe")}
    absent = [path for path in needed.values() if not os.path.isfile(path)]
    if absent:
        print(f"bench: Wine parts skipped: not built: {', '.join(absent)} (the windows64 "
              "preset's targets Setup, zipsetup and zs_e2e_driver)")
        return
    wine = wine_bench.Wine(REPO)
    try:
        if a.large:
            wine_bench.startup(wine, a.zipsetup, needed["stub"], needed["driver"], a.large,
                               a.work, a.rounds)
        if a.wine:
            wine_bench.install(wine, a.zipsetup, needed["stub"], needed["zipsetup.exe"], src,
                               a.work, a.rounds)
    finally:
        wine.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zipsetup")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/dev/shm/zipsetup-bench")
    ap.add_argument("--password", default=PASSWORD)
    ap.add_argument("--small", action="store_true", help="a ~20 MB package of a few hundred files")
    ap.add_argument("--windows-tree", default=os.path.join(REPO, "build", "windows", "app"),
                    help="where the shipped 32-bit Setup.exe and uninstall.exe are")
    ap.add_argument("--large", type=float, metavar="GIB",
                    help="time the start-up of a self-contained setup of GIB GiB under Wine")
    ap.add_argument("--wine", action="store_true",
                    help="time an install through the setup's window under Wine")
    a = ap.parse_args()
    a.zipsetup = os.path.abspath(a.zipsetup)
    print(f"bench: load average at start {load_average()}")

    suffix = "-small" if a.small else ""
    src = os.path.join(a.work, "src" + suffix)
    pkg = os.path.join(a.work, f"Setup{suffix}.dat")
    if not os.path.isdir(src):
        print(f"bench: making the source tree in {src} ...", flush=True)
        make_source(src, small=a.small)
    size, files = tree_size(src)
    print(f"bench: source {size / 1e6:.0f} MB in {files} files")
    t = time.perf_counter()
    subprocess.run([a.zipsetup, "build", "--package-only", "--password", a.password, src, "-o",
                    pkg], check=True, stderr=subprocess.DEVNULL)
    print(f"bench: zipsetup build {time.perf_counter() - t:.1f} s, package "
          f"{os.path.getsize(pkg) / 1e6:.0f} MB")

    out = os.path.join(a.work, "out")
    runs, skipped = compare(extractor_commands(a.zipsetup, a.password, pkg, out), out, a.rounds,
                            files)
    print_table(runs, skipped)
    if "zipsetup" in runs and "unzip" in runs:
        o = statistics.median(r.wall for r in runs["zipsetup"])
        u = statistics.median(r.wall for r in runs["unzip"])
        print(f"bench: median zipsetup extract {o:.2f} s, unzip -P {u:.2f} s")
        print(f"bench: ratio unzip/zipsetup = {u / o:.2f} (goal >= 3)")
    if "zipsetup" in runs:
        peak = max(r.peak_kb for r in runs["zipsetup"]) / 1024
        print(f"bench: zipsetup extract peak memory {peak:.1f} MB (limit 32 MB)")
    print_exe_sizes(a.windows_tree)
    if a.large or a.wine:
        wine_parts(a, src)
    print(f"bench: load average at end {load_average()}")


if __name__ == "__main__":
    sys.exit(main())
