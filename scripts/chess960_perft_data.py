#!/usr/bin/env python3
"""Writes tests/data/perft960.txt: perft counts of Chess960 positions from an
independent engine (Debian's stockfish, /usr/games/stockfish) as the oracle.

Start positions are numbered the usual way (0-959, 518 is the standard
array); middle-game positions come from seeded random play out of some of
them, kept when the side to move can castle. Run once; the file is committed
so that the tests do not need stockfish.
"""
import random
import subprocess
import sys

ORACLE = "/usr/games/stockfish"


def start_position(n):
    """Back rank of start position n (upper case) by the numbering scheme."""
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    free = [i for i in range(8) if rank[i] is None]
    rank[free[queen]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    free = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[free[k]] = "N"
    free = [i for i in range(8) if rank[i] is None]
    for i, piece in zip(free, "RKR"):
        rank[i] = piece
    return "".join(rank)


def start_fen(n):
    back = start_position(n)
    files = "".join("ABCDEFGH"[i] for i in range(8) if back[i] == "R")[::-1]
    return f"{back.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{back} w {files}{files.lower()} - 0 1"


class Oracle:
    def __init__(self):
        self.p = subprocess.Popen([ORACLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("setoption name Threads value 2")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("oracle ended")
            lines.append(line.rstrip("\n"))
            if line.startswith(prefix):
                return lines

    def perft(self, fen, depth, moves=""):
        self.send(f"position fen {fen}" + (f" moves {moves}" if moves else ""))
        self.send(f"go perft {depth}")
        lines = self.wait("Nodes searched")
        per_move = [l.split(":")[0] for l in lines if ": " in l and not l.startswith("Nodes")]
        return int(lines[-1].split(":")[1]), per_move

    def fen_after(self, fen, moves):
        self.send(f"position fen {fen} moves {moves}")
        self.send("d")
        for l in self.wait("Checkers"):
            if l.startswith("Fen: "):
                return l[5:]
        raise RuntimeError("no fen")


def castles(fen, moves):
    """King-takes-own-rook moves among the legal ones."""
    board = fen.split()[0].split("/")
    side = fen.split()[1]
    rank = board[7] if side == "w" else board[0]
    row, f = {}, 0
    for c in rank:
        if c.isdigit():
            f += int(c)
        else:
            row[f] = c
            f += 1
    digit = "1" if side == "w" else "8"
    king, rook = ("K", "R") if side == "w" else ("k", "r")
    out = []
    for m in moves:
        if m[1] == digit and m[3] == digit:
            a, b = ord(m[0]) - 97, ord(m[2]) - 97
            if row.get(a) == king and row.get(b) == rook:
                out.append(m)
    return out


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else "tests/data/perft960.txt"
    oracle = Oracle()
    lines = ["# Chess960 perft counts from Debian's stockfish (setoption name UCI_Chess960 value true, go perft N).",
             "# FEN ; D1 count ; D2 count ; ... Start positions are named by their number, then middle games",
             "# from seeded random play out of them, then hand-made castling geometries."]
    starts = [0, 1, 2, 105, 227, 314, 409, 518, 599, 707, 850, 959]
    for n in starts:
        fen = start_fen(n)
        counts = [oracle.perft(fen, d)[0] for d in range(1, 6)]
        lines.append(f"# start position {n}")
        lines.append(fen + " ; " + " ; ".join(f"D{d} {c}" for d, c in enumerate(counts, 1)))
    rng = random.Random(960)
    middle = 0
    lines.append("# middle games with a castling move for the side to move")
    for n in rng.sample(range(960), 200):
        if middle >= 12:
            break
        fen = start_fen(n)
        played = []
        for ply in range(rng.randint(10, 18)):
            _, legal = oracle.perft(fen, 1, " ".join(played))
            quiet_king = [m for m in legal if m not in castles(oracle.fen_after(fen, " ".join(played)), legal)]
            if not legal:
                break
            played.append(rng.choice(quiet_king or legal))
        here = oracle.fen_after(fen, " ".join(played))
        _, legal = oracle.perft(here, 1)
        if not castles(here, legal):
            continue
        counts = [oracle.perft(here, d)[0] for d in range(1, 6)]
        lines.append(here + " ; " + " ; ".join(f"D{d} {c}" for d, c in enumerate(counts, 1)))
        middle += 1
    lines.append("# hand-made: king and rook swap squares (f1/g1), king stays on g1, rook on the king's destination")
    hand = [
        "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1",
        "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
        "2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w GCgc - 0 1",
        "rkr5/pppppppp/8/8/8/8/PPPPPPPP/RKR5 w CAca - 0 1",
        "4k3/8/8/8/8/8/8/qR1K3R w HB - 0 1",
        "r3k1rq/8/8/8/8/8/8/1R1K3R w HBga - 0 1",
        "rk2r3/1pp5/8/8/8/8/1PP5/RK2R3 w EAea - 0 1",
    ]
    for fen in hand:
        counts = [oracle.perft(fen, d)[0] for d in range(1, 5)]
        lines.append(fen + " ; " + " ; ".join(f"D{d} {c}" for d, c in enumerate(counts, 1)))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    oracle.send("quit")


if __name__ == "__main__":
    main()
