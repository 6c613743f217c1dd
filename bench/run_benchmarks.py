#!/usr/bin/env python3
"""Runs every benchmark and prints a summary: each step's time as a ratio to
memcpy of the same size, the whole conversion against the NumPy/Pillow
script, and the conversion's peak memory, each beside its target.
Usage: run_benchmarks.py BENCH_BIN_DIR [--batch-only | --inputs-only | --by-path]
(--batch-only: only bmpconv's batch figures; --inputs-only: only its
figures for the kinds of input picture; --by-path: the steps and the
8192x8192 conversion on every vector path this processor has, each forced
by BMPCONV_SIMD). Each figure is printed beside the path that ran."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [(320, 256), (2048, 2048), (8192, 8192)]
STEP_TARGETS = [  # benchmark name, label, target ratio by size (None: no target)
    ("EncodeBitplanesStep/{w}/{h}/8", "EncodeBitplanes, 8 planes", {320: 1.5, 2048: 1.8, 8192: 1.3}),
    ("EncodeBitplanesStep/{w}/{h}/1", "EncodeBitplanes, 1 plane", {320: 1.0, 2048: 1.0, 8192: 1.0}),
    ("EncodeInterleavedBitplanesStep/{w}/{h}/8", "interleaved, 8 planes", {}),
    ("SequenceTilesStep/{w}/{h}", "SequenceTiles", {320: 1.3, 2048: 1.3, 8192: 1.2}),
    ("SequenceSmallTilesStep/{w}/{h}", "8x8 tiles", {}),
    ("MakeWorkBufferStep/{w}/{h}", "MakeWorkBuffer", {320: 1.2, 2048: 1.2, 8192: 1.1}),
]


def step_figures(bindir, path=None):
    """Median seconds of every step benchmark, and the path the steps took.
    With `path`, BMPCONV_SIMD forces it."""
    env = dict(os.environ)
    if path is not None:
        env["BMPCONV_SIMD"] = path
    out = subprocess.run([os.path.join(bindir, "steps_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2", "--benchmark_filter=-EncodePlanesPath"],
                         check=True, stdout=subprocess.PIPE, env=env).stdout
    report = json.loads(out)
    medians = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[run["time_unit"]]
    return medians, report["context"]["simd_path"], report["context"]["simd_paths"].split(",")


def memcpy_floor(medians, w, h):
    return min(medians["Memcpy/%d/%d" % (w, h)], medians["MemcpyPieces/%d/%d" % (w, h)])


def print_steps(medians, path):
    print("\nSteps, median of 5 runs, as a ratio to memcpy of the same size into a fresh buffer")
    print("(memcpy: the faster of one call and 1 KiB pieces)")
    print("%-28s %-12s %10s %10s %8s %8s %-12s" % ("step", "size", "step", "memcpy", "ratio", "target", "path"))
    for name, label, targets in STEP_TARGETS:
        for w, h in SIZES:
            step = medians[name.format(w=w, h=h)]
            floor = memcpy_floor(medians, w, h)
            target = "<= %.1f" % targets[w] if w in targets else "-"
            print("%-28s %-12s %8.3f ms %7.3f ms %8.2f %8s %-12s" % (label, "%dx%d" % (w, h), step * 1e3,
                                                                   floor * 1e3, step / floor, target, path))
    palette, floor = medians["EncodePaletteStep"], medians["MemcpyPalette"]
    print("%-28s %-12s %8.3f us %7.3f us %8.1f %8s %-12s" % ("EncodePalette (24-bit)", "any", palette * 1e6,
                                                          floor * 1e6, palette / floor, "-", path))


def by_path(bindir):
    """The step ratios and the 8192x8192 conversion against its file work on
    every path this processor has, side by side."""
    _, best, paths = step_figures(bindir)
    figures = {path: step_figures(bindir, path)[0] for path in paths}
    print("\nSteps by path: ratio to memcpy of the same size, median of 5 runs (best path here: %s)" % best)
    print("%-28s %-12s" % ("step", "size") + "".join(" %12s" % path for path in paths) + " %8s" % "target")
    for name, label, targets in STEP_TARGETS:
        for w, h in SIZES:
            ratios = [figures[p][name.format(w=w, h=h)] / memcpy_floor(figures[p], w, h) for p in paths]
            print("%-28s %-12s" % (label, "%dx%d" % (w, h)) + "".join(" %12.2f" % r for r in ratios) +
                  " %8s" % ("<= %.1f" % targets[w] if w in targets else "-"))
    print("\nThe 8192x8192 planeconv run against the same file work with no conversion, by path;")
    print("median of %d pairs taken in turn" % ROUNDS)
    print("%-14s %12s %12s %8s %8s" % ("path", "planeconv", "file work", "ratio", "target"))
    with tempfile.TemporaryDirectory() as work:
        for path in paths:
            ours, floor, ratio = conversion_pairs(bindir, 8192, 8192, work, path)
            print("%-14s %9.1f ms %9.1f ms %8.2f %8s" % (path, ours * 1e3, floor * 1e3, ratio, "<= 1.1"))


# bmpconv's hardware outputs at 8192 x 8192 (outputs_bench): each against
# its floor (memcpy of the output's size plus the rest of the source read),
# and the tile map against plain tiles of the same picture.
OUTPUT_TARGETS = [  # benchmark, label, floor benchmark, target ratio
    ("Mask", "mask", "Floor/8388608", 1.2),
    ("Sprites/16/0", "sprites 16 wide", "Floor/16777216", 1.2),
    ("Sprites/64/0", "sprites 64 wide", "Floor/16777216", 1.2),
    ("Sprites/16/1", "sprites 16 wide, attached", "Floor/33554432", 1.2),
    ("Chunky/2", "chunky 2 bits", "Floor/16777216", 1.5),
    ("Chunky/4", "chunky 4 bits", "Floor/33554432", 1.2),
    ("Chunky/8", "chunky 8 bits", "Floor/67108864", 1.5),
    ("TileMap/1", "tiles --map --flips", "PlainTiles", 2.0),
    ("TileMap/0", "tiles --map", "PlainTiles", None),
    ("DepthScan", "depth scan", "Floor/67108864", None),
]


def output_figures(bindir, path):
    out = subprocess.run([os.path.join(bindir, "outputs_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         check=True, stdout=subprocess.PIPE).stdout
    medians = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[run["time_unit"]]
    print("\nbmpconv's outputs at 8192x8192, median of 5, against memcpy of the output's size plus the source read")
    print("(tile maps: against plain tiles of the same picture)")
    print("%-28s %10s %10s %8s %8s %-12s" % ("output", "time", "floor", "ratio", "target", "path"))
    for name, label, floor_name, target in OUTPUT_TARGETS:
        time_, floor = medians[name], medians[floor_name]
        print("%-28s %7.2f ms %7.2f ms %8.2f %8s %-12s" % (label, time_ * 1e3, floor * 1e3, time_ / floor,
                                                          "<= %.1f" % target if target else "-", path))


def palette_rules_figures(bindir):
    """The palette rules on a colour picture of 32 colours, beside the PNG
    library decoding the same picture to its colour form."""
    out = subprocess.run([os.path.join(bindir, "colour_palette_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                         check=True, stdout=subprocess.PIPE).stdout
    medians = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[run["time_unit"]]
    print("\nPalette rules for a colour picture of 32 colours (-p 12 -d 5), median of 3, against the PNG")
    print("library decoding the same picture (an RGB PNG) to RGBA")
    print("%-12s %12s %12s %12s %16s %8s" % ("size", "rules", "memcpy", "PNG decode", "decode+rules", "target"))
    for w, h in [(8192, 8192), (320, 256)]:
        rules = medians["IndexColours/%d/%d/real_time" % (w, h)]
        copy = medians["MemcpyColourForm/%d/%d/real_time" % (w, h)]
        decode = medians["DecodePngToColourForm/%d/%d/real_time" % (w, h)]
        print("%-12s %9.3f ms %9.3f ms %9.3f ms %16.2f %8s" % ("%dx%d" % (w, h), rules * 1e3, copy * 1e3,
                                                            decode * 1e3, (decode + rules) / decode, "<= 1.3"))


def write_bitmap(path, width, height, seed):
    random = np.random.default_rng(seed)
    pixels = random.integers(0, 256, size=width * height, dtype=np.uint8)
    table = random.integers(0, 256, size=1024, dtype=np.uint8)
    table[3::4] = 0
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 1078 + pixels.size, 0, 0, 1078))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, pixels.size, 2835, 2835, 256, 0))
        f.write(table.tobytes())
        f.write(pixels.tobytes())


def timed_child(command, env=None):
    """Wall time of one child process, and the peak memory it reports."""
    started = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, env=env)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        raise SystemExit("%s failed with %d" % (command[0], result.returncode))
    peak = 0
    for line in result.stdout.decode().splitlines():
        if line.startswith("peak_kib="):
            peak = int(line.split("=")[1].split()[0]) * 1024
    return elapsed, peak


ROUNDS = 5


def reported_path(command, env=None):
    """The vector path a conversion_bench run reports."""
    out = subprocess.run(command, stdout=subprocess.PIPE, env=env, check=True).stdout.decode()
    return next(line.split("=", 1)[1] for line in out.splitlines() if line.startswith("simd_path="))


def machine_path(bindir, work):
    """The vector path the programs take here (with this BMPCONV_SIMD)."""
    source = os.path.join(work, "path.bmp")
    write_bitmap(source, 8, 8, 1)
    path = reported_path([os.path.join(bindir, "conversion_bench"), "--io-only", source, work])
    os.remove(source)
    return path


def conversion_pairs(bindir, width, height, work, path):
    """planeconv's median time with BMPCONV_SIMD=path and the file work's,
    run in turn, and the median of the pairs' ratios."""
    source = os.path.join(work, "pairs.bmp")
    write_bitmap(source, width, height, width)
    out = os.path.join(work, "pairs-out")
    os.makedirs(out, exist_ok=True)
    bench = os.path.join(bindir, "conversion_bench")
    env = dict(os.environ, BMPCONV_SIMD=path)
    ours, floor = [], []
    for _ in range(ROUNDS):
        ours.append(timed_child([bench, source, out], env)[0])
        floor.append(timed_child([bench, "--io-only", source, out], env)[0])
    os.remove(source)
    median = lambda values: sorted(values)[len(values) // 2]
    return median(ours), median(floor), median([a / b for a, b in zip(ours, floor)])


def whole_conversion(bindir, width, height, work):
    """Median times of planeconv, of the file work alone, and of the NumPy
    script, run in turn on the same file; planeconv's peak memory; the limit."""
    source = os.path.join(work, "picture.bmp")
    write_bitmap(source, width, height, width)
    folders = {name: os.path.join(work, name) for name in ("ours", "floor", "theirs")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    bench = os.path.join(bindir, "conversion_bench")
    times, peak = {name: [] for name in folders}, 0
    for _ in range(ROUNDS):  # side by side, in turn
        seconds, memory = timed_child([bench, source, folders["ours"]])
        times["ours"].append(seconds)
        peak = max(peak, memory)
        times["floor"].append(timed_child([bench, "--io-only", source, folders["floor"]])[0])
        times["theirs"].append(timed_child([sys.executable, os.path.join(HERE, "numpy_convert.py"), source,
                                            folders["theirs"]])[0])
    for name in ("bitplanes.bin", "12bit_palette.bin"):
        with open(os.path.join(folders["ours"], name), "rb") as a, open(os.path.join(folders["theirs"], name), "rb") as b:
            if a.read() != b.read():
                raise SystemExit("the NumPy script and planeconv disagree on " + name)
    path = reported_path([bench, "--io-only", source, folders["floor"]])
    file_size = os.path.getsize(source)
    os.remove(source)
    medians = {name: sorted(values)[ROUNDS // 2] for name, values in times.items()}
    return medians, peak, file_size + 2 * width * height + 4 * 2**20, path


def child_with_peak(command, cwd=None):
    """Wall time and peak resident memory (bytes) of one child process. The
    peak is taken by GNU time, a small process in between: a child forked
    straight from Python would report Python's own memory as its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        started = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=cwd,
                                stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - started
        if result.returncode != 0:
            raise SystemExit("%s failed with %d" % (command[0], result.returncode))
        return elapsed, int(report.read().split()[-1]) * 1024


def same_files(folder_a, folder_b, names):
    for name in names:
        with open(os.path.join(folder_a, name), "rb") as a, open(os.path.join(folder_b, name), "rb") as b:
            if a.read() != b.read():
                raise SystemExit("bmpconv and the NumPy script disagree on " + name)


BATCH_FILES = 1000
BATCH_ROUNDS = 5


def batch_conversion(bindir, work):
    """bmpconv on 1,000 pictures of 320 x 256 in one call, against the NumPy
    script converting the same files in one process; scaling with -j; one
    8192 x 8192 picture against the same file work with no conversion."""
    bmpconv = os.path.join(bindir, "bmpconv")
    sources = os.path.join(work, "batch")
    os.makedirs(sources)
    names = ["p%04d.bmp" % i for i in range(BATCH_FILES)]
    for i, name in enumerate(names):
        write_bitmap(os.path.join(sources, name), 320, 256, 1000 + i)
    file_size = os.path.getsize(os.path.join(sources, names[0]))
    processors = os.cpu_count() or 1
    jobs_list = [j for j in (1, 2, 4, 8) if j < processors] + [processors]
    rounds = {}  # (who, fresh) -> times; who is a job count or "numpy"
    peaks = {j: 0 for j in jobs_list}
    runs = 0

    def output_folder(fresh, who):
        nonlocal runs
        runs += 1
        folder = os.path.join(work, "out-%s-%d" % (who, runs) if fresh else "out-%s" % who)
        os.makedirs(folder, exist_ok=True)
        return folder

    for _ in range(BATCH_ROUNDS):
        # A clean build writes into an empty folder; a rebuild replaces the
        # outputs of the round before.
        for fresh in (True, False):
            for jobs in jobs_list:
                folder = output_folder(fresh, jobs)
                seconds, peak = child_with_peak([bmpconv, "planes", "-j", str(jobs), "-o", folder] + names,
                                                cwd=sources)
                rounds.setdefault((jobs, fresh), []).append(seconds)
                peaks[jobs] = max(peaks[jobs], peak)
            folder = output_folder(fresh, "floor%d" % processors)
            rounds.setdefault(("floor", fresh), []).append(child_with_peak(
                [os.path.join(bindir, "batch_file_work"), str(processors), folder] + names, cwd=sources)[0])
            folder = output_folder(fresh, "numpy")
            rounds.setdefault(("numpy", fresh), []).append(
                child_with_peak([sys.executable, os.path.join(HERE, "numpy_convert.py"), "--batch", folder] + names,
                                cwd=sources)[0])
    same_files(os.path.join(work, "out-%d" % processors), os.path.join(work, "out-numpy"),
               ["p0000_bitplanes.bin", "p0999_bitplanes.bin", "p0500_12bit_palette.bin"])
    median = lambda values: sorted(values)[len(values) // 2]
    print("\nBatch conversion (vector path: %s): bmpconv planes on %d pictures of 320x256 in one call,"
          % (machine_path(bindir, work), BATCH_FILES))
    print("against the NumPy script converting the same files in one Python process; median of %d."
          % BATCH_ROUNDS)
    print("Clean: into an empty folder;")
    print("rebuild: over the outputs of the run before (each output replaced, on ext4 with its data flushed).")
    print("File work: the same loads and output steps with no conversion, with all processors; best: NumPy")
    print("against that floor, the largest speedup this machine allows")
    print("%-10s %11s %11s %8s %11s %11s %8s %8s %12s %12s" % (
        "jobs", "clean", "NumPy", "speedup", "rebuild", "NumPy", "speedup", "target", "peak memory", "memory limit"))
    for jobs in jobs_list:
        clean, clean_numpy = median(rounds[(jobs, True)]), median(rounds[("numpy", True)])
        again, again_numpy = median(rounds[(jobs, False)]), median(rounds[("numpy", False)])
        limit = jobs * (file_size + 2 * 320 * 256) + 8 * 2**20
        print("%-10s %8.1f ms %8.1f ms %7.1fx %8.1f ms %8.1f ms %7.1fx %8s %8.1f MiB %8.1f MiB%s" % (
            "%d%s" % (jobs, " (all)" if jobs == processors else ""), clean * 1e3, clean_numpy * 1e3,
            clean_numpy / clean, again * 1e3, again_numpy * 1e3, again_numpy / again,
            ">= 20x" if jobs == processors else "-", peaks[jobs] / 2**20, limit / 2**20,
            "" if peaks[jobs] <= limit else "  (over)"))
    floor_clean, floor_again = median(rounds[("floor", True)]), median(rounds[("floor", False)])
    print("%-10s %8.1f ms %8.1f ms %7.1fx %8.1f ms %8.1f ms %7.1fx" % (
        "file work", floor_clean * 1e3, median(rounds[("numpy", True)]) * 1e3,
        median(rounds[("numpy", True)]) / floor_clean, floor_again * 1e3, median(rounds[("numpy", False)]) * 1e3,
        median(rounds[("numpy", False)]) / floor_again))

    big = os.path.join(work, "big.bmp")
    write_bitmap(big, 8192, 8192, 8192)
    big_ours, big_floor = os.path.join(work, "big-ours"), os.path.join(work, "big-floor")
    os.makedirs(big_ours)
    os.makedirs(big_floor)
    ours, floor, dialog, peak = [], [], [], 0
    for _ in range(ROUNDS):
        seconds, memory = child_with_peak([bmpconv, "planes", "-j", "1", "-o", big_ours, big])
        ours.append(seconds)
        peak = max(peak, memory)
        floor.append(timed_child([os.path.join(bindir, "conversion_bench"), "--io-only", big, big_floor])[0])
        dialog.append(timed_child([os.path.join(bindir, "conversion_bench"), big, big_floor])[0])
    limit = os.path.getsize(big) + 2 * 8192 * 8192 + 8 * 2**20
    median = lambda values: sorted(values)[len(values) // 2]
    print("\nOne 8192x8192 picture (vector path: %s): bmpconv planes against the same file work with no"
          % machine_path(bindir, work))
    print("conversion (conversion_bench --io-only), and planeconv's own run (conversion_bench); median of %d"
          % ROUNDS)
    print("%12s %12s %12s %8s %8s %14s %14s" % ("bmpconv", "file work", "planeconv", "ratio", "target", "peak memory",
                                                "memory limit"))
    print("%9.1f ms %9.1f ms %9.1f ms %8.2f %8s %11.1f MiB %11.1f MiB%s" % (
        median(ours) * 1e3, median(floor) * 1e3, median(dialog) * 1e3, median(ours) / median(floor), "<= 1.1",
        peak / 2**20, limit / 2**20, "" if peak <= limit else "  (over)"))


def write_ilbm(path, indexes, planes):
    """An ILBM of the indexes (height x width, width a multiple of 16),
    each plane row in ByteRun1 as literals of 128 bytes."""
    height, width = indexes.shape
    row_bytes = width // 8
    bits = np.stack([(indexes >> p) & 1 for p in range(planes)], axis=1)  # y, plane, x
    packed = np.packbits(bits.astype(np.uint8), axis=2)  # y, plane, row_bytes
    literals = packed.reshape(height, planes, row_bytes // 128, 128)
    codes = np.concatenate([np.full(literals.shape[:3] + (1,), 127, np.uint8), literals], axis=3)
    body = codes.tobytes()
    header = struct.pack(">HHhhBBBBHBBhh", width, height, 0, 0, planes, 0, 1, 0, 0, 10, 11, width, height)
    colours = bytes(range(3 * 2**planes))
    chunks = b"".join(name + struct.pack(">I", len(data)) + data + b"\0" * (len(data) % 2)
                      for name, data in ((b"BMHD", header), (b"CMAP", colours), (b"BODY", body)))
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", 4 + len(chunks)) + b"ILBM" + chunks)


def input_kinds(bindir, work):
    """bmpconv on one 8192 x 8192 picture of 32 colours as ILBM ByteRun1 and
    as an 8-bit BMP; the peak memory of a colour PNG of that size (decoded,
    then refused until the palette rules index it) and of the 849-byte
    bomb."""
    from PIL import Image
    bmpconv = os.path.join(bindir, "bmpconv")
    side = 8192
    random = np.random.default_rng(32)
    indexes = random.integers(0, 32, size=(side, side), dtype=np.uint8)
    bmp, ilbm, png = (os.path.join(work, name) for name in ("big.bmp", "big.iff", "big.png"))
    with open(bmp, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 1078 + indexes.size, 0, 0, 1078))
        f.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 0, indexes.size, 2835, 2835, 256, 0))
        f.write(bytes(1024))
        f.write(indexes[::-1].tobytes())
    write_ilbm(ilbm, indexes, 5)
    colours = random.integers(0, 256, size=(32, 3), dtype=np.uint8)
    Image.fromarray(colours[indexes], "RGB").save(png, compress_level=1)
    bomb = os.path.join(work, "bomb.png")
    with open(bomb, "wb") as f:
        chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 46336, 46336, 8, 3, 0, 0, 0)) +
                chunk(b"PLTE", bytes(6)) + chunk(b"IDAT", zlib.compress(bytes(775500), 9)) + chunk(b"IEND", b""))
    out = os.path.join(work, "out")
    os.makedirs(out)

    def measure(path, expect_fault=False):
        times, peak = [], 0
        for _ in range(ROUNDS):
            with tempfile.NamedTemporaryFile("r") as report:
                started = time.perf_counter()
                result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, bmpconv, "planes", "-d", "5",
                                         "-o", out, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                times.append(time.perf_counter() - started)
                if result.returncode != (1 if expect_fault else 0):
                    raise SystemExit("bmpconv on %s: status %d: %s" % (path, result.returncode,
                                                                       result.stderr.decode().strip()))
                peak = max(peak, int(report.read().split()[-1]) * 1024)
        return sorted(times)[len(times) // 2], peak

    print("\nInput kinds: bmpconv planes -d 5 on one 8192x8192 picture of 32 colours; median of %d" % ROUNDS)
    print("%-34s %10s %8s %8s %12s %12s" % ("input", "time", "ratio", "target", "peak memory", "memory limit"))
    bmp_time, bmp_peak = measure(bmp)
    print("%-34s %7.1f ms %8s %8s %8.1f MiB %12s" % ("8-bit BMP", bmp_time * 1e3, "1.00", "-", bmp_peak / 2**20, "-"))
    ilbm_time, ilbm_peak = measure(ilbm)
    print("%-34s %7.1f ms %8.2f %8s %8.1f MiB %12s" % ("ILBM ByteRun1, 5 planes", ilbm_time * 1e3,
                                                       ilbm_time / bmp_time, "<= 1.5", ilbm_peak / 2**20, "-"))
    png_time, png_peak = measure(png, expect_fault=True)
    limit = os.path.getsize(png) + 6 * side * side + 24 * 2**20
    print("%-34s %7.1f ms %8s %8s %8.1f MiB %8.1f MiB%s" % ("RGB PNG, decoded (then refused)", png_time * 1e3, "-", "-",
                                                          png_peak / 2**20, limit / 2**20,
                                                          "" if png_peak <= limit else "  (over)"))
    report = subprocess.run([os.path.join(bindir, "decoders_bench"), "--benchmark_format=json",
                             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                            check=True, stdout=subprocess.PIPE).stdout
    decoders = {run["run_name"]: run["real_time"] for run in json.loads(report)["benchmarks"]
                if run.get("aggregate_name") == "median"}
    print("%-34s %s" % ("decoders alone, in memory", ", ".join(
        "%s %.1f ms" % (name.replace("Decode", ""), decoders[name]) for name in
        ("DecodeDialogBitmap", "DecodeIlbmByteRun1", "DecodeIlbmUncompressed", "DecodePbmByteRun1"))))
    print("%-34s %.1f ms against libspng alone %.1f ms: %.2f" % (
        "RGB PNG decoder alone, in memory", decoders["DecodeRgbPng"], decoders["SpngAloneToRgba"],
        decoders["DecodeRgbPng"] / decoders["SpngAloneToRgba"]))
    bomb_time, bomb_peak = measure(bomb, expect_fault=True)
    print("%-34s %7.1f ms %8s %8s %8.1f MiB %8.1f MiB%s" % ("%d-byte PNG of 46336x46336" % os.path.getsize(bomb),
                                                          bomb_time * 1e3, "-", "-", bomb_peak / 2**20, 16.0,
                                                          "" if bomb_peak < 16 * 2**20 else "  (over)"))


def main():
    bindir = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--batch-only":
        with tempfile.TemporaryDirectory() as work:
            batch_conversion(bindir, work)
        return
    if len(sys.argv) > 2 and sys.argv[2] == "--inputs-only":
        with tempfile.TemporaryDirectory() as work:
            input_kinds(bindir, work)
        return
    if len(sys.argv) > 2 and sys.argv[2] == "--by-path":
        by_path(bindir)
        return
    medians, path, _ = step_figures(bindir)
    print_steps(medians, path)
    output_figures(bindir, path)
    palette_rules_figures(bindir)
    print("\nWhole conversion (load, checks, work buffer, 8 planes, data file, 12-bit palette), median of %d" % ROUNDS)
    print("(file work: the same reads, buffers and writes with no conversion, the floor for any program;")
    print(" best: NumPy against that floor, the largest speedup this machine allows)")
    print(" vs file work: planeconv's median over the file work's)")
    print("%-12s %12s %12s %12s %8s %8s %8s %12s %8s %14s %14s %-12s" % (
        "size", "planeconv", "file work", "NumPy", "speedup", "target", "best", "vs file work", "target",
        "peak memory", "memory limit", "path"))
    with tempfile.TemporaryDirectory() as work:
        for w, h in SIZES:
            times, peak, limit, path = whole_conversion(bindir, w, h, work)
            ours, floor, theirs = times["ours"], times["floor"], times["theirs"]
            print("%-12s %9.1f ms %9.1f ms %9.1f ms %7.1fx %8s %7.1fx %12.2f %8s %11.1f MiB %11.1f MiB%s %-12s" % (
                "%dx%d" % (w, h), ours * 1e3, floor * 1e3, theirs * 1e3, theirs / ours, ">= 10x", theirs / floor,
                ours / floor, "<= 1.1" if w == 8192 else "-", peak / 2**20, limit / 2**20,
                "" if peak <= limit else "  (over)", path))
    with tempfile.TemporaryDirectory() as work:
        batch_conversion(bindir, work)
    with tempfile.TemporaryDirectory() as work:
        input_kinds(bindir, work)


if __name__ == "__main__":
    main()
