#!/usr/bin/env python3
"""Times the native terminal planeconv the way the browser benchmark times the
web build: from the source file's acceptance to the plane-count question, plus
from the answer to the data file's save dialog. The program runs on a pseudo
terminal; a text counts as shown once curses has written it.

Usage: native_speed.py PLANECONV BITMAP [RUNS]
Prints one line per run: milliseconds."""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time


def take_terminal():
    """In the child: a session of its own with the pseudo terminal as its
    controlling terminal, as a shell would give it."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run_once(program, bitmap):
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    os.set_blocking(leader, False)
    env = dict(os.environ, TERM="xterm")
    process = subprocess.Popen([program], stdin=follower, stdout=follower, stderr=follower, env=env,
                               preexec_fn=take_terminal)
    os.close(follower)
    seen = bytearray()

    def wait_for(text, timeout=60):
        deadline = time.monotonic() + timeout
        while text.encode() not in seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"never showed {text!r}")
            if select.select([leader], [], [], left)[0]:
                try:
                    seen.extend(os.read(leader, 1 << 16))
                except BlockingIOError:
                    pass
        seen.clear()

    try:
        wait_for("This util")
        os.write(leader, b"\r")
        wait_for("Select a file")
        os.write(leader, bitmap.encode())
        time.sleep(0.3)  # let the field take the typed name before Enter
        seen.clear()
        start = time.perf_counter()
        os.write(leader, b"\r")
        wait_for("Enter number of bitplanes")
        asked = time.perf_counter()
        time.sleep(0.2)
        answered = time.perf_counter()
        os.write(leader, b"\r")
        wait_for("Save Bitplane Data As..")
        shown = time.perf_counter()
        os.write(leader, b"\x1b")  # cancel: "Can't create file", then the run ends
        time.sleep(0.3)
        os.write(leader, b"\r")
        process.wait(timeout=10)
        if os.environ.get("BMPCONV_BENCH_DETAIL"):
            print(f"  load {(asked - start) * 1000:.1f}  convert {(shown - answered) * 1000:.1f}")
        return (asked - start + shown - answered) * 1000
    finally:
        if process.poll() is None:
            process.kill()
        os.close(leader)


def main():
    program, bitmap = sys.argv[1], os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    for _ in range(runs):
        print(f"{run_once(program, bitmap):.1f}")


if __name__ == "__main__":
    main()
