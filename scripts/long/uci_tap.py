#!/usr/bin/env python3
"""Runs a UCI engine and copies its traffic, time-stamped, to DIR/<pid>.log.

usage: uci_tap.py DIR ENGINE [ARGS...]

Lines pass through unchanged; '<' marks what the engine was sent, '>' what it
wrote. The engine's exit status (or the signal that ended it) is the last
line, so a crash or hang can be read back together with the position and the
commands that led to it.
"""
import os
import subprocess
import sys
import threading
import time

log_dir, cmd = sys.argv[1], sys.argv[2:]
os.makedirs(log_dir, exist_ok=True)
log = open(os.path.join(log_dir, f"{os.getpid()}.log"), "w", buffering=1)
lock = threading.Lock()
t0 = time.monotonic()


def note(tag, line):
    with lock:
        log.write(f"{time.monotonic() - t0:10.3f} {tag} {line.rstrip()}\n")


proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
note("#", "started " + " ".join(cmd) + f" pid {proc.pid}")


def pump_out():
    out = sys.stdout.buffer
    for raw in iter(proc.stdout.readline, b""):
        try:
            out.write(raw)
            out.flush()
        except BrokenPipeError:
            pass
        note(">", raw.decode("utf-8", "replace"))


reader = threading.Thread(target=pump_out, daemon=True)
reader.start()


def pump_in():
    for raw in iter(sys.stdin.buffer.readline, b""):
        note("<", raw.decode("utf-8", "replace"))
        try:
            proc.stdin.write(raw)
            proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            break
    try:
        proc.stdin.close()
    except OSError:
        pass


threading.Thread(target=pump_in, daemon=True).start()
rc = proc.wait()
reader.join(timeout=2)
note("#", f"exit {rc}" if rc >= 0 else f"killed by signal {-rc}")
log.close()
# os._exit: the stdin thread is still blocked in a read, and ordinary
# interpreter shutdown would abort on it, hiding the engine's own status.
os._exit(rc if rc >= 0 else 128 - rc)
