#!/usr/bin/env python3
"""Fails unless FILE holds the package marker exactly EXPECTED times."""
import sys

MARKER = bytes([0x3B, 0x21, 0x40, 0x49, 0x6E, 0x73, 0x74, 0x61,
                0x6C, 0x6C, 0x45, 0x6E, 0x64, 0x40, 0x21])

path, expected = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
count, at = 0, data.find(MARKER)
while at >= 0:
    count += 1
    at = data.find(MARKER, at + 1)
print(f"{path}: marker found {count} time(s), expected {expected}")
sys.exit(0 if count == expected else 1)
