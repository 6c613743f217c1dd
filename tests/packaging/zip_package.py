#!/usr/bin/env python3
"""The Windows zip that `cpack -G ZIP` makes of the MinGW build: one folder
named by the version, holding the three programs (64-bit Windows
executables), the licence and the README, byte for byte; and bmpconv.exe,
unpacked on its own, printing the version under Wine.

Usage: zip_package.py PACKAGE_DIR VERSION SOURCE_DIR (the folder cpack wrote
the zip into, and nothing else)
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

PROGRAMS = ("bmpconv.exe", "planeconv.exe", "tileconv.exe")
AMD64 = 0x8664


def machine_of(executable):
    """The machine field of a PE file's header, or None if it is no PE file."""
    if executable[:2] != b"MZ" or len(executable) < 0x40:
        return None
    header = struct.unpack_from("<I", executable, 0x3C)[0]
    if executable[header:header + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", executable, header + 4)[0]


def version_under_wine(executable, folder):
    env = dict(os.environ, WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", HOME=folder)
    try:
        result = subprocess.run(["wine", executable, "--version"], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=180)
        return result.stdout.replace("\r\n", "\n")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, capture_output=True)


def main():
    packages, version, source = sys.argv[1:4]
    folder = f"bmpconv-{version}-win64/"
    passed = failed = 0

    def check(name, ok, detail=""):
        nonlocal passed, failed
        passed, failed = (passed + 1, failed) if ok else (passed, failed + 1)
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + ("" if ok else f"\n       {detail}"))

    zips = glob.glob(os.path.join(packages, "*.zip"))
    check(f"cpack made one zip, bmpconv-{version}-win64.zip",
          [os.path.basename(z) for z in zips] == [f"bmpconv-{version}-win64.zip"], zips)
    if not zips:
        return report(passed, failed)
    path = zips[0]
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as work:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        wanted = sorted(folder + n for n in PROGRAMS + ("LICENSE", "README.md"))
        check("it holds the three programs, the licence and the README", names == wanted, f"{names} != {wanted}")
        for program in PROGRAMS:
            if folder + program in names:
                machine = machine_of(archive.read(folder + program))
                check(f"{program} is a 64-bit Windows program", machine == AMD64, f"machine {machine}")
        for text in ("LICENSE", "README.md"):
            if folder + text in names:
                with open(os.path.join(source, text), "rb") as original:
                    check(f"{text} is the source tree's", archive.read(folder + text) == original.read())
        if folder + "bmpconv.exe" in names:
            archive.extract(folder + "bmpconv.exe", work)
            printed = version_under_wine(os.path.join(work, folder, "bmpconv.exe"), work)
            check("the zipped bmpconv.exe prints the version", printed == f"bmpconv {version}\n", repr(printed))
    return report(passed, failed)


def report(passed, failed):
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
