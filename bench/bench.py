#!/usr/bin/env python3
"""Times `zipsetup extract` against `unzip -P` on a ~300 MB package that
resembles a real application (large binaries, thousands of small files),
alternately in one session, into folders on /dev/shm; prints the ratio.

usage: bench.py ZIPSETUP [--rounds N] [--work DIR] [--password PW]
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import time

# Any password serves a benchmark: the package is built and read here alone.
PASSWORD = "benchmark-only-password-0123456"


def binary_like(rng, size):
    """Bytes that deflate about as well as executables (roughly 2:1)."""
    words = [rng.randbytes(rng.randint(2, 12)) for _ in range(4096)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.45:
            out += rng.randbytes(rng.randint(16, 256))  # tables, packed data
        else:
            for _ in range(rng.randint(8, 64)):
                out += words[rng.randrange(len(words))]
    return bytes(out[:size])


def text_like(rng, size):
    vocab = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))))
             for _ in range(3000)]
    out = []
    n = 0
    while n < size:
        line = " ".join(rng.choice(vocab) for _ in range(rng.randint(3, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def make_source(src):
    rng = random.Random(20240601)
    os.makedirs(src)
    with open(os.path.join(src, "Info.txt"), "w") as f:
        f.write("Title=Bench Studio\r\nVersion=9.1\r\nWin32=x86\\Studio.exe\r\nWin64=x64\\Studio.exe\r\n")
    big = {"x64/Studio.exe": 64, "x86/Studio.exe": 52, "x64/Engine.dll": 38, "x86/Engine.dll": 30,
           "x64/Media.dll": 14, "x86/Media.dll": 11}
    for name, mb in big.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            for _ in range(mb):
                f.write(binary_like(rng, 1 << 20))
    # Already compressed media: stored by the writer.
    os.makedirs(os.path.join(src, "media"))
    for i in range(8):
        with open(os.path.join(src, "media", f"clip{i}.ogg"), "wb") as f:
            f.write(rng.randbytes(3 << 20))
    # Thousands of small files in a tree.
    for i in range(4000):
        folder = os.path.join(src, "data", f"pack{i % 40:02d}", f"set{i % 7}")
        os.makedirs(folder, exist_ok=True)
        size = int(rng.lognormvariate(9.3, 1.1))
        size = max(50, min(size, 400_000))
        if i % 3 == 0:
            body = binary_like(rng, size)
            name = f"res{i:05d}.bin"
        else:
            body = text_like(rng, size)
            name = f"doc{i:05d}.xml"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)
    for i in range(20):
        os.makedirs(os.path.join(src, "presets", f"empty{i:02d}"), exist_ok=True)


def tree_size(path):
    total = files = 0
    for root, _, names in os.walk(path):
        for n in names:
            total += os.path.getsize(os.path.join(root, n))
            files += 1
    return total, files


def timed(cmd, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def peak_rss_kb(cmd):
    """Peak resident memory of one run, through GNU time when present."""
    if not shutil.which("/usr/bin/time") and not os.path.exists("/usr/bin/time"):
        return None
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    try:
        return int(r.stderr.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zipsetup")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/dev/shm/zipsetup-bench")
    ap.add_argument("--password", default=PASSWORD)
    a = ap.parse_args()

    src = os.path.join(a.work, "src")
    pkg = os.path.join(a.work, "Setup.dat")
    if not os.path.isdir(src):
        print(f"bench: making the source tree in {src} ...", flush=True)
        make_source(src)
    size, files = tree_size(src)
    print(f"bench: source {size / 1e6:.0f} MB in {files} files")
    t = time.perf_counter()
    subprocess.run([a.zipsetup, "build", "--package-only", "--password", a.password, src, "-o",
                    pkg], check=True, stderr=subprocess.DEVNULL)
    print(f"bench: zipsetup build {time.perf_counter() - t:.1f} s, package "
          f"{os.path.getsize(pkg) / 1e6:.0f} MB")

    out = os.path.join(a.work, "out")
    ours_cmd = [a.zipsetup, "extract", "--password", a.password, pkg, out]
    unzip_cmd = ["unzip", "-q", "-o", "-P", a.password, pkg, "-d", out]
    ours, theirs, ours_cpu, theirs_cpu = [], [], [], []
    timed(ours_cmd, out)  # warm the page cache
    for r in range(a.rounds):
        for name, cmd, wall, cpu in (("zipsetup", ours_cmd, ours, ours_cpu),
                                     ("unzip", unzip_cmd, theirs, theirs_cpu)):
            w, c = timed(cmd, out)
            wall.append(w)
            cpu.append(c)
            print(f"  round {r + 1}: {name:8s} {w:6.2f} s (cpu {c:5.2f} s)", flush=True)
    o, u = statistics.median(ours), statistics.median(theirs)
    print(f"bench: median zipsetup extract {o:.2f} s, unzip -P {u:.2f} s")
    print(f"bench: ratio unzip/zipsetup = {u / o:.2f} (target >= 1.5)")
    rss = peak_rss_kb(ours_cmd)
    if rss:
        print(f"bench: zipsetup extract peak memory {rss / 1024:.1f} MB (limit 32 MB)")
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
