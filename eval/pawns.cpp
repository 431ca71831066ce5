// Pawn-structure evaluation: everything that depends only on the pawns,
// the two kings and the castling rights, cached in pawn_hash by pawn_key.
#include "eval/eval.h"

#include <algorithm>
#include <cstdlib>


namespace {

constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;

constexpr uint8_t pawn_square_weight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 5, 5, 3, 2, 1, //
    1, 2, 3, 3, 3, 3, 2, 1, //
    1, 1, 2, 2, 2, 2, 1, 1, //
    0, 0, 0, 0, 0, 0, 0, 0, //
};

// Indexed by the pawn's rank counted from its own side.
constexpr PackedScore passed_base[8] = {0, 0, 0, pack(10, 10), pack(20, 25), pack(40, 50), pack(60, 75), 0};
constexpr PackedScore passed_protected[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 15), pack(15, 25), 0};
constexpr PackedScore passed_free_wing[8] = {0, 0, 0, 0, pack(2, 5), pack(5, 10), pack(10, 20), 0};
constexpr PackedScore passed_connected[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 15), pack(20, 30), 0};
constexpr PackedScore candidate_bonus[8] = {0, 0, 0, pack(5, 5), pack(10, 12), pack(20, 25), 0, 0};
constexpr int passed_own_king[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr int passed_enemy_king[8] = {0, 0, 0, 2, 4, 6, 10, 0};

constexpr uint8_t few_files_factor[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// ---- King shelter ----------------------------------------------------------
// Indexed by the rank of the nearest pawn counted from the king's side
// (0 = no pawn on the file).
constexpr int shelter_outer[8] = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr int shelter_middle[8] = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr int shelter_inner[8] = {30, 0, 10, 20, 25, 30, 30, 30};
constexpr int storm_outer[8] = {5, 0, 35, 15, 5, 0, 0, 0};
constexpr int storm_middle[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int storm_inner[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr const int *shelter_values[3] = {shelter_outer, shelter_middle, shelter_inner};
constexpr const int *storm_values[3] = {storm_outer, storm_middle, storm_inner};
// Three own pawns one step ahead score 0 by the tables; that intact shelter
// still costs this much so that a king that has left it is not preferred.
constexpr int INTACT_SHELTER = 10;

struct ShelterRecord {
  Bitboard files[3]; // outer, middle, inner
  int diagonal[8];
};
ShelterRecord shelter_table[8];

// Ranks at or ahead of rank r, as seen from Us.
template <Colour Us> Bitboard ranks_ahead_from(int r) { return Us == WHITE ? ranks_from[r] : ranks_upto[r]; }
template <Colour Us> Bitboard ranks_ahead_of(int r) { return Us == WHITE ? ranks_above[r] : ranks_below[r]; }
// The square of `set` (non-empty) nearest to Us's back rank.
template <Colour Us> Square nearest(Bitboard set) { return Us == WHITE ? lowest_square(set) : highest_square(set); }
// Squares an Us pawn on s attacks.
template <Colour Us> Bitboard pawn_attacks(Square s) {
  return Us == WHITE ? white_pawn_attacks[s] : black_pawn_attacks[s];
}

template <Colour Us> int shelter(Position &w, Square k) {
  constexpr Colour Them = opponent<Us>;
  const ShelterRecord &rec = shelter_table[file_of(k)];
  Bitboard own_pawns = w.piece_bb[own<Us>(W_PAWN)] & ranks_ahead_from<Us>(rank_of(k));
  Bitboard enemy_pawns = w.piece_bb[own<Them>(W_PAWN)];
  int own_index[3], enemy_index[3];
  int penalty = 0;
  for (int i = 0; i < 3; ++i) {
    Bitboard o = own_pawns & rec.files[i], e = enemy_pawns & rec.files[i];
    own_index[i] = o ? relative_rank<Us>(nearest<Us>(o)) : 0;
    enemy_index[i] = e ? relative_rank<Us>(nearest<Us>(e)) : 0;
    penalty += shelter_values[i][own_index[i]];
  }
  if (penalty == 0) penalty = INTACT_SHELTER;
  Bitboard diagonal = own_pawns & flank_diagonals[k] & ranks_ahead_of<Us>(rank_of(k));
  penalty += rec.diagonal[diagonal ? relative_rank<Us>(nearest<Us>(diagonal)) : 0];
  for (int i = 0; i < 3; ++i) {
    // An enemy pawn already stopped by the own pawn storms at half strength.
    int storm = storm_values[i][enemy_index[i]];
    penalty += enemy_index[i] == own_index[i] + 1 ? storm >> 1 : storm;
  }
  return penalty;
}

// Weighted distance from a king to a pawn of colour P: rank steps count
// double when the king is behind the pawn.
template <Colour P> int king_pawn_distance(Square k, Square p) {
  bool behind = P == WHITE ? k <= p : p <= k;
  int w = behind ? 6 : 3;
  return std::max(std::abs(rank_of(k) - rank_of(p)) * w, std::abs(file_of(k) - file_of(p)) * 6);
}

struct SideFields {
  uint8_t light_pawns = 0, dark_pawns = 0, passed_files = 0;
};

// Every per-pawn term of Us's pawns, from Us's view; also lowers the two
// king-to-pawn distance minima (own_min for Us's king, enemy_min for the
// other king).
template <Colour Us> PackedScore side_pawns(Position &w, SideFields &out, int &own_min, int &enemy_min) {
  constexpr Colour Them = opponent<Us>;
  const Bitboard own_pawns = w.piece_bb[own<Us>(W_PAWN)];
  const Bitboard enemy_pawns = w.piece_bb[own<Them>(W_PAWN)];
  const Bitboard all_pawns = own_pawns | enemy_pawns;
  const Square own_king = king_square<Us>(w), enemy_king = king_square<Them>(w);
  PackedScore score = 0;

  // Pawn islands: each group of adjacent files holding own pawns.
  for (int f = 0; f < 8; ++f)
    if ((own_pawns & file_mask[f]) && (f == 0 || !(own_pawns & file_mask[f - 1]))) score += pack(0, -3);

  Bitboard scored = 0; // passed pawns scored so far, for connected pairs
  for (Bitboard b = own_pawns; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    const int r = relative_rank<Us>(s), f = file_of(s);
    own_min = std::min(own_min, king_pawn_distance<Us>(own_king, s));
    enemy_min = std::min(enemy_min, king_pawn_distance<Us>(enemy_king, s));

    const Square front = s + push<Us>;
    // A pawn on its promotion rank only comes from a hand-made position;
    // it has no square in front and is left out.
    if (front < 0 || front > 63) continue;
    int weight = pawn_square_weight[s] * ((enemy_pawns & square_bit[front]) ? 2 : 1);
    if (LIGHT_SQUARES & square_bit[s]) out.light_pawns += weight;
    else out.dark_pawns += weight;

    if ((own_pawns & two_files_west[s]) && !(own_pawns & file_mask[f - 1] & ranks_ahead_from<Us>(rank_of(s))))
      score += pack(-1, -2);

    const bool doubled = own_pawns & file_others[s];
    const bool isolated = !(own_pawns & adjacent_files[f]);
    const Bitboard support = Us == WHITE ? white_support_mask[s] : black_support_mask[s];
    bool backward = false;
    if (!(own_pawns & support)) {
      Square q;
      if (own_pawns & pawn_attacks<Us>(s)) q = front;
      else if (own_pawns & pawn_attacks<Us>(front)) q = front + push<Us>;
      else q = front + 2 * push<Us>;
      backward = q >= 0 && q < 64 && (enemy_pawns & pawn_attacks<Us>(q));
    }

    const Bitboard ahead = Us == WHITE ? ray_north[s] : ray_south[s];
    if (all_pawns & ahead) {
      if (doubled) score += isolated ? pack(-4, -8) : pack(-2, -4);
      if (isolated) score += pack(-5, -8);
      else if (backward) score += pack(-5, -5);
      continue;
    }
    if (doubled) score += isolated ? pack(-10, -18) : pack(-4, -8);
    if (isolated) score += pack(-15, -20);
    else if (backward) score += pack(-10, -15);

    const Bitboard stoppers = enemy_pawns & (Us == WHITE ? white_passed_mask[s] : black_passed_mask[s]);
    const Bitboard defenders = own_pawns & pawn_attacks<Them>(s);
    if (stoppers) {
      // Stoppers that stand only on the squares this pawn attacks and are
      // no more than its defenders can be exchanged off: still a passer.
      bool exchangeable = !(stoppers & ~pawn_attacks<Us>(s)) && popcount(stoppers) <= popcount(defenders);
      if (!exchangeable) {
        score += candidate_bonus[r];
        continue;
      }
    }

    PackedScore v = passed_base[r];
    if (defenders) v += passed_protected[r];
    if (!(enemy_pawns & files_west[f]) || !(enemy_pawns & files_east[f])) v += passed_free_wing[r];
    Bitboard partners = scored & adjacent_files_near[s];
    for (int n = 0; n < 2 && partners; ++n, clear_lowest(partners))
      v += passed_connected[relative_rank<Us>(lowest_square(partners))] + passed_connected[r];
    score += v;
    scored |= square_bit[s];
    out.passed_files |= static_cast<uint8_t>(1 << f);

    if (r >= 3) {
      const int dist_enemy = king_pawn_distance<Us>(enemy_king, front);
      const int dist_own = king_pawn_distance<Us>(own_king, front);
      score += pack(0, passed_enemy_king[r] * dist_enemy - passed_own_king[r] * dist_own);
    }
  }

  // An undefended enemy pawn next to the own king is a target for it.
  if (king_attacks[own_king] & enemy_pawns & ~pawn_attack_set<Them>(enemy_pawns)) score += pack(0, 5);
  constexpr uint8_t short_right = Us == WHITE ? WHITE_OO : BLACK_OO;
  constexpr uint8_t long_right = Us == WHITE ? WHITE_OOO : BLACK_OOO;
  if (w.cur_ply->castling & short_right) score += pack(5, 0);
  if (w.cur_ply->castling & long_right) score += pack(5, 0);
  return score;
}

// The king's shelter, or that of a castling square it can still reach
// (at a small cost for the time it takes).
template <Colour Us> int best_shelter(Position &w) {
  constexpr uint8_t short_right = Us == WHITE ? WHITE_OO : BLACK_OO;
  constexpr uint8_t long_right = Us == WHITE ? WHITE_OOO : BLACK_OOO;
  int s = shelter<Us>(w, king_square<Us>(w));
  if (w.cur_ply->castling & short_right) s = std::min(s, shelter<Us>(w, relative_square<Us>(G1)) + 5);
  if (w.cur_ply->castling & long_right) s = std::min(s, shelter<Us>(w, relative_square<Us>(C1)) + 5);
  return s;
}

} // namespace

int white_shelter(Position &w, Square k) { return shelter<WHITE>(w, k); }
int black_shelter(Position &w, Square k) { return shelter<BLACK>(w, k); }

void init_shelter_tables() {
  static constexpr int middle_file[8] = {1, 1, 2, 3, 4, 5, 6, 6};
  static constexpr int diagonal[4][8] = {
      {10, 0, 2, 4, 6, 8, 10, 10}, // king on a or h
      {8, 0, 2, 4, 6, 7, 8, 8},    // b or g
      {6, 0, 2, 3, 4, 5, 6, 6},    // c or f
      {4, 0, 1, 2, 3, 4, 4, 4},    // d or e
  };
  for (int f = 0; f < 8; ++f) {
    ShelterRecord &rec = shelter_table[f];
    int m = middle_file[f];
    // The outer file is the one towards the nearer edge.
    int outward = f <= 3 ? -1 : 1;
    rec.files[0] = file_mask[m + outward];
    rec.files[1] = file_mask[m];
    rec.files[2] = file_mask[m - outward];
    std::copy(diagonal[std::min(f, 7 - f)], diagonal[std::min(f, 7 - f)] + 8, rec.diagonal);
  }
}

void evaluate_pawns(Position &w, PawnHashEntry *entry) {
  SideFields white, black;
  int white_min = 30000, black_min = 30000;
  PackedScore score = side_pawns<WHITE>(w, white, white_min, black_min);
  score -= side_pawns<BLACK>(w, black, black_min, white_min);

  constexpr Bitboard MIDDLE_RANKS = ~(RANK_1 | RANK_8);
  const Bitboard wp = w.piece_bb[W_PAWN], bp = w.piece_bb[B_PAWN];
  uint8_t w_files = 0, b_files = 0;
  for (int f = 0; f < 8; ++f) {
    if (wp & MIDDLE_RANKS & file_mask[f]) w_files |= static_cast<uint8_t>(1 << f);
    if (bp & MIDDLE_RANKS & file_mask[f]) b_files |= static_cast<uint8_t>(1 << f);
  }
  auto count = [](uint8_t files) { return std::popcount(files); };
  entry->white_pawn_files = static_cast<uint8_t>(count(w_files));
  entry->black_pawn_files = static_cast<uint8_t>(count(b_files));
  entry->pawnless_files = static_cast<uint8_t>(8 - count(w_files | b_files));
  entry->white_damping =
      static_cast<uint8_t>(few_files_factor[count(w_files & ~b_files)] * few_files_factor[count(w_files)]);
  entry->black_damping =
      static_cast<uint8_t>(few_files_factor[count(b_files & ~w_files)] * few_files_factor[count(b_files)]);

  if (wp | bp) score += pack(0, black_min - white_min);

  entry->key = w.cur_ply->pawn_key;
  entry->pawn_score = score;
  entry->white_light_pawns = white.light_pawns;
  entry->white_dark_pawns = white.dark_pawns;
  entry->black_light_pawns = black.light_pawns;
  entry->black_dark_pawns = black.dark_pawns;
  entry->white_passed_files = white.passed_files;
  entry->black_passed_files = black.passed_files;
  entry->white_king_shelter = best_shelter<WHITE>(w) * 65536;
  entry->black_king_shelter = best_shelter<BLACK>(w) * 65536;
}
