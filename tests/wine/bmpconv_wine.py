#!/usr/bin/env python3
"""bmpconv.exe, the Windows console program, under Wine, against the native
bmpconv (which the native tests check against the independent reference):
the same files, bytes, messages and exit statuses, PNG input through the
Windows Imaging Component, the preview decoded and compared, and the names
that only Windows has: any Unicode name, letter case that does not tell
files apart, and drive-relative paths.
A console program needs no X server. Usage:
bmpconv_wine.py BMPCONV_EXE NATIVE_BMPCONV INTEROP_DIR"""
import os
import shutil
import subprocess
import struct
import sys
import tempfile
import zlib

from PIL import Image

DEVNULL = subprocess.DEVNULL


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdin=DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    errors = [line.rstrip("\r") for line in result.stderr.decode("utf-8", "replace").splitlines()]
    return result.returncode, errors, result.stdout.decode("utf-8", "replace")


def files_of(folder, below=""):
    """Every file under the folder, by its path from there."""
    found = {}
    for name in sorted(os.listdir(os.path.join(folder, below))):
        path = os.path.join(below, name) if below else name
        if os.path.isdir(os.path.join(folder, path)):
            found.update(files_of(folder, path))
            continue
        with open(os.path.join(folder, path), "rb") as f:
            found[path] = f.read()
    return found


# Messages whose closing words are the system's own, which differ between
# Windows and Linux: those are compared up to the words.
SYSTEM_WORDS = ("No Source File Selected (", "Can't create file ", "Can't write file ", "File error (")


def comparable(line):
    for text in SYSTEM_WORDS:
        at = line.find(": " + text)
        if at >= 0 and line.endswith(")"):
            return line[:line.rindex(" (")] + " (...)"
    return line


def png_pixels(data, path):
    with open(path, "wb") as f:
        f.write(data)
    with Image.open(path) as image:
        return image.size, list(image.convert("RGB").getdata())


def make_pngs(folder, interop):
    """Indexed PNGs of every bit depth from the interop pictures, and one that is not indexed."""
    for depth in (1, 2, 4, 8):
        with Image.open(os.path.join(interop, "random%d.bmp" % depth)) as image:
            image.save(os.path.join(folder, "png%d.png" % depth), bits=depth, optimize=False)
        with open(os.path.join(folder, "png%d.png" % depth), "rb") as f:
            header = f.read(26)
        check(header[24] == depth and header[25] == 3, "png%d.png: bit depth %d, colour type %d" % (
            depth, header[24], header[25]))
    with Image.open(os.path.join(interop, "random5.bmp")) as image:
        image.convert("RGB").save(os.path.join(folder, "truecolour.png"))
    with open(os.path.join(folder, "damaged.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"\x00" * 40)
    # Grey pictures of 1, 2 and 4 bits (read as indexes with the grey ramp),
    # and colour pictures of 16-bit samples and with a colour key.
    for depth in (1, 2, 4):
        rows = [bytes(((x * 5 + y * 3) % 256) for x in range((32 * depth + 7) // 8)) for y in range(16)]
        write_png(os.path.join(folder, "grey%d.png" % depth), 32, 16, depth, 0, rows)
    write_png(os.path.join(folder, "rgb16.png"), 16, 16, 16, 2,
              [bytes((x * 7 + y) % 256 for x in range(16 * 6)) for y in range(16)])
    write_png(os.path.join(folder, "rgbkey.png"), 16, 16, 8, 2,
              [bytes((x // 3 * 40 + y) % 256 for x in range(16 * 3)) for y in range(16)], trns=b"\x00\x05\x00\x05\x00\x05")


def write_png(path, width, height, depth, colour_type, rows, trns=None):
    """A PNG of the given stored rows (each without its filter byte)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\x00" + row for row in rows))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + (chunk(b"tRNS", trns) if trns else b"") +
                chunk(b"IDAT", data) + chunk(b"IEND", b""))


class Runner:
    def __init__(self, exe, native, interop, tmp):
        self.exe, self.native, self.interop, self.tmp = exe, native, interop, tmp
        # A UTF-8 locale, so that Wine hands any name on as it is.
        self.env = dict(os.environ, WINEPREFIX=os.path.join(tmp, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", HOME=tmp, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("DISPLAY", None)
        self.sources = os.path.join(tmp, "sources")
        os.makedirs(self.sources)
        for name in sorted(os.listdir(interop)):
            if name.endswith(".bmp"):
                shutil.copy(os.path.join(interop, name), self.sources)
        make_pngs(self.sources, interop)
        # Pictures as real tools write them: an RLE8 BMP and an ILBM.
        decoders = os.path.join(interop, os.pardir, "decoders")
        for name in ("im_wide_rle8.bmp", "nb_wide.iff"):
            shutil.copy(os.path.join(decoders, name), self.sources)
        with open(os.path.join(self.sources, "bad.bmp"), "wb") as f:
            f.write(b"XY")
        open(os.path.join(self.sources, "empty.bmp"), "wb").close()
        shutil.copy(os.path.join(interop, "random1.bmp"), os.path.join(self.sources, ".hidden.bmp"))
        self.count = 0

    def both(self, args):
        """The same command line through bmpconv.exe and the native bmpconv,
        each in a fresh copy of the sources; their statuses, messages and new files."""
        outcomes = []
        for program in ("wine", "native"):
            self.count += 1
            folder = os.path.join(self.tmp, "run%d-%s" % (self.count, program))
            shutil.copytree(self.sources, folder)
            os.makedirs(os.path.join(folder, "out"))
            before = set(files_of(folder))
            command = ["wine", self.exe] + args if program == "wine" else [self.native] + args
            status, errors, output = run(command, folder, self.env if program == "wine" else None)
            made = {name: data for name, data in files_of(folder).items() if name not in before}
            outcomes.append((status, errors, output, made, folder))
        return outcomes


CASES = [  # arguments, expected status
    (["planes", "-d", "3", "random3.bmp"], 0),
    (["planes", "--depth=8", "-p", "24", "-o", "out", "random8.bmp", "random1.bmp"], 0),
    (["planes", "-i", "-d", "5", "random5.bmp"], 0),
    (["tiles", "-p", "24", "random6.bmp"], 0),
    (["tiles", "-s", "8", "--preview", "random7.bmp"], 0),
    (["planes", "-d", "2", "--low-bits", "--preview", "png1.png", "png2.png", "png4.png", "png8.png"], 0),
    (["planes", "--mask=inverted", "-i", "--preview", "-p", "copper", "random4.bmp"], 0),
    (["tiles", "-s", "8", "--map", "--flips", "--preview", "--as", "c", "random2.bmp"], 0),
    (["sprites", "-a", "-w", "32", "--at", "129,200", "--preview", "random4.bmp"], 0),
    (["chunky", "-d", "4", "--low-bits", "-p", "loadrgb32", "--as", "asm", "random8.bmp"], 0),
    (["sprites", "random3.bmp"], 1),
    (["tiles", "-s", "8", "png4.png", "png8.png"], 0),
    (["planes", "truecolour.png", "random2.bmp", "bad.bmp", "empty.bmp", "missing.bmp"], 1),
    (["planes", "-p", "24", "--preview", "grey1.png", "grey2.png", "grey4.png", "im_wide_rle8.bmp", "nb_wide.iff"], 0),
    (["tiles", "rgb16.png", "rgbkey.png", "damaged.png"], 1),
    (["tiles", "-p", "24", "--remap", "random5.bmp", "truecolour.png"], 0),
    (["planes", "--transparent", "000000", "truecolour.png", "rgbkey.png"], 0),
    (["planes", "--remap", "missing.gpl", "truecolour.png"], 2),
    (["planes", "-d", "9", "random1.bmp"], 2),
    (["tiles", "-p", "16", "random1.bmp"], 2),
    (["planes", "-o", "made/with/parents", "random1.bmp"], 0),
    (["planes", "-d", "5", "-d", "3", "-p", "24", "-p", "12", "random3.bmp"], 0),
    (["tiles", "-n", "font.v2", "random4.bmp"], 0),
    (["planes", "random2.bmp", "empty.bmp", "bad.bmp", "out"], 1),
    (["planes", "-o", "random1.bmp", "random2.bmp"], 2),
    (["planes", "-j", "0", "random1.bmp"], 2),
    (["planes", "random1.bmp", "-"], 2),
    (["planes", ".hidden.bmp"], 2),
    (["plane", "random1.bmp"], 2),
    (["planes"], 2),
    (["planes", "--bogus", "random1.bmp"], 2),
    (["planes", "random1.bmp", "out/random1.png"], 2),
]


def check_case(runner, args, status):
    (w_status, w_errors, w_output, w_made, _), (n_status, n_errors, n_output, n_made, _) = runner.both(args)
    what = " ".join(args)
    check(w_status == status, "%s: status %d, expected %d (%s)" % (what, w_status, status, w_errors))
    check(n_status == status, "%s: native status %d" % (what, n_status))
    check([comparable(line) for line in w_errors] == [comparable(line) for line in n_errors],
          "%s: messages %r, native %r" % (what, w_errors, n_errors))
    if status == 2:
        check(len(w_errors) == 9 and w_errors[1].startswith("usage: bmpconv planes"), "%s: usage %r" % (what, w_errors))
    check(w_output == "" and n_output == "", "%s: nothing on standard output" % what)
    check(sorted(w_made) == sorted(n_made), "%s: files %s, native %s" % (what, sorted(w_made), sorted(n_made)))
    for name, data in n_made.items():
        if name.endswith("_preview.png"):
            mine = png_pixels(w_made[name], os.path.join(runner.tmp, "w.png"))
            theirs = png_pixels(data, os.path.join(runner.tmp, "n.png"))
            check(mine == theirs, "%s: %s shows other pixels" % (what, name))
        else:
            check(w_made[name] == data, "%s: %s differs" % (what, name))
    return w_made


def check_interop_bytes(runner):
    """The interop pictures' planes, as the independent converter made them."""
    for depth in (1, 4, 8):
        made = check_case(runner, ["planes", "-d", str(depth), "random%d.bmp" % depth], 0)
        with open(os.path.join(runner.interop, "random%d.raw" % depth), "rb") as f:
            check(made["random%d_bitplanes.bin" % depth] == f.read(), "random%d: planes differ from .raw" % depth)


def check_info(runner):
    """bmpconv info's lines and fault lines, the same on both systems."""
    (w_status, w_errors, w_output, _, _), (n_status, n_errors, n_output, _, _) = runner.both(
        ["info", "png4.png", "truecolour.png", "nb_wide.iff", "bad.bmp"])
    check(w_status == 1 and n_status == 1, "info: status %d, native %d" % (w_status, n_status))
    check(w_errors == n_errors, "info: messages %r, native %r" % (w_errors, n_errors))
    check(w_output.replace("\r\n", "\n") == n_output and len(n_output.splitlines()) == 3,
          "info: lines %r, native %r" % (w_output, n_output))


def check_replacing(runner):
    """Earlier outputs are replaced whole, and a backslash or slash path gives the same BaseName."""
    folder = os.path.join(runner.tmp, "replace")
    shutil.copytree(runner.sources, folder)
    with open(os.path.join(folder, "random3_bitplanes.bin"), "wb") as f:
        f.write(b"old")
    status, errors, _ = run(["wine", runner.exe, "planes", "-d", "3", "--low-bits", "..\\replace\\random3.bmp",
                             "../replace/random4.bmp"], folder, runner.env)
    check(status == 0 and errors == [], "replace: %d %r" % (status, errors))
    with open(os.path.join(folder, "random3_bitplanes.bin"), "rb") as f, \
            open(os.path.join(runner.interop, "random3.raw"), "rb") as g:
        check(f.read() == g.read(), "replace: the earlier output was not replaced by the new one")
    check(os.path.exists(os.path.join(folder, "random4_bitplanes.bin")), "replace: slash path's BaseName")
    check(not [n for n in os.listdir(folder) if n.endswith(".tmp")], "replace: a temporary file stayed")


def check_unicode_names(runner):
    """A Japanese name in, the same name in the outputs and in a message."""
    folder = os.path.join(runner.tmp, "unicode")
    os.makedirs(folder)
    shutil.copy(os.path.join(runner.interop, "random3.bmp"), os.path.join(folder, "日本.bmp"))
    status, errors, _ = run(["wine", runner.exe, "planes", "-d", "3", "-o", "出力", "日本.bmp", "無い.bmp"], folder,
                            runner.env)
    check(status == 1, "unicode: status %d %r" % (status, errors))
    check(len(errors) == 1 and errors[0].startswith("bmpconv: 無い.bmp: No Source File Selected ("),
          "unicode: messages %r" % errors)
    with open(os.path.join(folder, "出力", "日本_bitplanes.bin"), "rb") as f, \
            open(os.path.join(runner.interop, "random3.raw"), "rb") as g:
        check(f.read() == g.read(), "unicode: 日本_bitplanes.bin differs from random3.raw")
    check(sorted(os.listdir(os.path.join(folder, "出力"))) == ["日本_12bit_palette.bin", "日本_bitplanes.bin"],
          "unicode: outputs %r" % os.listdir(os.path.join(folder, "出力")))


def check_letter_case(runner):
    """Outputs that differ only in letter case would be one file on Windows."""
    folder = os.path.join(runner.tmp, "case")
    for sub in ("a", "b"):
        os.makedirs(os.path.join(folder, sub))
    shutil.copy(os.path.join(runner.interop, "random1.bmp"), os.path.join(folder, "a", "Logo.bmp"))
    shutil.copy(os.path.join(runner.interop, "random2.bmp"), os.path.join(folder, "b", "logo.bmp"))
    status, errors, _ = run(["wine", runner.exe, "planes", "-o", "o", "a/Logo.bmp", "b\\logo.bmp"], folder, runner.env)
    check(status == 2, "case: status %d %r" % (status, errors))
    check(errors and errors[0] == "bmpconv: a/Logo.bmp and b\\logo.bmp would write the same outputs (logo_...)",
          "case: messages %r" % errors)
    check(not os.path.exists(os.path.join(folder, "o")), "case: something was written")
    status, errors, _ = run(["wine", runner.exe, "planes", "-o", "o", "Äpfel.bmp", "äPFEL.bmp"], folder, runner.env)
    check(status == 2 and errors and errors[0].endswith("would write the same outputs (äPFEL_...)"),
          "case beyond ASCII: %d %r" % (status, errors))


def check_drive_relative(runner):
    """Z:random3.bmp is random3.bmp in drive Z's current folder (here, the working folder)."""
    folder = os.path.join(runner.tmp, "drive")
    shutil.copytree(runner.sources, folder)
    status, errors, _ = run(["wine", runner.exe, "planes", "-d", "3", "Z:random3.bmp"], folder, runner.env)
    check(status == 0 and errors == [], "drive: %d %r" % (status, errors))
    with open(os.path.join(folder, "random3_bitplanes.bin"), "rb") as f, \
            open(os.path.join(runner.interop, "random3.raw"), "rb") as g:
        check(f.read() == g.read(), "drive: random3_bitplanes.bin differs from random3.raw")
    check(not [n for n in os.listdir(folder) if n.startswith("Z")], "drive: a name kept the drive")


def main():
    exe, native, interop = (os.path.abspath(a) for a in sys.argv[1:4])
    tmp = tempfile.mkdtemp(prefix="bmpconv-wine-cli-")
    failures = 0
    try:
        runner = Runner(exe, native, interop, tmp)
        subprocess.run(["wineboot", "-i"], env=runner.env, stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL,
                       timeout=300)
        checks = [("interop bytes", lambda: check_interop_bytes(runner)), ("replacing", lambda: check_replacing(runner)),
                  ("Japanese names", lambda: check_unicode_names(runner)),
                  ("outputs that differ in letter case", lambda: check_letter_case(runner)),
                  ("a drive-relative name", lambda: check_drive_relative(runner)),
                  ("info", lambda: check_info(runner))]
        checks += [(" ".join(args), lambda a=args, s=status: check_case(runner, a, s)) for args, status in CASES]
        for name, body in checks:
            try:
                body()
                print("ok   bmpconv.exe " + name)
            except Failure as failure:
                failures += 1
                print("FAIL bmpconv.exe %s: %s" % (name, failure))
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(tmp, "prefix")),
                       stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL)
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        raise SystemExit("%d bmpconv.exe check(s) failed" % failures)


if __name__ == "__main__":
    main()
