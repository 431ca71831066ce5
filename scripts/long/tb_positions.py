#!/usr/bin/env python3
"""Random endgame positions of 3 and 4 men with their tablebase verdicts, and
the tally of play-outs from them.

  tb_positions.py gen COUNT SEED TABLES > positions.tsv
      legal positions (side not to move not in check, no pawn on the first or
      last rank, not already decided by material), each with the verdict of
      /usr/games/fathom for the side to move: Win, Draw or Loss (positions
      the fifty-move rule spoils are left out); at most 60 % decisive.
  tb_positions.py tally positions.tsv games.pgn
      for each game, the result owed to Vespin by its start position against
      the result it got: wins converted, draws held.
"""
import random
import re
import subprocess
import sys

MATERIAL = ["Q", "R", "P", "QvR", "RvB", "RvN", "QvP", "RvP", "PvP", "BvP", "NvP", "RvR", "QvQ",
            "BN", "RP", "BP", "NP", "PP", "BB", "QvN", "QvB", "RB"]


def attacks(piece, s, occupied):
    f, r = s % 8, s // 8
    kind = piece.upper()
    steps = []
    if kind == "K":
        steps = [(df, dr) for df in (-1, 0, 1) for dr in (-1, 0, 1) if df or dr]
    elif kind == "N":
        steps = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
    elif kind == "P":
        dr = 1 if piece == "P" else -1
        steps = [(-1, dr), (1, dr)]
    out = {(r + dr) * 8 + f + df for df, dr in steps if 0 <= f + df < 8 and 0 <= r + dr < 8}
    lines = ([(1, 0), (-1, 0), (0, 1), (0, -1)] if kind in "RQ" else []) + \
            ([(1, 1), (1, -1), (-1, 1), (-1, -1)] if kind in "BQ" else [])
    for df, dr in lines:
        ff, rr = f + df, r + dr
        while 0 <= ff < 8 and 0 <= rr < 8:
            out.add(rr * 8 + ff)
            if rr * 8 + ff in occupied:
                break
            ff, rr = ff + df, rr + dr
    return out


def fen_of(pieces, side):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = pieces.get(r * 8 + f)
            if p:
                row += (str(empty) if empty else "") + p
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + f" {side} - - 0 1"


def random_position(rng):
    white, black = (rng.choice(MATERIAL).split("v") + [""])[:2]
    if rng.random() < 0.5:
        white, black = black, white
    men = ["K"] + list(white) + ["k"] + [c.lower() for c in black]
    # Bishops of one colour alone cannot mate: the game is decided already.
    if set(men) - set("Kk") <= set("Bb") and len(men) == 4:
        return None
    pieces = {}
    for p in men:
        while True:
            s = rng.randrange(64)
            if s not in pieces and not (p in "Pp" and s // 8 in (0, 7)):
                pieces[s] = p
                break
    side = rng.choice("wb")
    their_king = next(s for s, p in pieces.items() if p == ("k" if side == "w" else "K"))
    for s, p in pieces.items():
        if (p.isupper() if side == "w" else p.islower()) and their_king in attacks(p, s, set(pieces)):
            return None
    return fen_of(pieces, side)


def generate(count, seed, tables):
    rng = random.Random(seed)
    seen, decisive = set(), 0
    while len(seen) < count:
        fen = random_position(rng)
        if fen is None or fen in seen:
            continue
        out = subprocess.run(["/usr/games/fathom", "--path=" + tables, fen], capture_output=True, text=True).stdout
        m = re.search(r'\[WDL "([^"]*)"\]', out)
        if not m or m.group(1) not in ("Win", "Draw", "Loss"):
            continue
        # Mate or stalemate already: no game to play.
        if not re.search(r'Moves "[^"]', out):
            continue
        if m.group(1) != "Draw" and decisive >= count * 6 // 10:
            continue
        if m.group(1) == "Draw" and len(seen) - decisive >= count - count * 6 // 10:
            continue
        decisive += m.group(1) != "Draw"
        seen.add(fen)
        print(fen + "\t" + m.group(1))


def tally(positions, pgn):
    verdict = dict(line.rstrip("\n").split("\t") for line in open(positions))
    owed_count = {"win": [0, 0], "draw": [0, 0], "loss": [0, 0]}
    for game in open(pgn).read().split("[Event ")[1:]:
        h = dict(re.findall(r'\[(\w+) "([^"]*)"\]', game))
        vespin_white = h["White"].startswith("Vespin")
        to_move = (h["FEN"].split()[1] == "w") == vespin_white
        wdl = verdict[h["FEN"]]
        owed = "draw" if wdl == "Draw" else ("win" if (wdl == "Win") == to_move else "loss")
        got = "draw" if h["Result"] == "1/2-1/2" else ("win" if (h["Result"] == "1-0") == vespin_white else "loss")
        ok = {"win": got == "win", "draw": got != "loss", "loss": True}[owed]
        owed_count[owed][0] += ok
        owed_count[owed][1] += 1
        if not ok:
            print(f"  missed: {h['FEN']} owed {owed}, got {got} ({h.get('Termination', '')})")
    w, d = owed_count["win"], owed_count["draw"]
    print(f"wins converted {w[0]}/{w[1]}, draws held {d[0]}/{d[1]}, lost positions {owed_count['loss'][1]}")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "gen":
        generate(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "tally":
        tally(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
