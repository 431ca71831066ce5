#!/usr/bin/env python3
"""Random UCI sessions through a pipe, checked against stockfish's legal move lists.

usage: uci_fuzz.py [ENGINE] [SECONDS] [SEED] [OUTDIR]
  ENGINE  default build-sanitize/vespin (any build; the sanitizer builds report on stderr)
  SECONDS default 600; SEED default 1; OUTDIR default /tmp/vespin-uci_fuzz
  FUZZ_SLOW=F stretches every wait F times (3 for ThreadSanitizer); STOCKFISH names the oracle.

Each session starts the engine, plays random commands (positions with legal and junk
moves, every kind of go, stop, ponderhit, isready during searches, setoption of every
option with good and bad values, ucinewgame, junk lines) and ends with quit. A fault:
a crash or closed output, anything on stderr, no uciok/readyok/bestmove in time, a
bestmove before stop or ponderhit where one must wait, a second bestmove, a bestmove
or ponder move that is not legal (NULL only where there is no legal move), one outside
searchmoves, an info pv whose first move is not legal, or quit not ending the process
with status 0. Each fault's session log goes to OUTDIR; the exit status is 1 if any.
"""
import os, queue, random, subprocess, sys, threading, time

from perft_fuzz import Uci  # stockfish through a pipe, as the perft check drives it

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENGINE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-sanitize", "vespin")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 600
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 1
LOGDIR = sys.argv[4] if len(sys.argv) > 4 else "/tmp/vespin-uci_fuzz"
os.makedirs(LOGDIR, exist_ok=True)
rng = random.Random(SEED)
SLOW = float(os.environ.get("FUZZ_SLOW", "1"))
STOCKFISH = os.environ.get("STOCKFISH", "/usr/games/stockfish")
HERE = os.path.join(ROOT, "tests", "data")
SYZ = HERE + "/syzygy"


def load_fens(path):
    out = []
    for line in open(path):
        if line.startswith("#") or ";" not in line:
            continue
        out.append(line.split(";")[0].strip())
    return out


STD_FENS = load_fens(HERE + "/perft.txt") + [
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",          # stalemate
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",          # mate
    "8/8/8/8/8/2k5/8/K1q5 w - - 0 1",          # mated? (white to move, in check)
    "8/8/4k3/8/8/4K3/4P3/8 w - - 0 1",         # KPvK, tablebase
    "8/8/4k3/8/8/4K3/2Q5/3r4 w - - 0 1",        # KQvKR
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",        # fifty-move edge
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "k7/8/8/8/8/8/8/K7 w - - 0 1",             # bare kings
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",   # back-rank mate in 1
]
F960 = load_fens(HERE + "/perft960.txt")
BROKEN = [
    "8/8/8/8/8/8/8/8 w - - 0 1", "kk6/8/8/8/8/8/8/KK6 w - - 0 1", "rnbqkbnr/pppppppp/8/8 w",
    "P7/8/8/8/8/8/8/K6k w - - 0 1", "4k3/8/8/8/8/8/8/4K2R b K - 0 1 extra", "x", "",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 99999999999999999999",
]


def legal_moves(c960, base, moves):
    """The oracle's legal moves after `base` (a position command's rest) and `moves`."""
    oracle.set960(c960)
    listed, _ = oracle.divide(base + (" moves " + " ".join(moves) if moves else ""), 1)
    return list(listed)


class Engine:
    def __init__(self, path, log):
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, bufsize=1, env=env)
        self.q = queue.Queue()
        self.err = []
        self.log = log
        threading.Thread(target=self._out, daemon=True).start()
        threading.Thread(target=self._err, daemon=True).start()

    def _out(self):
        for line in self.p.stdout:
            self.q.put(line.rstrip("\n"))
        self.q.put(None)

    def _err(self):
        for line in self.p.stderr:
            self.err.append(line)

    def send(self, s):
        self.log.append("> " + s)
        try:
            self.p.stdin.write(s + "\n")
            self.p.stdin.flush()
        except BrokenPipeError:
            raise Fault("broken pipe writing " + s)

    def get(self, timeout):
        try:
            line = self.q.get(timeout=timeout)
        except queue.Empty:
            return ""  # timeout marker
        if line is None:
            raise Fault("engine closed its output")
        self.log.append("< " + line)
        return line


class Fault(Exception):
    pass


class Session:
    def __init__(self, path):
        self.log = []
        self.e = Engine(path, self.log)
        self.c960 = False
        self.base = "startpos"
        self.moves = []
        self.threads = 1
        self.current_legal = []  # of the position the last go searched
        self.bestmoves = 0  # bestmove lines since that go
        self.last_bestmove = ""

    # Every line read is checked; returns when pred(line) holds.
    def wait_for(self, pred, timeout, what):
        end = time.time() + timeout
        while True:
            left = end - time.time()
            if left <= 0:
                raise Fault("no %s within %.1f s" % (what, timeout))
            line = self.e.get(left)
            if line == "":
                continue
            self.check_line(line)
            if pred(line):
                return line

    def bestmove(self, timeout, what):
        if self.bestmoves:
            return self.last_bestmove
        return self.wait_for(lambda l: l.startswith("bestmove"), timeout, what)

    def drain(self):
        while True:
            line = self.e.get(0.001)
            if line == "":
                return
            self.check_line(line)

    def legal(self):
        return legal_moves(self.c960, self.base, self.moves)

    def check_line(self, line):
        if self.e.err:
            raise Fault("stderr: " + "".join(self.e.err[:30]))
        if line.startswith("info") and " pv " in line:
            first = (line.split(" pv ")[1].split() or [""])[0]
            if first and first != "NULL" and first not in self.current_legal:
                raise Fault("pv move %s not legal: %s" % (first, line))
        if line.startswith("bestmove"):
            self.bestmoves += 1
            self.last_bestmove = line

    def handshake(self):
        self.e.send("uci")
        self.wait_for(lambda l: l == "uciok", 10, "uciok")
        self.ready()

    def ready(self, timeout=3):
        self.e.send("isready")
        self.wait_for(lambda l: l == "readyok", timeout, "readyok")

    def set_position(self):
        r = rng.random()
        if r < 0.05:
            self.e.send("position fen " + rng.choice(BROKEN))
            # What a broken text leaves is the engine's business: reset to something known.
            self.e.send("position startpos")
            self.base, self.moves = "startpos", []
        elif self.c960 and r < 0.6:
            self.base, self.moves = "fen " + rng.choice(F960), []
        elif r < 0.35:
            self.base, self.moves = "startpos", []
        else:
            self.base, self.moves = "fen " + rng.choice(STD_FENS), []
        # A few random legal moves, sometimes with junk moves among them (skipped by the engine).
        text = []
        for _ in range(rng.choice([0, 0, 1, 3, 8, 20, 60])):
            legal = self.legal()
            if not legal:
                break
            if rng.random() < 0.05:
                text.append(rng.choice(["e2e5", "zz", "a1a1", "e7e8q", "0000", "e1g1", "h1h8k"]))
                # A fifth character other than n, b, r or q selects nothing: the
                # first four are then the move.
                word = text[-1][:4] if len(text[-1]) == 5 and text[-1][4] not in "nbrq" else text[-1]
                if word in legal:
                    self.moves.append(word)
                continue
            m = rng.choice(legal)
            self.moves.append(m)
            text.append(m)
        self.e.send("position " + self.base + (" moves " + " ".join(text) if text else ""))

    def go_words(self):
        words = []
        kind = rng.choice(["depth", "nodes", "movetime", "clock", "clock", "infinite", "ponder", "mate", "none"])
        if kind == "depth":
            words += ["depth", str(rng.choice([1, 2, 3, 5, 7, 9]))]
        elif kind == "nodes":
            words += ["nodes", str(rng.choice([0, 1, 100, 5000, 50000]))]
        elif kind == "movetime":
            words += ["movetime", str(rng.choice([0, 1, 10, 50, 200]))]
        elif kind in ("clock", "ponder"):
            for side in ("wtime", "btime"):
                words += [side, str(rng.choice([-100, 0, 1, 50, 300, 2000, 60000]))]
            if rng.random() < 0.7:
                words += ["winc", str(rng.choice([0, 10, 100])), "binc", str(rng.choice([0, 10, 100]))]
            if rng.random() < 0.3:
                words += ["movestogo", str(rng.choice([0, 1, 5, 40]))]
            if kind == "ponder":
                words.insert(0, "ponder")
        elif kind == "infinite":
            words += ["infinite"]
        elif kind == "mate":
            words += ["mate", str(rng.choice([1, 2, 3]))]
        # nodes 0 sets no limit (as in other engines): such a go runs until stop.
        limited = kind in ("depth", "movetime", "clock") or (kind == "nodes" and words[1] != "0")
        if kind == "mate" and rng.random() < 0.7:
            words += ["movetime", "300"]
            limited = True
        if kind == "none":
            limited = False
        searchmoves = []
        if rng.random() < 0.2:
            legal = self.current_legal
            pick = rng.sample(legal, min(len(legal), rng.choice([1, 2, 3]))) if legal else []
            if rng.random() < 0.3:
                pick.append("a1h8")
            words += ["searchmoves"] + pick
            searchmoves = [m for m in pick if m in legal]
        return kind, limited, words, searchmoves

    def go(self):
        self.current_legal = self.legal()
        kind, limited, words, searchmoves = self.go_words()
        self.bestmoves = 0
        self.e.send("go " + " ".join(words))
        t0 = time.time()
        slow = (1 + self.threads / 2) * SLOW  # sanitizer build, shared machine
        ender = None
        if kind == "ponder" or not limited:
            # Poke it while it runs: isready must answer, junk must be ignored.
            for _ in range(rng.choice([0, 1, 3])):
                time.sleep(rng.choice([0, 0.01, 0.1, 0.5]))
                r = rng.random()
                if r < 0.5:
                    self.ready(3 * slow)
                elif r < 0.7:
                    self.e.send(rng.choice(["eval", "d", "perft 2", "junk",
                                            "setoption name Hash value 8"]))
            time.sleep(rng.choice([0, 0.01, 0.2, 1.0]))
            self.drain()
            if self.bestmoves and kind != "mate":
                raise Fault("bestmove before stop or ponderhit in go " + " ".join(words))
            if kind == "ponder" and rng.random() < 0.6:
                self.e.send("ponderhit")
                # After ponderhit the clock applies: a bestmove must come.
                line = self.bestmove(70 * slow, "bestmove after ponderhit")
            else:
                ender = rng.choice(["stop", "stop", "ucinewgame"])
                self.e.send(ender)
                line = self.bestmove(3 * slow, "bestmove after " + ender)
        else:
            if rng.random() < 0.3:
                time.sleep(rng.choice([0, 0.005, 0.05]))
                self.ready(3 * slow)
            if rng.random() < 0.15:
                self.e.send("stop")
            budget = {"depth": 120, "nodes": 60, "movetime": 20, "clock": 80, "mate": 20}[kind] * slow
            line = self.bestmove(budget, "bestmove of " + kind)
        parts = line.split()
        mv = parts[1] if len(parts) > 1 else ""
        legal = self.current_legal
        if not legal:
            if mv not in ("NULL", "0000", "(none)"):
                raise Fault("bestmove %s with no legal move" % mv)
        elif mv not in legal:
            raise Fault("bestmove %s not legal (legal: %s)" % (mv, " ".join(legal)))
        elif searchmoves and mv not in searchmoves:
            raise Fault("bestmove %s outside searchmoves %s" % (mv, searchmoves))
        if len(parts) > 2:
            if parts[2] != "ponder" or len(parts) != 4:
                raise Fault("malformed bestmove line: " + line)
            after = legal_moves(self.c960, self.base, self.moves + [mv])
            if parts[3] not in after:
                raise Fault("ponder move %s not legal after %s" % (parts[3], mv))
        # No second bestmove may follow.
        self.ready(3 * slow)
        if self.bestmoves != 1:
            raise Fault("%d bestmove lines for one go" % self.bestmoves)
        if ender == "ucinewgame":
            self.base, self.moves = "startpos", []  # ucinewgame starts over from the start position
        # Sometimes play the move on, as a GUI would.
        elif rng.random() < 0.5 and legal:
            self.moves.append(mv)
            self.e.send("position " + self.base + " moves " + " ".join(self.moves))

    def setoption(self):
        r = rng.random()
        if r < 0.25:
            self.threads = rng.choice([1, 1, 2, 3, 4, 8])
            self.e.send("setoption name Threads value %d" % self.threads)
        elif r < 0.35:
            self.e.send("setoption name Hash value %s" % rng.choice(["1", "4", "16", "64", "abc", "-3"]))
        elif r < 0.45:
            self.e.send("setoption name MultiPV value %d" % rng.choice([1, 2, 3, 500]))
        elif r < 0.55:
            self.c960 = rng.random() < 0.5
            self.e.send("setoption name UCI_Chess960 value %s" % ("true" if self.c960 else "false"))
            self.base, self.moves = ("fen " + rng.choice(F960)) if self.c960 else "startpos", []
            self.e.send("position " + self.base)
        elif r < 0.62:
            self.e.send("setoption name SyzygyPath value %s" % rng.choice([SYZ, "", "/nonexistent", SYZ + ":" + SYZ]))
        elif r < 0.7:
            self.e.send("setoption name UCI_LimitStrength value %s" % rng.choice(["true", "false"]))
            self.e.send("setoption name UCI_Elo value %d" % rng.choice([1000, 1350, 1800, 2315, 3000]))
        elif r < 0.75:
            self.e.send("setoption name Ponder value %s" % rng.choice(["true", "false"]))
        elif r < 0.8:
            self.e.send("setoption name UCI_ShowWDL value %s" % rng.choice(["true", "false"]))
        elif r < 0.85:
            self.e.send("setoption name Clear Hash")
        elif r < 0.9:
            self.e.send("setoption name Move Overhead value %d" % rng.choice([0, 10, 100, 5000, 9999]))
        elif r < 0.95:
            self.e.send("setoption name SyzygyProbeDepth value %d" % rng.choice([1, 5, 100]))
        else:
            self.e.send(rng.choice(["setoption name Nonsense value 3", "setoption", "setoption name",
                                    "setoption name Threads", "setoption name Threads value"]))
        self.ready(10)

    def step(self):
        r = rng.random()
        if r < 0.4:
            self.set_position()
            if rng.random() < 0.2:
                self.e.send(rng.choice(["eval", "d", "perft 2"]))
            self.ready(20)
        elif r < 0.8:
            self.go()
        elif r < 0.9:
            self.setoption()
        elif r < 0.95:
            self.e.send("ucinewgame")
            self.base, self.moves = "startpos", []
            self.ready(10)
        else:
            self.e.send(rng.choice(["stop", "ponderhit", "", "   ", "\t", "uci", "bogus words here",
                                    "position", "position moves e2e4", "position fen", "isready extra"]))
            self.ready(10)
            self.e.send("position startpos")  # what a junk position line leaves is not tracked
            self.base, self.moves = "startpos", []

    def run(self, steps):
        self.handshake()
        for _ in range(steps):
            self.step()
        self.e.send("quit")
        try:
            rc = self.e.p.wait(10)
        except subprocess.TimeoutExpired:
            raise Fault("no exit within 10 s of quit")
        if rc != 0:
            raise Fault("exit status %d" % rc)
        time.sleep(0.1)
        if self.e.err:
            raise Fault("stderr: " + "".join(self.e.err[:30]))


oracle = Uci(STOCKFISH, "go perft")
start = time.time()
sessions = faults = 0
while time.time() - start < SECONDS:
    s = Session(ENGINE)
    try:
        s.run(rng.choice([5, 20, 60]))
    except Fault as f:
        faults += 1
        path = "%s/fault_%d_%d.log" % (LOGDIR, SEED, sessions)
        with open(path, "w") as out:
            out.write("FAULT: %s\n" % f)
            out.write("\n".join(s.log[-400:]) + "\n")
            out.write("STDERR:\n" + "".join(s.e.err))
        print("session %d: FAULT %s (%s)" % (sessions, str(f)[:300], path), flush=True)
        s.e.p.kill()
    sessions += 1
print("sessions %d faults %d" % (sessions, faults), flush=True)
sys.exit(1 if faults else 0)
