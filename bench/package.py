"""The benchmark's content: an application-like source tree (large binaries,
thousands of small files, compressed media), or a tree of incompressible
files for a large self-contained setup."""
import os
import random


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


def write_info(src, title):
    with open(os.path.join(src, "Info.txt"), "w") as f:
        f.write(f"Title={title}\r\nVersion=9.1\r\nWin32=x86\\Studio.exe\r\nWin64=x64\\Studio.exe\r\n")


def make_source(src, small=False):
    """About 315 MB in 4,000 files; `small` about 20 MB in a few hundred."""
    scale, small_files = (16, 300) if small else (1, 4000)
    rng = random.Random(20240601)
    os.makedirs(src)
    write_info(src, "Bench Studio")
    big = {"x64/Studio.exe": 64, "x86/Studio.exe": 52, "x64/Engine.dll": 38, "x86/Engine.dll": 30,
           "x64/Media.dll": 14, "x86/Media.dll": 11}
    chunk = (1 << 20) // scale
    for name, mb in big.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            for _ in range(mb):
                f.write(binary_like(rng, chunk))
    # Already compressed media: stored by the writer.
    os.makedirs(os.path.join(src, "media"))
    for i in range(8):
        with open(os.path.join(src, "media", f"clip{i}.ogg"), "wb") as f:
            f.write(rng.randbytes((3 << 20) // scale))
    # Many small files in a tree.
    for i in range(small_files):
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


def make_incompressible(src, total_bytes, title):
    """`total_bytes` of random .ogg-like files (stored, not deflated, by the
    writer) and a small program, the content of a large setup."""
    os.makedirs(os.path.join(src, "x64"))
    os.makedirs(os.path.join(src, "x86"))
    write_info(src, title)
    for arch in ("x64", "x86"):
        with open(os.path.join(src, arch, "Studio.exe"), "wb") as f:
            f.write(b"MZ" + bytes(4094))
    os.makedirs(os.path.join(src, "media"))
    file_size, block = 256 << 20, 8 << 20
    left, i = total_bytes, 0
    while left > 0:
        with open(os.path.join(src, "media", f"track{i:03d}.ogg"), "wb") as f:
            n = min(file_size, left)
            left -= n
            while n > 0:
                f.write(os.urandom(min(block, n)))
                n -= block
        i += 1


def tree_size(path):
    """Bytes and number of files below `path`."""
    total = files = 0
    for root, _, names in os.walk(path):
        for n in names:
            total += os.path.getsize(os.path.join(root, n))
            files += 1
    return total, files
