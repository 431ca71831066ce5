#!/usr/bin/env python3
"""Runs a UCI engine that sees only a share of its clock.

usage: SCALE=F time_scale.py ENGINE [ARGS...]

Every wtime, btime, winc, binc and movetime of a "go" line is multiplied by F
before the engine reads it; everything else passes unchanged. Playing the
engine against itself so shows what more thinking time is worth to it, the
yardstick for what more threads give (a parallel search is at best as strong
as a single thread given its speed-up in time).
"""
import os
import subprocess
import sys

factor = float(os.environ.get("SCALE", "0.5"))
proc = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, bufsize=0)
TIMES = {"wtime", "btime", "winc", "binc", "movetime"}
for line in sys.stdin:
    words = line.split()
    if words and words[0] == "go":
        for i in range(len(words) - 1):
            if words[i] in TIMES and words[i + 1].lstrip("-").isdigit():
                words[i + 1] = str(max(1, int(int(words[i + 1]) * factor)))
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
