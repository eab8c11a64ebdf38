#!/usr/bin/env python3
"""Writes Setup.exe's icon: the orange round emblem at 16, 32 and 48 pixels,
32-bit with alpha, anti-aliased by 4 x 4 supersampling. Deterministic bytes.

The 32 and 48 pixel images are stored PNG-compressed, as Windows reads them
since Vista: uncompressed they were three quarters of the icon and a sixth of
the program's resources' share of Setup.exe."""
import struct
import sys
import zlib

LIGHT = (0xFF, 0x80, 0x40)
DEEP = (0xFF, 0x53, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)


def colour_at(x, y):
    """The emblem on a unit square: None outside the disc."""
    dx, dy = x - 0.5, y - 0.5
    d2 = dx * dx + dy * dy
    if d2 > 0.5 ** 2:
        return None
    if d2 > 0.44 ** 2:
        return LIGHT
    if d2 > 0.40 ** 2:
        return WHITE
    # A broad white arrow pointing down, as in the window's emblem.
    if abs(dx) <= 0.08 and -0.25 <= dy <= 0.02:
        return WHITE
    if 0.0 <= dy <= 0.2 and abs(dx) <= (0.2 - dy) * 1.1:
        return WHITE
    return DEEP


def image(size, samples=4):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row.append((round(b / a), round(g / a), round(r / a), round(255 * a / samples ** 2)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size):
    rows = image(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for px in row for c in px) for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha decides; the AND mask is all zero
    return header + pixels + mask


def png(size):
    rows = image(size)
    # Filter type 0 before every row; the pixels as R, G, B, A.
    raw = b"".join(b"\0" + bytes(c for b, g, r, a in row for c in (r, g, b, a)) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    sizes = (16, 32, 48)
    images = [dib(16), png(32), png(48)]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
