#!/usr/bin/env python3
"""Measures what Zstandard packages bring. On a Windows-programs payload
(Wine's own stripped PE files): the size of a zstd setup against a deflate
one of the same content, and the build's speed at the default level, on every
core and on two. On a ~315 MB package that resembles a real application
(a few large binaries holding most of the bytes, thousands of small files):
`zipsetup extract` of its zstd and its deflate package against unzip, 7z and
bsdtar on the deflate one, in paired rounds into folders on /dev/shm, with
the ratios to `unzip -P`. Then the sizes of the shipped 32-bit programs. Under Wine, on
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
from windows_payload import make_windows_payload

# Any password serves a benchmark: the package is built and read here alone.
PASSWORD = "benchmark-only-password-0123456"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def timed_build(zipsetup, password, src, pkg, compression, cores=None):
    """Seconds `zipsetup build` takes; on the CPUs `cores` alone when given."""
    cmd = [zipsetup, "build", "--package-only", "--password", password,
           "--compression", compression, src, "-o", pkg]
    if cores and shutil.which("taskset"):
        cmd = ["taskset", "-c", cores] + cmd
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def zstd_cli_size(src):
    """What the library's own command line makes of each file of `src` at
    level 19, summed (each file at most its own size, as our writer stores
    what does not shrink): the smallest per-file zstd to compare ours with.
    None without the command."""
    if not shutil.which("zstd"):
        return None
    from concurrent.futures import ThreadPoolExecutor

    def one(path):
        out = subprocess.run(["zstd", "-19", "-c", "-q", "--no-check", path],
                             capture_output=True, check=True).stdout
        return min(len(out), os.path.getsize(path))

    paths = [os.path.join(d, f) for d, _, fs in os.walk(src) for f in fs]
    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        return sum(pool.map(one, paths))


def windows_programs(a):
    """The size ratio and the build speed on the Windows-programs payload."""
    src = os.path.join(a.work, "windows-programs")
    if not os.path.isdir(src) and not make_windows_payload(src):
        print("bench: Windows-programs payload skipped: Wine's 32-bit files are not installed")
        return
    size, files = tree_size(src)
    print(f"bench: Windows-programs payload {size / 1e6:.0f} MB in {files} files")
    pkgs = {c: os.path.join(a.work, f"windows-programs-{c}.dat") for c in ("zstd", "deflate")}
    deflate_s = timed_build(a.zipsetup, a.password, src, pkgs["deflate"], "deflate")
    zstd_s = timed_build(a.zipsetup, a.password, src, pkgs["zstd"], "zstd")
    two_s = timed_build(a.zipsetup, a.password, src, pkgs["zstd"], "zstd", cores="0,1")
    z, d = (os.path.getsize(pkgs[c]) for c in ("zstd", "deflate"))
    print(f"bench: Windows programs: zstd package {z / 1e6:.1f} MB, deflate {d / 1e6:.1f} MB, "
          f"size ratio zstd/deflate = {z / d:.3f} (goal <= 0.72)")
    cli = zstd_cli_size(src)
    if cli:
        print(f"bench: the zstd command line at level 19, file by file (no archive around "
              f"them): {cli / 1e6:.1f} MB, {cli / d:.3f} of our deflate package")
    print(f"bench: build speed at the default zstd level: {size / 1e6 / zstd_s:.1f} MB/s on "
          f"{os.cpu_count()} cores, {size / 1e6 / two_s:.1f} MB/s on 2 (goal >= 4); "
          f"deflate {size / 1e6 / deflate_s:.1f} MB/s on {os.cpu_count()}")
    for pkg in pkgs.values():
        os.remove(pkg)


def median_wall(runs, name):
    return statistics.median(r.wall for r in runs[name])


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
    ap.add_argument("--no-payload", action="store_true",
                    help="skip the Windows-programs payload (size ratio, build speed)")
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
    pkg_zstd = os.path.join(a.work, f"Setup{suffix}-zstd.dat")
    for compression, path in (("deflate", pkg), ("zstd", pkg_zstd)):
        seconds = timed_build(a.zipsetup, a.password, src, path, compression)
        print(f"bench: zipsetup build --compression {compression} {seconds:.1f} s, package "
              f"{os.path.getsize(path) / 1e6:.0f} MB")

    out = os.path.join(a.work, "out")
    runs, skipped = compare(extractor_commands(a.zipsetup, a.password, pkg, out, pkg_zstd), out,
                            a.rounds, files)
    print_table(runs, skipped)
    if "zipsetup" in runs and "unzip" in runs:
        o, u = median_wall(runs, "zipsetup"), median_wall(runs, "unzip")
        print(f"bench: median zipsetup extract (deflate) {o:.2f} s, unzip -P {u:.2f} s")
        print(f"bench: ratio unzip/zipsetup on the deflate package, its largest files over half "
              f"its bytes = {u / o:.2f} (goal >= 3)")
    if "zipsetup-zstd" in runs and "unzip" in runs:
        z, u = median_wall(runs, "zipsetup-zstd"), median_wall(runs, "unzip")
        print(f"bench: ratio unzip -P (deflate)/zipsetup (zstd) = {u / z:.2f} (goal >= 4)")
    for suffix, where in (("", f"on {os.cpu_count()} processors"), ("@2", "on 2 processors")):
        if "zipsetup-zstd" + suffix in runs and "zipsetup" + suffix in runs:
            z, o = median_wall(runs, "zipsetup-zstd" + suffix), median_wall(runs, "zipsetup" + suffix)
            print(f"bench: extraction speed zstd/deflate (zipsetup) {where} = {o / z:.2f} "
                  "(goal >= 1.3)")
    for name in ("zipsetup", "zipsetup-zstd", "zipsetup@2", "zipsetup-zstd@2"):
        if name in runs:
            peak = max(r.peak_kb for r in runs[name]) / 1024
            print(f"bench: {name} extract peak memory {peak:.1f} MB (limit 32 MB)")
    if not a.no_payload:
        windows_programs(a)
    print_exe_sizes(a.windows_tree)
    if a.large or a.wine:
        wine_parts(a, src)
    print(f"bench: load average at end {load_average()}")


if __name__ == "__main__":
    sys.exit(main())
