#!/usr/bin/env python3
"""Runs every benchmark and prints a summary: each step's time as a ratio to
memcpy of the same size, the whole conversion against the NumPy/Pillow
script, and the conversion's peak memory, each beside its target.
Usage: run_benchmarks.py BENCH_BIN_DIR"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [(320, 256), (2048, 2048), (8192, 8192)]
STEP_TARGETS = [  # benchmark name, label, target ratio
    ("EncodeBitplanesStep/{w}/{h}/8", "EncodeBitplanes, 8 planes", 1.5),
    ("EncodeBitplanesStep/{w}/{h}/1", "EncodeBitplanes, 1 plane", 1.0),
    ("SequenceTilesStep/{w}/{h}", "SequenceTiles", 1.3),
    ("MakeWorkBufferStep/{w}/{h}", "MakeWorkBuffer", 1.2),
]


def step_figures(bindir):
    out = subprocess.run([os.path.join(bindir, "steps_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"], check=True, stdout=subprocess.PIPE).stdout
    medians = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[run["time_unit"]]
    return medians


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


def timed_child(command):
    """Wall time of one child process, and the peak memory it reports."""
    started = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        raise SystemExit("%s failed with %d" % (command[0], result.returncode))
    peak = 0
    for line in result.stdout.decode().splitlines():
        if line.startswith("peak_kib="):
            peak = int(line.split("=")[1].split()[0]) * 1024
    return elapsed, peak


ROUNDS = 5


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
    file_size = os.path.getsize(source)
    os.remove(source)
    medians = {name: sorted(values)[ROUNDS // 2] for name, values in times.items()}
    return medians, peak, file_size + 2 * width * height + 4 * 2**20


def main():
    bindir = os.path.abspath(sys.argv[1])
    medians = step_figures(bindir)
    print("\nSteps, median of 5 runs, as a ratio to memcpy of the same size into a fresh buffer")
    print("(memcpy: the faster of one call and 1 KiB pieces)")
    print("%-28s %-12s %10s %10s %8s %8s" % ("step", "size", "step", "memcpy", "ratio", "target"))
    for name, label, target in STEP_TARGETS:
        for w, h in SIZES:
            step = medians[name.format(w=w, h=h)]
            floor = min(medians["Memcpy/%d/%d" % (w, h)], medians["MemcpyPieces/%d/%d" % (w, h)])
            print("%-28s %-12s %8.3f ms %7.3f ms %8.2f %8s" % (label, "%dx%d" % (w, h), step * 1e3, floor * 1e3,
                                                            step / floor, "<= %.1f" % target))
    palette, floor = medians["EncodePaletteStep"], medians["MemcpyPalette"]
    print("%-28s %-12s %8.3f us %7.3f us %8.1f %8s" % ("EncodePalette (24-bit)", "any", palette * 1e6, floor * 1e6,
                                                    palette / floor, "-"))
    print("\nWhole conversion (load, checks, work buffer, 8 planes, data file, 12-bit palette), median of %d" % ROUNDS)
    print("(file work: the same reads, buffers and writes with no conversion, the floor for any program;")
    print(" best: NumPy against that floor, the largest speedup this machine allows)")
    print("%-12s %12s %12s %12s %8s %8s %8s %14s %14s" % ("size", "planeconv", "file work", "NumPy", "speedup",
                                                         "target", "best", "peak memory", "memory limit"))
    with tempfile.TemporaryDirectory() as work:
        for w, h in SIZES:
            times, peak, limit = whole_conversion(bindir, w, h, work)
            ours, floor, theirs = times["ours"], times["floor"], times["theirs"]
            print("%-12s %9.1f ms %9.1f ms %9.1f ms %7.1fx %8s %7.1fx %11.1f MiB %11.1f MiB%s" % (
                "%dx%d" % (w, h), ours * 1e3, floor * 1e3, theirs * 1e3, theirs / ours, ">= 10x", theirs / floor,
                peak / 2**20, limit / 2**20, "" if peak <= limit else "  (over)"))


if __name__ == "__main__":
    main()
