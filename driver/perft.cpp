// The "perft N" command: counts the legal move paths of a given length from
// the current position with the engine's own generators, make and unmake,
// as a check of all three against published counts.
#include "driver/driver.h"
#include "driver/input.h"

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

bool perft_running = false;

namespace {

constexpr int MAX_PERFT_DEPTH = 10;
// The total of a perft that "stop" ended.
constexpr uint64_t PERFT_STOPPED = ~uint64_t{0};

template <Colour Us> uint32_t *candidate_moves(Worker &w, uint32_t *list) {
  if (king_attacked<Us>(w)) return gen_evasions<Us>(w, list, ~Bitboard{0});
  return gen_quiet<Us>(w, gen_captures<Us>(w, list, w.piece_bb[side_set<opponent<Us>>]));
}

// Perft is not a search: keep white's periodic poll from firing.
template <Colour Us> inline void make(Worker &w, Move m) {
  if constexpr (Us == WHITE) {
    if (w.white_nodes & w.poll_mask) --w.white_nodes;
  }
  make_move<Us>(w, m);
}

// Pieces of Us that stand alone between an enemy slider and Us's king.
template <Colour Us> Bitboard pinned_pieces(Worker &w, Square k) {
  constexpr Colour Them = opponent<Us>;
  const Bitboard queens = w.piece_bb[own<Them>(W_QUEEN)];
  const Bitboard snipers =
      ((w.piece_bb[own<Them>(W_ROOK)] | queens) & rook_lines[k]) |
      ((w.piece_bb[own<Them>(W_LIGHT_BISHOP)] | w.piece_bb[own<Them>(W_DARK_BISHOP)] | queens) & bishop_lines[k]);
  Bitboard pinned = 0;
  for (Bitboard s = snipers; s; clear_lowest(s)) {
    const Square sniper = lowest_square(s);
    const Bitboard between = evasion_target[k][sniper] & square_clear[sniper] & w.occupied;
    if (between && !(between & (between - 1))) pinned |= between & w.piece_bb[side_set<Us>];
  }
  return pinned;
}

// The legal moves among [begin, end) at the last ply, decided without
// making most of them. Exact, given how the lists are built: a king move
// is legal when its square is not attacked (in check, the evasion list has
// already left out the squares a checking slider still covers behind the
// king); other moves answer a check whenever they are in the evasion list,
// so only a pin can make them illegal. En passant, which can uncover the
// king along a rank, is made and tested.
template <Colour Us> uint64_t count_legal(Worker &w, const uint32_t *begin, const uint32_t *end) {
  const Square k = king_square<Us>(w);
  const Bitboard attacked = Us == WHITE ? w.cur_ply->black_attacks : w.cur_ply->white_attacks;
  const Bitboard pinned = pinned_pieces<Us>(w, k);
  uint64_t n = 0;
  for (const uint32_t *word = begin; word < end; ++word) {
    const Move m = *word & MOVE_BITS;
    const Square from = move_from(m), to = move_to(m);
    if (from == k) {
      n += (attacked & square_bit[to]) == 0;
    } else if (move_kind(m) == MOVE_EN_PASSANT) {
      make<Us>(w, m);
      attack_pass(w);
      n += !king_attacked<Us>(w);
      unmake_move<Us>(w, m);
    } else {
      n += !(pinned & square_bit[from]) || line_type[k][from] == line_type[k][to];
    }
  }
  return n;
}

// The legal moves of Us when not in check, counted from the attack sets
// without listing them: only a pin restricts a piece other than the king
// (to its pin line), the king goes where no enemy attacks, castling is what
// the quiet generator allows, and each move onto the last rank is four
// promotions. En passant is made and tested, as in count_legal.
template <Colour Us> uint64_t count_unchecked(Worker &w) {
  constexpr Colour Them = opponent<Us>;
  constexpr int UP = push<Us>, UP_WEST = UP - 1, UP_EAST = UP + 1;
  constexpr Bitboard DOUBLE_PASS = Us == WHITE ? RANK_3 : RANK_6, LAST = Us == WHITE ? RANK_8 : RANK_1;
  auto up = [](Bitboard b, int by) { return by > 0 ? b << by : b >> -by; };
  const Square k = king_square<Us>(w);
  const Bitboard attacked = Us == WHITE ? w.cur_ply->black_attacks : w.cur_ply->white_attacks;
  const Bitboard pinned = pinned_pieces<Us>(w, k);
  const Bitboard free_pieces = ~pinned, targets = ~w.piece_bb[side_set<Us>], empty = ~w.occupied;
  // The whole line through the king and s: the attacks from the king along
  // that line's kind with nothing in between.
  auto pin_line = [&](Square s) { return line_attacks[line_type[k][s]][k][0]; };

  uint64_t n = popcount(king_attacks[k] & targets & ~attacked);
  n += castling_open<Us>(w, CASTLE_SHORT) + castling_open<Us>(w, CASTLE_LONG);
  for (Bitboard b = w.piece_bb[own<Us>(W_KNIGHT)] & free_pieces; b; clear_lowest(b))
    n += popcount(knight_attacks[lowest_square(b)] & targets);
  auto sliders = [&](Bitboard pieces, auto attacks) {
    for (; pieces; clear_lowest(pieces)) {
      const Square s = lowest_square(pieces);
      Bitboard a = attacks(s) & targets;
      if (pinned & square_bit[s]) a &= pin_line(s);
      n += popcount(a);
    }
  };
  const Bitboard queens = w.piece_bb[own<Us>(W_QUEEN)];
  sliders(w.piece_bb[own<Us>(W_LIGHT_BISHOP)] | w.piece_bb[own<Us>(W_DARK_BISHOP)] | queens,
          [&w](Square s) { return bishop_attacks(w, s); });
  sliders(w.piece_bb[own<Us>(W_ROOK)] | queens, [&w](Square s) { return rook_attacks(w, s); });

  // Pawns as sets: every destination of one kind of step belongs to one pawn.
  const Bitboard theirs = w.piece_bb[side_set<Them>];
  auto pawn_moves = [&](Bitboard pawns, Bitboard allowed) {
    const Bitboard single = up(pawns, UP) & empty;
    const Bitboard steps = (single | (up(single & DOUBLE_PASS, UP) & empty)) & allowed;
    const Bitboard takes_west = up(pawns & ~FILE_A, UP_WEST) & theirs & allowed;
    const Bitboard takes_east = up(pawns & ~FILE_H, UP_EAST) & theirs & allowed;
    return popcount(steps) + popcount(takes_west) + popcount(takes_east) +
           3 * (popcount(steps & LAST) + popcount(takes_west & LAST) + popcount(takes_east & LAST));
  };
  const Bitboard pawns = w.piece_bb[own<Us>(W_PAWN)];
  n += pawn_moves(pawns & free_pieces, ~Bitboard{0});
  for (Bitboard b = pawns & pinned; b; clear_lowest(b))
    n += pawn_moves(square_bit[lowest_square(b)], pin_line(lowest_square(b)));
  if (const Square e = w.cur_ply->ep_square) {
    const SquareSets &attackers = Us == WHITE ? black_pawn_attacks : white_pawn_attacks;
    for (Bitboard b = attackers[e] & pawns; b; clear_lowest(b)) {
      const Move m = make_move_word(lowest_square(b), e, MOVE_EN_PASSANT);
      make<Us>(w, m);
      attack_pass(w);
      n += !king_attacked<Us>(w);
      unmake_move<Us>(w, m);
    }
  }
  return n;
}

// The input is looked at every 64th node three or more plies from the
// leaves (each counts some 10^4 leaves): every few milliseconds optimised,
// well within a second under the sanitizers.
unsigned perft_polls = 0;

template <Colour Us> uint64_t perft_node(Worker &w, int depth) {
  if (depth == 1 && !king_attacked<Us>(w)) return count_unchecked<Us>(w);
  MoveList list;
  const uint32_t *end = candidate_moves<Us>(w, list);
  if (depth == 1) return count_legal<Us>(w, list, end);
  if (depth >= 3 && perft_running && (++perft_polls & 63) == 0)
    while (input_available() && next_line_is_urgent()) read_and_dispatch();
  uint64_t n = 0;
  for (const uint32_t *word = list; word < end; ++word) {
    const Move m = *word & MOVE_BITS;
    make<Us>(w, m);
    attack_pass(w);
    if (!king_attacked<Us>(w)) n += perft_node<opponent<Us>>(w, depth - 1);
    unmake_move<Us>(w, m);
  }
  return n;
}

// Calls `report(move, count)` for every legal root move; returns the total.
template <Colour Us, typename Report> uint64_t perft_root(Worker &w, int depth, Report report) {
  MoveList list;
  const uint32_t *end = candidate_moves<Us>(w, list);
  uint64_t total = 0;
  for (const uint32_t *word = list; word < end; ++word) {
    const Move m = *word & MOVE_BITS;
    make<Us>(w, m);
    attack_pass(w);
    if (!king_attacked<Us>(w)) {
      const uint64_t n = depth == 1 ? 1 : perft_node<opponent<Us>>(w, depth - 1);
      report(m, n);
      total += n;
    }
    unmake_move<Us>(w, m);
  }
  return total;
}

// Whether a perft of `depth` can run here: a position the generators can
// work on, and room on the ply stack and in the repetition history.
bool perft_possible(Worker &w, int depth) {
  if (!position_usable(w) || depth < 1 || depth > MAX_PERFT_DEPTH) return false;
  rebase_ply_stack(w);
  return (w.cur_ply - w.ply_stack) + depth < PLY_STACK_SIZE && w.rep_count + depth < REP_HISTORY_SIZE;
}

template <typename Report> uint64_t run_perft(Worker &w, int depth, Report report) {
  if (!perft_possible(w, depth)) return 0;
  // Perft leaves the node counters as they were.
  const uint64_t saved[3] = {w.white_nodes, w.black_nodes, w.null_nodes};
  const PlyState *const root = w.cur_ply;
  attack_pass(w);
  uint64_t total = 0;
  try {
    total = with_side_to_move(w, [&]<Colour Us> { return perft_root<Us>(w, depth, report); });
  } catch (const SearchAborted &) {
    // "stop": perft makes no null moves.
    while (w.cur_ply != root) unmake_last(w, w.cur_ply->last_move);
    total = PERFT_STOPPED;
  }
  w.white_nodes = saved[0];
  w.black_nodes = saved[1];
  w.null_nodes = saved[2];
  return total;
}

// N of "perft N": 1 to 10 in decimal, nothing but blanks after it; 0 for
// anything else.
int perft_depth(const char *line) {
  if (std::strncmp(line, "perft", 5) != 0) return 0;
  const char *p = line + 5;
  if (*p++ != ' ') return 0;
  int depth = 0, digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 2) return 0;
    depth = depth * 10 + (*p - '0');
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p != '\0' || digits == 0 || depth < 1 || depth > MAX_PERFT_DEPTH) return 0;
  return depth;
}

} // namespace

uint64_t perft(Worker &w, int depth) {
  return run_perft(w, depth, [](Move, uint64_t) {});
}

void perft_command(Worker &w, const char *line) {
  const int depth = perft_depth(line);
  if (depth == 0) return;
  // Like a search, perft answers "isready" and obeys "quit" and "stop".
  searching = perft_running = true;
  const uint64_t total = run_perft(w, depth, [](Move m, uint64_t n) {
    std::printf("%s: %" PRIu64 "\n", move_text(m), n);
    std::fflush(stdout);
  });
  searching = perft_running = false;
  if (total == PERFT_STOPPED) info_string("perft stopped: every move line printed is complete, the total is not");
  else std::printf("\nNodes searched: %" PRIu64 "\n\n", total);
  std::fflush(stdout);
}
