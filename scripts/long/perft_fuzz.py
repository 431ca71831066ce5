#!/usr/bin/env python3
"""Perft of random positions, standard and Chess960, against Debian's stockfish.

usage: perft_fuzz.py [ENGINE] [SECONDS] [SEED]
  ENGINE default build/vespin; SECONDS default 600; SEED default 1; STOCKFISH names the oracle;
  NODES (default 3000000) caps the leaves of one count.

Each walk starts from the standard position or a random Chess960 one and plays random
legal moves (the oracle's list) for up to 200 plies. Along it, positions are counted by
both engines at the deepest depth whose count stays under NODES, given half the time as
a FEN (the oracle's own, after its moves) and half as the start position and the moves
that led there, so both the FEN reader and move making are exercised. A mismatch is
narrowed move by move to the shortest line whose move list differs and printed with
both lists; the exit status is 1 if there was one.
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from chess960_perft_data import Oracle, start_fen  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STOCKFISH = os.environ.get("STOCKFISH", "/usr/games/stockfish")
NODES = int(os.environ.get("NODES", "3000000"))
STANDARD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class Uci(Oracle):
    """Either engine: the oracle's pipe and line reading, with its own start and perft command."""

    def __init__(self, cmd, perft):
        self.perft_cmd = perft
        self.p = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.chess960 = None

    def set960(self, on):
        if self.chess960 != on:
            self.send("setoption name UCI_Chess960 value %s" % ("true" if on else "false"))
            self.chess960 = on

    def divide(self, position, depth):
        """{move: count} and the total of perft depth at `position` (a position command's rest)."""
        self.send("position " + position)
        self.send("%s %d" % (self.perft_cmd, depth))
        lines = self.wait("Nodes searched")
        moves = {}
        for l in lines:
            if ": " in l and not l.startswith("Nodes") and not l.startswith("info"):
                m, c = l.split(": ")
                moves[m.strip()] = int(c)
        return moves, int(lines[-1].split(":")[1])

    def fen(self, position):
        self.send("position " + position)
        self.send("d")
        for l in self.wait("Checkers"):
            if l.startswith("Fen: "):
                return l[5:]
        raise RuntimeError("no fen")


def narrow(ours, oracle, position, depth, line):
    """The shortest line from `position` where the two move lists differ."""
    a, _ = ours.divide(position, depth)
    b, _ = oracle.divide(position, depth)
    if set(a) != set(b) or depth == 1:
        return line, sorted(a), sorted(b)
    for m in sorted(b):
        if a[m] != b[m]:
            sep = " " if " moves " in position else " moves "
            return narrow(ours, oracle, position + sep + m, depth - 1, line + [m])
    return line, [], []


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "vespin")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    ours = Uci(engine, "perft")
    oracle = Uci(STOCKFISH, "go perft")
    end = time.time() + seconds
    counted = faults = walks = 0
    leaves = 0
    while time.time() < end:
        walks += 1
        chess960 = rng.random() < 0.5
        start = start_fen(rng.randrange(960)) if chess960 else STANDARD
        for e in (ours, oracle):
            e.set960(chess960)
        played = []
        for ply in range(rng.randint(1, 200)):
            legal, _ = oracle.divide("fen %s moves %s" % (start, " ".join(played)), 1)
            if not legal:
                break
            played.append(rng.choice(sorted(legal)))
            if rng.random() > 0.15:
                continue
            if rng.random() < 0.5:
                position = "fen " + oracle.fen("fen %s moves %s" % (start, " ".join(played)))
            else:
                position = "fen %s moves %s" % (start, " ".join(played))
            total, depth = 1, 0
            while depth < 6:
                _, t = oracle.divide(position, depth + 1)
                if t > NODES or t == 0:
                    break
                depth += 1
                total = t
            if depth == 0:
                continue
            a, ta = ours.divide(position, depth)
            counted += 1
            leaves += total
            if ta != total:
                faults += 1
                line, mine, theirs = narrow(ours, oracle, position, depth, [])
                print("FAULT perft %d: %d against the oracle's %d\n  position %s\n  line %s\n"
                      "  ours only: %s\n  oracle only: %s" % (
                          depth, ta, total, position, " ".join(line),
                          sorted(set(mine) - set(theirs)), sorted(set(theirs) - set(mine))), flush=True)
    ours.send("quit")
    oracle.send("quit")
    print("%d walks, %d positions counted (%d leaves), %d faults" % (walks, counted, leaves, faults))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
