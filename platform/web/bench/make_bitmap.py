#!/usr/bin/env python3
"""Writes a WIDTH x HEIGHT uncompressed 8-bit BMP of random pixels (seeded).
Usage: make_bitmap.py OUT WIDTH HEIGHT"""
import random
import struct
import sys

out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(4096)
palette = bytes(rng.randrange(256) for _ in range(1024))
pixels = rng.randbytes(width * height)
offset = 14 + 40 + 1024
with open(out, "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset))
    f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 256))
    f.write(palette)
    f.write(pixels)
