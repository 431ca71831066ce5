// The UCI driver: start-up (which installs the search's hooks), the command
// loop, the position and go commands, time control, polling during the
// search, all search output, and the text forms of moves and positions.
#pragma once

#include "search/limits.h"

#include <cstdint>
#include <string>

struct Position;
struct Worker;

// Start-up steps after the banner: every table, then a new game. Tests call
// it to get an engine ready without the command loop.
void init_engine();

// "info string " and the formatted text, flushed: how the engine tells the
// user anything, as the one kind of line a GUI shows without taking it for
// a command or a search result.
void info_string(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ==== UCI options ====
enum class OptionType { SPIN, CHECK, BUTTON, STRING };
// One entry of the option table. `value` is a spin's number or a check's
// 0/1, `text` a string option's value; `apply` (may be null) runs after
// every accepted change, and for a button on every press.
struct UciOption {
  const char *name;
  OptionType type;
  int64_t default_value, min, max;
  const char *default_text;
  void (*apply)(UciOption &);
  int64_t value = default_value;
  std::string text = default_text;
};
// The option of that name (compared without regard to case), or null.
UciOption *find_option(const char *name);
int64_t option_value(const char *name);
// The "option name ..." lines of the reply to "uci", in table order.
void print_options();
// "setoption name N [value V]"; the line may be modified.
void setoption_command(char *line);

// ==== Command loop, go and time control, polling, reporting ====

// Set while "perft" runs, which reads the input as a search does (and sets
// `searching` for that); the end of the input lets it finish.
extern bool perft_running;

// Executes one command line (the text may be modified). May not return:
// "quit" exits, "stop"/"ucinewgame" during a search throw SearchAborted.
void dispatch_command(char *line);
// Reads one line of standard input (waiting for it) and dispatches it.
void read_and_dispatch();
void uci_identify();
// The two start-up lines: name and version, credits (not flushed).
void print_banner();

// When the last statistics line was printed (microseconds into the search).
extern int64_t last_info_time;
// Set by the poller once the marks in ponder_clock, counted from the start of
// the ponder search, would have ended it had it been an ordinary one.
extern bool ponder_searched_enough;
// Sets the search's limits (search/limits.h) from a "go" line (the whole
// line, "go" included).
void go_command(Worker &w, const char *line);
// "ponderhit": the search goes on under the clock limits of its "go",
// counted from now, or, once it has searched enough for them, ends at once
// (throws SearchAborted, as "stop" does). Without pondering it does nothing.
void ponder_hit();
void print_statistics(Worker &w, int64_t elapsed);

// True when a complete line (or the end of input) can be read at once.
bool input_available();
// Called after each iteration with its depth in plies and from every
// 1024th white move with 0; throws SearchAborted when the search must end.
void poll_search(Position &pos, int depth);

// Reporting. score_text returns a static buffer rewritten by each call.
const char *score_text(int v);
// " tbhits N" once a tablebase path is set, else empty; written into `text`.
const char *tbhits_text(Worker &w, char (&text)[32]);
// The search's "info depth" and "info currmove" lines.
void print_depth(int plies);
void print_current_move(uint32_t move, int number);
void print_info(Worker &w, int64_t elapsed, int v);
// Win, draw and loss per mille for the side to move, summing to 1000, as
// UCI_ShowWDL adds them to the info lines.
struct Wdl {
  int win, draw, loss;
};
// Past this a score is a mate or a tablebase result: decided.
constexpr int DECIDED_SCORE = 25000;
// The fitted model at score v (centipawns) with `material` on the board
// (pawns 1, minor pieces 3, rooks 5, queens 9, both sides).
Wdl wdl_model(int v, int material);
// The figures of a reported score: a mate or a tablebase win or loss is
// decided; a draw that is a known result (`known_result`: the tables' answer,
// or a stalemate) is 0/1000/0; anything else is the model's.
Wdl wdl_of(int v, int material, bool known_result);
int wdl_material(const Position &pos);
// One line of the analysis: the variation from `first` (rebuilt from the
// PV table), its score v and depth in half-plies; `multipv` is the line's
// number, or 0 to leave the word out.
void print_line(Worker &w, int64_t elapsed, int v, uint32_t first, int depth, int multipv);
void print_bestmove(Worker &w);

// The "bench" command: a fixed-depth search of a built-in position list,
// ending with "N nodes M nps". `line` is the whole command ("bench",
// "bench D" or "bench D T"); a missing or unusable depth takes the default,
// and the search runs on one thread unless T asks for more.
void bench_command(Worker &w, const char *line);

// ==== Position command, FEN reader, perft ====
// The "position" command; `text` is what follows "position ".
void position_command(Worker &w, const char *text);
// Reads the six FEN fields at `text` into the position and sets it up;
// returns where the text after the sixth field's separator begins (never
// past the end of the string).
const char *read_fen(Worker &w, const char *text);
// Fills `board` from a piece-placement field of `length` characters.
void parse_board(Worker &w, const char *field, int length);
// Plays the space-separated move list at `text` on the current position;
// unreadable, unknown and illegal moves are skipped.
void apply_moves(Worker &w, const char *text);
// "e2e4", "e7e8q", "NULL" for 0; a static buffer rewritten by every call.
const char *move_text(uint32_t move);
// The position as FEN: the en-passant square only where a pawn can take (as
// the reader keeps it), the half-move clock the engine counts.
std::string fen_text(const Position &pos);
// The extra command "d": the board as a diagram, its FEN and its key.
void display_command(const Position &pos);
// The same text in the caller's buffer, for a thread of its own.
const char *move_text(uint32_t move, char (&text)[6]);

// The extra command "perft N" (N = 1..10; any other line is ignored): the
// number of legal move paths of length N below each root move, and in all.
void perft_command(Worker &w, const char *line);
// Legal move paths of length `depth` from the current position (0 when the
// position is not usable). The board is unchanged on return.
uint64_t perft(Worker &w, int depth);
