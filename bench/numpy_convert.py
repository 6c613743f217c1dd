#!/usr/bin/env python3
"""The same job as planeconv with 8 planes and a 12-bit palette, written with
NumPy and Pillow, for the speed comparison.
Usage: numpy_convert.py SOURCE.bmp OUTPUT_FOLDER
       numpy_convert.py --batch OUTPUT_FOLDER SOURCE.bmp...
  (--batch: every source in this one process, into BaseName_bitplanes.bin
   and BaseName_12bit_palette.bin, as bmpconv names them)"""
import os
import sys

import numpy as np
from PIL import Image

Image.MAX_IMAGE_PIXELS = None


def convert(source, folder, data_name, palette_name):
    with Image.open(source) as image:
        indexes = np.asarray(image, dtype=np.uint8)  # rows top to bottom
        palette = np.array(image.getpalette()[:768], dtype=np.uint8).reshape(-1, 3)
    planes = [np.packbits((indexes >> p) & 1, axis=1) for p in range(8)]
    with open(os.path.join(folder, data_name), "wb") as out:
        for plane in planes:
            out.write(plane.tobytes())
    table = np.zeros((256, 3), dtype=np.uint8)
    table[: len(palette)] = palette
    twelve = np.empty((256, 2), dtype=np.uint8)
    twelve[:, 0] = table[:, 0] >> 4
    twelve[:, 1] = (table[:, 1] & 0xF0) | (table[:, 2] >> 4)
    with open(os.path.join(folder, palette_name), "wb") as out:
        out.write(twelve.tobytes())


def main():
    if sys.argv[1] == "--batch":
        folder = sys.argv[2]
        for source in sys.argv[3:]:
            base = os.path.basename(source).split(".")[0]
            convert(source, folder, base + "_bitplanes.bin", base + "_12bit_palette.bin")
    else:
        convert(sys.argv[1], sys.argv[2], "bitplanes.bin", "12bit_palette.bin")


if __name__ == "__main__":
    main()
