#!/usr/bin/env python3
"""Runs a UCI engine on a clock that runs SCALE times as fast as the real one.

usage: SCALE=F time_scale.py ENGINE [ARGS...]

The proxy keeps the engine's own clock of each game: it starts at F times the
real starting time, loses the real time each move takes (from "go" to
"bestmove") and gains F times the increment. "go" lines show the engine that
clock, F times the opponent's and F times both increments (and F times a
movetime); everything else passes unchanged. So the engine thinks about F
times as long as with the real clock throughout the game, and never longer
than the real clock allows. Playing the engine against itself so shows what
more thinking time is worth to it, the yardstick for what more threads give.
"""
import os
import subprocess
import sys
import threading
import time

factor = float(os.environ.get("SCALE", "0.5"))
proc = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
lock = threading.Lock()
state = {"clock": None, "go_at": None}


def side_to_move(words):
    """'w' or 'b' after a "position" line's moves."""
    white = True
    if len(words) > 1 and words[1] == "fen" and len(words) > 3:
        white = words[3] == "w"
    if "moves" in words:
        white ^= (len(words) - words.index("moves") - 1) % 2 == 1
    return "w" if white else "b"


def pump_out():
    out = sys.stdout.buffer
    for raw in iter(proc.stdout.readline, b""):
        if raw.startswith(b"bestmove"):
            with lock:
                if state["go_at"] is not None and state["clock"] is not None:
                    state["clock"] -= (time.monotonic() - state["go_at"]) * 1000
                state["go_at"] = None
        try:
            out.write(raw)
            out.flush()
        except BrokenPipeError:
            pass


threading.Thread(target=pump_out, daemon=True).start()
us = "w"
for line in sys.stdin:
    words = line.split()
    if words and words[0] == "ucinewgame":
        with lock:
            state["clock"] = None
    elif words and words[0] == "position":
        us = side_to_move(words)
    elif words and words[0] == "go":
        args = dict(zip(words[1::2], words[2::2]))
        own, inc = us + "time", ("w" if us == "w" else "b") + "inc"
        with lock:
            if own in args and args[own].lstrip("-").isdigit():
                if state["clock"] is None:
                    state["clock"] = factor * int(args[own])
                else:
                    state["clock"] += factor * int(args.get(inc, "0"))
                state["clock"] = min(state["clock"], int(args[own]))
            for i in range(1, len(words) - 1):
                key, value = words[i], words[i + 1]
                if not value.lstrip("-").isdigit():
                    continue
                if key == own and state["clock"] is not None:
                    words[i + 1] = str(max(1, int(state["clock"])))
                elif key in ("wtime", "btime", "winc", "binc", "movetime"):
                    words[i + 1] = str(max(1, int(int(value) * factor)))
            state["go_at"] = time.monotonic()
        line = " ".join(words) + "\n"
    try:
        proc.stdin.write(line.encode())
        proc.stdin.flush()
    except BrokenPipeError:
        break
try:
    proc.stdin.close()
except OSError:
    pass
sys.exit(proc.wait())
