#!/usr/bin/env python3
"""Writes the decoder fixtures of this folder: model pictures (PAM, RGBA) and
the same pictures as real tools write them. Run once, in this folder; the
files are committed, so that the tests need none of the tools.

Needs Pillow (python3-pil), ImageMagick 6 (imagemagick) and netpbm."""
import os
import subprocess
import sys

from PIL import Image

W, H = 21, 13
CONVERT = "/usr/bin/convert"


def model(name, pixels, width=W, height=H):
    """A model picture: RGBA tuples, top row first, as PAM and as PNG/PPM for the tools."""
    image = Image.new("RGBA", (width, height))
    image.putdata(pixels)
    with open(name + ".pam", "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        f.write(image.tobytes())
    return image


def pattern(colours, width=W, height=H):
    return [colours[(x * 3 + y * 5 + (x * y) % 7) % len(colours)] for y in range(height) for x in range(width)]


def run(*args):
    # No time stamps in PNG files, so that a second run writes the same bytes.
    if args[0] == CONVERT and args[-1].endswith(".png"):
        args = args[:-1] + ("-define", "png:exclude-chunks=date,time", args[-1])
    subprocess.run(args, check=True)


def tmp(name):
    return os.path.join("/tmp", "bmpconv-fixture-" + name)


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    two = [(0, 0, 0, 255), (255, 255, 255, 255)]
    twelve = [(i * 20, 255 - i * 17, (i * 57) % 256, 255) for i in range(12)]
    many = [((i * 37) % 256, (i * 91) % 256, (i * 13 + 40) % 256, 255) for i in range(150)]
    greys = [(17 * i, 17 * i, 17 * i, 255) for i in range(16)]
    rgb = [((x * 12) % 256, (y * 19) % 256, (x * y * 5) % 256, 255) for y in range(H) for x in range(W)]
    rgba = [(c[0], c[1], c[2], (0, 127, 128, 255)[i % 4]) for i, c in enumerate(rgb)]
    # Components of 0 and 255 only, which every rounding to 5 and 6 bits keeps.
    c565 = [(r, g, b, 255) for r in (0, 255) for g in (0, 255) for b in (0, 255)]

    m2 = model("two", pattern(two))
    m12 = model("twelve", pattern(twelve))
    m150 = model("many", pattern(many))
    mgrey = model("grey", pattern(greys))
    mrgb = model("rgb", rgb)
    mrgba = model("rgba", rgba)
    m565 = model("rgb565", pattern(c565))
    twenty = [((i * 53) % 256, (i * 29 + 100) % 256, 255 - i * 9, 255) for i in range(20)]
    mwide = model("wide", pattern(twenty, 32, 16), 32, 16)
    for name, image in (("two", m2), ("twelve", m12), ("many", m150), ("grey", mgrey), ("rgb", mrgb),
                        ("rgba", mrgba), ("rgb565", m565), ("wide", mwide)):
        image.convert("RGB").save(tmp(name + ".ppm"))
        image.save(tmp(name + ".png"))

    # ImageMagick: BMP
    run(CONVERT, tmp("twelve.png"), "-type", "Palette", "im_4bit.bmp")
    run(CONVERT, tmp("two.png"), "-type", "Palette", "im_1bit.bmp")
    run(CONVERT, tmp("many.png"), "-type", "Palette", "-compress", "RLE", "im_rle8.bmp")
    run(CONVERT, tmp("many.png"), "-type", "Palette", "BMP2:im_os2.bmp")
    run(CONVERT, tmp("rgb.png"), "-type", "TrueColor", "BMP3:im_24bit.bmp")
    run(CONVERT, tmp("rgba.png"), "-type", "TrueColorAlpha", "BMP:im_32bit_alpha.bmp")
    run(CONVERT, tmp("rgb565.png"), "-type", "TrueColor", "-define", "bmp:subtype=RGB565", "BMP:im_rgb565.bmp")
    run(CONVERT, tmp("wide.png"), "-type", "Palette", "-compress", "RLE", "im_wide_rle8.bmp")
    # ImageMagick: PNG
    run(CONVERT, tmp("two.png"), "-type", "Palette", "im_grey1.png")
    run(CONVERT, tmp("grey.png"), "-define", "png:color-type=0", "-define", "png:bit-depth=4", "im_grey4.png")
    run(CONVERT, tmp("rgb.png"), "-depth", "16", "PNG48:im_rgb16.png")
    run(CONVERT, tmp("rgba.png"), "-depth", "16", "PNG64:im_rgba16.png")
    run(CONVERT, tmp("rgba.png"), "-interlace", "PNG", "-define", "png:color-type=6", "im_rgba8_interlaced.png")
    run(CONVERT, tmp("twelve.png"), "-interlace", "PNG", "-define", "png:color-type=3", "-define",
        "png:bit-depth=4", "im_indexed4_interlaced.png")
    # Pillow: BMP and PNG
    indexed12 = Image.new("P", (W, H))
    indexed12.putpalette([v for c in twelve for v in c[:3]])
    indexed12.putdata(pattern(list(range(12))))
    indexed12.save("pil_8bit.bmp")
    m2.convert("1").save("pil_1bit.bmp")
    mrgb.convert("RGB").save("pil_24bit.bmp")
    mrgb.convert("RGB").save("pil_rgb8.png")
    mrgba.save("pil_rgba8.png")
    mgrey.convert("L").save("pil_grey8.png")
    mgrey.convert("LA").save("pil_grey_alpha8.png")
    key = rgb[W + 3][:3]  # the colour of (3, 1) is the key
    mrgb.convert("RGB").save("pil_rgb8_key.png", transparency=key)
    indexed12.save("pil_indexed8.png", bits=8)
    # netpbm: ILBM
    with open("nb_4planes_byterun1.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", tmp("twelve.ppm")], stdout=out, check=True)
    with open("nb_4planes_none.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", "-cmethod", "none", tmp("twelve.ppm")], stdout=out, check=True)
    with open("nb_7planes.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", "-maxplanes", "8", tmp("many.ppm")], stdout=out, check=True)
    with open("nb_1plane.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", tmp("two.ppm")], stdout=out, check=True)
    with open("nb_wide.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", tmp("wide.ppm")], stdout=out, check=True)
    with open("nb_cmaponly.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", "-cmaponly", tmp("twelve.ppm")], stdout=out, check=True)
    with open("nb_ham6.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", "-ham6", tmp("rgb.ppm")], stdout=out, check=True)
    with open("nb_deep.iff", "wb") as out:
        subprocess.run(["ppmtoilbm", "-24force", tmp("rgb.ppm")], stdout=out, check=True)
    for name in os.listdir("/tmp"):
        if name.startswith("bmpconv-fixture-"):
            os.remove(os.path.join("/tmp", name))


if __name__ == "__main__":
    sys.exit(main())
