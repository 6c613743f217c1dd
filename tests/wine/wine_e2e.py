#!/usr/bin/env python3
"""The Windows programs end to end under Wine, played as a user would.

A fresh Wine prefix and an Xvfb display are made for the run and removed at
the end. The test waits for each window by its exact title, reads it with
wininspect.exe (class, rectangles, texts, caret), and answers with real X
keystrokes through xdotool. Usage: wine_e2e.py WIN32_BIN_DIR INTEROP_DIR
"""
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

DEVNULL = subprocess.DEVNULL
GREETINGS = {
    "planeconv": "This util generates raw planar format bitplanes from a 256 colour Windows .BMP File\r",
    "tileconv": "Converts 256 Colour Windows .BMP File to linear sequence of 16x16 pixel tiles\r",
}


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def read_bytes(*parts):
    with open(os.path.join(*parts), "rb") as f:
        return f.read()


def win_path(path):
    return "Z:" + path.replace("/", "\\")


def escaped(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def parse_fields(line):
    """'kind a=1 b=2 text=rest of line' -> dict; text= takes the rest."""
    fields = {}
    head, _, text = line.partition(" text=") if " text=" in line else line.partition(" title=")
    key = "text" if " text=" in line else "title"
    parts = head.split(" ")
    fields["kind"] = parts[0]
    for part in parts[1:]:
        name, _, value = part.partition("=")
        fields[name] = value
    fields[key] = text
    for name in ("style", "exstyle"):
        if name in fields:
            fields[name] = int(fields[name], 16)
    if "rect" in fields:
        fields["rect"] = tuple(int(v) for v in fields["rect"].split(","))
    return fields


class Desktop:
    """Xvfb, a Wine prefix and everything started in them."""

    def __init__(self, bindir):
        self.bindir = bindir
        self.tmp = tempfile.mkdtemp(prefix="bmpconv-wine-")
        self.processes = []
        self.env = None

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdin=DEVNULL, stdout=DEVNULL,
                                stderr=DEVNULL, start_new_session=True)
        self.processes.append(xvfb)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 30)
        check(ready, "Xvfb did not report its display")
        display = os.read(read_end, 64).decode().strip()
        os.close(read_end)
        check(display.isdigit(), "Xvfb gave no display number")
        self.env = dict(os.environ, DISPLAY=":" + display, WINEPREFIX=os.path.join(self.tmp, "prefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", HOME=self.tmp)
        # The server first, with its own streams, so that no later wine call
        # inherits (and holds open) a pipe of ours.
        self.processes.append(subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, stdin=DEVNULL,
                                               stdout=DEVNULL, stderr=DEVNULL, start_new_session=True))
        subprocess.run(["wineboot", "-i"], env=self.env, stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL,
                       timeout=300, check=True, start_new_session=True)

    def stop(self):
        if self.env:
            try:
                subprocess.run(["wineserver", "-k"], env=self.env, stdin=DEVNULL, stdout=DEVNULL,
                               stderr=DEVNULL, timeout=30)
            except subprocess.TimeoutExpired:
                pass
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- reading the screen -------------------------------------------------

    def windows(self):
        result = subprocess.run(["wine", os.path.join(self.bindir, "wininspect.exe")], env=self.env,
                                stdin=DEVNULL, stdout=subprocess.PIPE, stderr=DEVNULL, timeout=60,
                                start_new_session=True)
        screen, windows, current = None, [], None
        for line in result.stdout.decode("latin-1").splitlines():
            if line.startswith("screen "):
                screen = tuple(int(v) for v in line.split()[1:3])
            elif line.startswith("window "):
                current = parse_fields(line)
                current["children"] = []
                current["screen"] = screen
            elif line.startswith("child ") and current is not None:
                current["children"].append(parse_fields(line))
            elif line.startswith("selection ") and current is not None:
                current["children"][-1]["selection"] = tuple(int(v) for v in line.split()[1:3])
            elif line == "end" and current is not None:
                windows.append(current)
                current = None
        return windows

    def wait_window(self, title, child_text=None, timeout=40):
        """The window with exactly this title (and a child with this text)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.windows():
                if window["title"] != escaped(title):
                    continue
                if child_text is None or any(c["text"] == escaped(child_text) for c in window["children"]):
                    return window
            time.sleep(0.2)
        raise Failure("no window titled %r%s" % (title, "" if child_text is None else " showing %r" % child_text))

    def wait_state(self, title, condition, what, timeout=20):
        """The window with exactly this title, once condition(window) holds."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            for window in self.windows():
                if window["title"] == escaped(title):
                    last = window
                    if condition(window):
                        return window
            time.sleep(0.2)
        raise Failure("%s: window %r is %s" % (what, title, "missing" if last is None else
                                                 "focus=%s foreground=%s enabled=%s" % (
                                                     last["focus"], last["foreground"], last["enabled"])))

    # --- the keyboard -------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, stdin=DEVNULL, stdout=subprocess.PIPE,
                       stderr=DEVNULL, timeout=15, check=True)

    def focus(self, title):
        pattern = "^" + re.escape(title) + "$"
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.env,
                                   stdin=DEVNULL, stdout=subprocess.PIPE, stderr=DEVNULL, timeout=15)
            ids = found.stdout.decode().split()
            if ids:
                self.xdotool("windowfocus", "--sync", ids[-1])
                return
            time.sleep(0.1)
        raise Failure("no X window titled %r" % title)

    def click(self, title, x, y):
        """A left click at (x, y) from the top left corner of the window with this title."""
        left, top = self.wait_window(title)["rect"][:2]
        self.xdotool("mousemove", "--sync", str(left + x), str(top + y), "click", "1")

    def keys(self, title, *keys):
        self.focus(title)
        self.xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def type(self, title, text):
        self.focus(title)
        self.xdotool("type", "--clearmodifiers", "--delay", "20", text)

    # --- programs -------------------------------------------------------------

    def launch(self, program, folder, *args):
        log = open(os.path.join(self.tmp, program + ".log"), "wb")
        process = subprocess.Popen(["wine", os.path.join(self.bindir, program + ".exe"), *args], cwd=folder,
                                   env=self.env, stdin=DEVNULL, stdout=log, stderr=log, start_new_session=True)
        self.processes.append(process)
        return process


def expect_exit_zero(process):
    try:
        code = process.wait(timeout=40)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end")
    check(code == 0, "exit code %d" % code)


def answer_message(desktop, title, text):
    window = desktop.wait_window(title, text)
    check(window["class"] == "#32770", "a message box")
    buttons = [c for c in window["children"] if c["class"] == "Button" and c["visible"] == "1"]
    check([b["text"] for b in buttons] == ["OK"], "one OK button, got %r" % [b["text"] for b in buttons])
    desktop.keys(title, "Return")


def check_requester(window, prompt, default):
    """The InputRequester window as it opens."""
    check(window["class"] == "InputRequester", "class InputRequester, got %s" % window["class"])
    width, height = window["screen"]
    check(window["rect"] == (width // 2 - 150, height // 2 - 65, 300, 130), "outer rect %r" % (window["rect"],))
    WS_VISIBLE, WS_CAPTION, WS_CLIPSIBLINGS = 0x10000000, 0x00C00000, 0x04000000
    check(window["style"] & ~WS_CLIPSIBLINGS == WS_VISIBLE | WS_CAPTION, "style %08X" % window["style"])
    children = {c["class"]: c for c in window["children"]}
    check(set(children) == {"Static", "Edit", "Button"}, "controls %r" % sorted(children))
    static, edit, button = children["Static"], children["Edit"], children["Button"]
    check(static["rect"] == (10, 10, 280, 22) and static["text"] == escaped(prompt), "prompt %r" % (static,))
    check(static["style"] & 0xF == 0xC, "SS_LEFTNOWORDWRAP")
    check(edit["rect"] == (10, 32, 275, 21) and edit["text"] == escaped(default), "edit %r" % (edit,))
    check(edit["exstyle"] & 0x200 and edit["style"] & 0x80, "WS_EX_CLIENTEDGE and ES_AUTOHSCROLL")
    check(edit["selection"] == (len(default), len(default)), "caret after the default, nothing selected")
    check(button["rect"] == (110, 67, 80, 25) and button["text"] == "Ok", "button %r" % (button,))
    check(button["style"] & 0xF == 1, "BS_DEFPUSHBUTTON")
    check(window["focus"] == "Edit", "the edit has the focus")


def check_file_dialog(window, proposed, filter_text):
    children = window["children"]
    check(any(c["class"] == "ComboBoxEx32" and c["text"] == proposed for c in children),
          "proposed name %r" % proposed)
    check(any(c["class"] == "ComboBox" and c["text"] == filter_text for c in children), "filter %r" % filter_text)
    check(not any(c["text"] == "Open as &read-only" and c["visible"] == "1" for c in children),
          "the read-only box is hidden")


def bitmap(width, height):
    """A small 8-bit bitmap with a 256-entry colour table."""
    pixels = bytes((i * 7) & 0xFF for i in range(max(width, 0) * max(height, 0)))
    header = struct.pack("<2sIHHI", b"BM", 1078 + len(pixels), 0, 0, 1078)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    table = bytes(b for i in range(256) for b in (i, 255 - i, i ^ 0x5A, 0))
    return header + info + table + pixels


class Suite:
    def __init__(self, desktop, interop):
        self.d = desktop
        self.interop = interop
        self.count = 0

    def folder(self):
        self.count += 1
        path = os.path.join(self.d.tmp, "run%d" % self.count)
        os.makedirs(path)
        return path

    def start(self, program, folder):
        """Starts the program in the folder and answers its greeting."""
        process = self.d.launch(program, folder)
        answer_message(self.d, "Quindle's Utils..", GREETINGS[program])
        return process

    def save_as(self, title, path):
        """Replaces the proposed name in a save dialog with a full path."""
        self.d.keys(title, "ctrl+a")
        self.d.type(title, win_path(path))
        self.d.keys(title, "Return")

    def open_source(self, path):
        window = self.d.wait_window("Select a file")
        check_file_dialog(window, "", "BMP files (.bmp)")
        self.d.type("Select a file", win_path(path))
        self.d.keys("Select a file", "Return")

    def planeconv_five_planes_twelve_bit(self):
        run = self.folder()
        shutil.copy(os.path.join(self.interop, "random5.bmp"), run)
        process = self.start("planeconv", run)
        self.open_source(os.path.join(run, "random5.bmp"))
        question = "Enter number of bitplanes required (1 to 8)"
        check_requester(self.d.wait_window("BMP to raw planar conversion", question), question, "8")
        self.d.keys("BMP to raw planar conversion", "Escape")         # empty answer: asked again
        self.d.wait_window("BMP to raw planar conversion", question)
        self.d.keys("BMP to raw planar conversion", "4", "Return")    # "84": refused
        check_requester(self.d.wait_window("BMP to raw planar conversion", question), question, "8")
        self.d.keys("BMP to raw planar conversion", "BackSpace", "5", "Return")
        check_file_dialog(self.d.wait_window("Save Bitplane Data As.."), "random5_bitplanes.bin", "Binary (.bin)")
        self.d.keys("Save Bitplane Data As..", "Return")
        palette_prompt = "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette"
        check_requester(self.d.wait_window("BMP to raw planar conversion", palette_prompt), palette_prompt, "12")
        self.d.keys("BMP to raw planar conversion", "Return")
        check_file_dialog(self.d.wait_window("Save Palette Data As.."), "random5_12bit_palette.bin", "Binary (.bin)")
        self.d.keys("Save Palette Data As..", "Return")
        answer_message(self.d, "Quindle's Utils..", "Done!\r")
        expect_exit_zero(process)
        check(read_bytes(run, "random5_bitplanes.bin") == read_bytes(self.interop, "random5.raw"),
              "the planes equal random5.raw")
        palette = read_bytes(run, "random5_12bit_palette.bin")
        check(len(palette) == 512 and palette.startswith(read_bytes(self.interop, "random5.pal4")),
              "the 12-bit palette begins with random5.pal4")

    def planeconv_eight_planes_twenty_four_bit(self):
        run = self.folder()
        os.makedirs(os.path.join(run, "out"))
        shutil.copy(os.path.join(self.interop, "random8.bmp"), run)
        process = self.start("planeconv", run)
        self.open_source(os.path.join(run, "random8.bmp"))
        self.d.wait_window("BMP to raw planar conversion", "Enter number of bitplanes required (1 to 8)")
        self.d.keys("BMP to raw planar conversion", "Return")
        self.d.wait_window("Save Bitplane Data As..")
        self.save_as("Save Bitplane Data As..", os.path.join(run, "out", "planes"))  # no extension added
        self.d.wait_window("BMP to raw planar conversion", "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette")
        self.d.keys("BMP to raw planar conversion", "BackSpace", "BackSpace", "2", "4", "Return")
        check_file_dialog(self.d.wait_window("Save Palette Data As.."), "random8_24bit_palette.bin", "Binary (.bin)")
        self.save_as("Save Palette Data As..", os.path.join(run, "random8_24bit_palette.bin"))
        answer_message(self.d, "Quindle's Utils..", "Done!\r")
        expect_exit_zero(process)
        check(read_bytes(run, "out", "planes") == read_bytes(self.interop, "random8.raw"),
              "the planes equal random8.raw")
        palette = read_bytes(run, "random8_24bit_palette.bin")
        words = read_bytes(self.interop, "random8.pal8")
        rgb = b"".join(words[i + 1:i + 4] for i in range(0, len(words), 4))
        check(len(palette) == 768 and palette.startswith(rgb), "the 24-bit palette begins with random8.pal8's colours")

    def tileconv_full_run(self):
        run = self.folder()
        shutil.copy(os.path.join(self.interop, "random3.bmp"), run)
        process = self.start("tileconv", run)
        self.open_source(os.path.join(run, "random3.bmp"))
        check_file_dialog(self.d.wait_window("Save Tile Data As.."), "random3_tiles.bin", "Binary (.bin)")
        self.d.keys("Save Tile Data As..", "Return")
        prompt = "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette"
        check_requester(self.d.wait_window("BMP converter", prompt), prompt, "12")
        self.d.keys("BMP converter", "Return")
        self.d.wait_window("Save Palette Data As..")
        self.d.keys("Save Palette Data As..", "Return")
        answer_message(self.d, "Quindle's Utils..", "Done!\r")
        expect_exit_zero(process)
        source = read_bytes(run, "random3.bmp")
        tiles = read_bytes(run, "random3_tiles.bin")
        check(len(tiles) == 320 * 256, "one byte per pixel")
        for n in range(0, len(tiles), 97):  # a sample of the mapping, worked out from the file rows
            t, k = divmod(n, 256)
            row, column = (t // 20) * 16 + k // 16, (t % 20) * 16 + k % 16
            check(tiles[n] == source[1078 + (255 - row) * 320 + column], "tile byte %d" % n)
        check(os.path.getsize(os.path.join(run, "random3_12bit_palette.bin")) == 512, "a 12-bit palette")

    def requester_focus_after_switching_away(self):
        """Back in the input window after another window was active, typing reaches the field."""
        run = self.folder()
        shutil.copy(os.path.join(self.interop, "random5.bmp"), run)
        process = self.start("planeconv", run)
        self.open_source(os.path.join(run, "random5.bmp"))
        title, question = "BMP to raw planar conversion", "Enter number of bitplanes required (1 to 8)"
        self.d.wait_window(title, question)
        self.d.keys(title, "BackSpace")                               # the field is now empty
        # Another program's window is activated by a click, then the user clicks
        # the input window's bare background (below the field, left of the
        # button), which activates it without touching the field.
        other = self.d.launch("winprobe", run, "plain-window")
        self.d.wait_window("Another program")
        self.d.click("Another program", 100, 80)
        self.d.wait_state("Another program", lambda w: w["foreground"] == "1", "the other window in front")
        self.d.wait_state(title, lambda w: w["foreground"] == "0", "the input window behind")
        self.d.click(title, 30, 110)
        back = self.d.wait_state(title, lambda w: w["foreground"] == "1", "the input window in front again")
        check(back["focus"] == "Edit", "the edit has the focus again, got %s" % back["focus"])
        self.d.type(title, "3")
        self.d.keys(title, "Return")
        self.d.wait_window("Save Bitplane Data As..")
        self.d.keys("Save Bitplane Data As..", "Return")
        self.d.wait_window(title, "12 bit ($0R,$GB..) or 24 bit ($RR,$GG,$BB..) palette")
        self.d.keys(title, "Return")
        self.d.wait_window("Save Palette Data As..")
        self.d.keys("Save Palette Data As..", "Return")
        answer_message(self.d, "Quindle's Utils..", "Done!\r")
        expect_exit_zero(process)
        # Planes come lowest bit first, so 3 planes are the first 3 of the 5 in random5.raw.
        five = read_bytes(self.interop, "random5.raw")
        check(read_bytes(run, "random5_bitplanes.bin") == five[:len(five) * 3 // 5], "3 planes of random5.raw")
        self.d.click("Another program", 100, 80)
        self.d.wait_state("Another program", lambda w: w["foreground"] == "1", "the other window in front")
        self.d.keys("Another program", "Escape")
        expect_exit_zero(other)

    def requester_owner_reactivated(self):
        """An owned input window gives the activation back to its owner as it closes."""
        run = self.folder()
        process = self.d.launch("winprobe", run, "owned-question")
        requester = self.d.wait_window("Probe question", "Type a number")
        check(requester["focus"] == "Edit", "the edit has the focus")
        owner = self.d.wait_window("Requester owner")
        check(owner["enabled"] == "0", "the owner is disabled while the input window is open")
        self.d.type("Probe question", "42")
        self.d.keys("Probe question", "Return")
        expect_exit_zero(process)
        with open(os.path.join(self.d.tmp, "winprobe.log"), "rb") as f:
            report = f.read().decode("latin-1").strip()
        check(report == "answer=42 owned=1 enabled=1 foreground=1",
              "the owner enabled and in front again, got %r" % report)

    def cancelled_source(self, program, title):
        run = self.folder()
        process = self.start(program, run)
        self.d.wait_window("Select a file")
        self.d.keys("Select a file", "Escape")
        answer_message(self.d, title, "No Source File Selected\r")
        expect_exit_zero(process)
        check(os.listdir(run) == [], "nothing written")

    def width_twelve(self):
        run = self.folder()
        with open(os.path.join(run, "narrow.bmp"), "wb") as f:
            f.write(bitmap(12, 4))
        process = self.start("planeconv", run)
        self.open_source(os.path.join(run, "narrow.bmp"))
        answer_message(self.d, "BMP sprite converter", "Error! Image width must be multiples of 8 pixels!\r")
        expect_exit_zero(process)
        check(os.listdir(run) == ["narrow.bmp"], "nothing written")


def main():
    bindir, interop = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    desktop = Desktop(bindir)
    passed = failed = 0
    try:
        desktop.start()
        suite = Suite(desktop, interop)
        cases = [
            ("planeconv: 5 planes, 12-bit palette, against the references", suite.planeconv_five_planes_twelve_bit),
            ("planeconv: 8 planes, 24-bit palette, name without extension", suite.planeconv_eight_planes_twenty_four_bit),
            ("tileconv: a full run", suite.tileconv_full_run),
            ("planeconv: cancelled source dialog", lambda: suite.cancelled_source("planeconv", "BMP to Charset converter")),
            ("tileconv: cancelled source dialog", lambda: suite.cancelled_source("tileconv", "BMP converter")),
            ("planeconv: a width of 12", suite.width_twelve),
            ("input window: focus back in the field after switching away",
             suite.requester_focus_after_switching_away),
            ("input window: the owner is active again when it closes", suite.requester_owner_reactivated),
        ]
        for name, case in cases:
            started = time.monotonic()
            try:
                case()
                passed += 1
                print("ok   %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
            except (Failure, subprocess.SubprocessError, OSError) as error:
                failed += 1
                print("FAIL %s: %s" % (name, error), flush=True)
                # Whatever that run left open is ended before the next one.
                subprocess.run(["wineserver", "-k"], env=desktop.env, stdin=DEVNULL, stdout=DEVNULL,
                               stderr=DEVNULL, timeout=30)
                desktop.processes.append(subprocess.Popen(["wineserver", "-f", "-p"], env=desktop.env,
                                                          stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL,
                                                          start_new_session=True))
    except (Failure, subprocess.SubprocessError, OSError) as error:
        failed += 1
        print("FAIL setting up Wine: %s" % error, flush=True)
    finally:
        desktop.stop()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
