// Piece terms, attack sets and king safety: the body of the full
// evaluation. One pass over the pieces of each side scores mobility,
// targets, threats, outposts, x-rays and rook and queen placement, and on
// the way builds the attack, checker, x-ray and pinner sets that move
// generation and the search read. The attacks on each king zone are
// accumulated and turned into the king-safety penalty at the end.
#include "eval/eval_terms.h"

using namespace eval_detail;

namespace {

// X-ray values by slider and by the one piece between it and the enemy king,
// indexed by the piece code as seen by the slider's side (1-7 own, 9-15
// enemy; see relative_code).
enum XrayKind { XRAY_BISHOP, XRAY_ROOK, XRAY_QUEEN_DIAGONAL, XRAY_QUEEN_STRAIGHT };
constexpr auto xray_value = [] {
  std::array<std::array<PackedScore, 16>, 4> t{};
  auto &b = t[XRAY_BISHOP];
  b[B_PAWN] = b[B_KNIGHT] = pack(2, 5);
  b[B_ROOK] = pack(15, 25);
  b[B_QUEEN] = pack(10, 20);
  b[W_PAWN] = b[W_KNIGHT] = b[W_KING] = b[W_ROOK] = pack(3, 5);
  auto &r = t[XRAY_ROOK];
  r[B_PAWN] = r[B_KNIGHT] = r[B_LIGHT_BISHOP] = r[B_DARK_BISHOP] = pack(2, 5);
  r[B_QUEEN] = pack(10, 20);
  r[W_KNIGHT] = r[W_KING] = r[W_LIGHT_BISHOP] = r[W_DARK_BISHOP] = pack(3, 5);
  auto &qd = t[XRAY_QUEEN_DIAGONAL];
  qd[B_KNIGHT] = qd[B_ROOK] = pack(2, 5);
  qd[W_PAWN] = pack(1, 2);
  qd[W_KNIGHT] = qd[W_KING] = qd[W_ROOK] = pack(2, 4);
  auto &qs = t[XRAY_QUEEN_STRAIGHT];
  qs[B_KNIGHT] = qs[B_LIGHT_BISHOP] = qs[B_DARK_BISHOP] = pack(2, 5);
  qs[W_KNIGHT] = qs[W_KING] = qs[W_LIGHT_BISHOP] = qs[W_DARK_BISHOP] = pack(2, 4);
  return t;
}();

// Black's codes swap with white's, so one table serves both sides.
template <Colour Us> constexpr PieceCode relative_code(PieceCode c) {
  return Us == WHITE ? c : static_cast<PieceCode>(c ^ 8);
}

constexpr int king_danger_table[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Bishop square -> the two pawn squares that shut it in (0 = not listed).
// The list is its own top-to-bottom mirror, so both colours read it as is.
constexpr auto bishop_trap_squares = [] {
  std::array<std::array<uint8_t, 2>, 64> t{};
  const uint8_t rows[][3] = {{A7, B6, C7}, {H7, G6, F7}, {A6, B5, C6}, {H6, G5, F6}, {B8, C7, D8}, {G8, F7, E8},
                             {A2, B3, C2}, {H2, G3, F2}, {A3, B4, C3}, {H3, G4, F3}, {B1, C2, D1}, {G1, F2, E1}};
  for (auto &row : rows) t[row[0]] = {row[1], row[2]};
  return t;
}();

// King square -> the squares where an own rook is shut in by it.
constexpr auto rook_trap_squares = [] {
  std::array<Bitboard, 64> t{};
  auto bb = [](std::initializer_list<int> sq) {
    Bitboard b = 0;
    for (int s : sq) b |= Bitboard{1} << s;
    return b;
  };
  t[B1] = bb({A1, A2});
  t[C1] = bb({A1, B1, A2, B2});
  t[F1] = bb({G1, H1, G2, H2});
  t[G1] = bb({H1, H2});
  t[B8] = bb({A7, A8});
  t[C8] = bb({A7, B7, A8, B8});
  t[F8] = bb({G7, H7, G8, H8});
  t[G8] = bb({H7, H8});
  return t;
}();

constexpr Bitboard CENTRE_FILES = FILE_D | FILE_E;
constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;

// Everything the piece loop of one side reads about the position, taken
// once per evaluation.
template <Colour Us> struct SideView {
  static constexpr Colour Them = opponent<Us>;
  Position &w; // the members below are read from it
  Bitboard own_all = w.piece_bb[side_set<Us>];
  Bitboard own_pawns = w.piece_bb[own<Us>(W_PAWN)];
  Bitboard their_all = w.piece_bb[side_set<Them>];
  Bitboard their_pawns = w.piece_bb[own<Them>(W_PAWN)];
  Bitboard their_minors =
      w.piece_bb[own<Them>(W_KNIGHT)] | w.piece_bb[own<Them>(W_LIGHT_BISHOP)] | w.piece_bb[own<Them>(W_DARK_BISHOP)];
  Bitboard their_heavy = w.piece_bb[own<Them>(W_ROOK)] | w.piece_bb[own<Them>(W_QUEEN)];
  Bitboard their_pawn_attacks = pawn_attack_set<Them>(their_pawns);
  Square their_king = king_square<Them>(w);
  Bitboard their_king_bit = square_bit[their_king];
  Bitboard their_zone = king_attacks[their_king];
  Bitboard own_zone = king_attacks[king_square<Us>(w)];
  Bitboard own_king_bit = square_bit[king_square<Us>(w)];
  // Enemy men that no enemy pawn protects: targets worth a bonus.
  Bitboard loose = their_all & ~their_pawn_attacks;
  // Targets an enemy king zone square is as good as.
  Bitboard loose_or_zone = loose | their_zone;
  Bitboard minor_mobility = (~own_all & ~their_pawn_attacks) | their_minors | their_heavy;
  Bitboard outpost_zone = (FILE_B | FILE_C | FILE_D | FILE_E | FILE_F | FILE_G) &
                          (relative_rank_bb<Us>(3) | relative_rank_bb<Us>(4) | relative_rank_bb<Us>(5));
  // Enemy pawns or king on Us's seventh or eighth rank.
  bool seventh_targets = ((their_pawns | their_king_bit) & (relative_rank_bb<Us>(6) | relative_rank_bb<Us>(7))) != 0;
  bool king_on_eighth = (their_king_bit & relative_rank_bb<Us>(7)) != 0;
};

// The x-ray step for a slider of Us on s whose line attacks (of one kind)
// are `slider` and whose enemy king sees `from_king` along the same kind.
template <Colour Us>
inline PackedScore xray_step(EvalContext &w, XrayKind kind, Square s, Bitboard slider, Bitboard from_king) {
  Bitboard between = slider & from_king;
  if (!between) return 0;
  Square first = lowest_square(between);
  xray_by<Us>(*w.cur_ply) |= between;
  pinner_of<Us>(w)[first] = static_cast<uint8_t>(s);
  return xray_value[kind][relative_code<Us>(w.board[first])];
}

// What every piece does with its attack set A: attack-set and checker
// bookkeeping, king-zone attacks and defence, the suffered pawn threat.
template <Colour Us>
inline PackedScore common_terms(EvalContext &w, const SideView<Us> &sv, Square s, Bitboard a, PackedScore defence,
                                PackedScore pawn_threat, Bitboard own_zone) {
  attacks_by<Us>(*w.cur_ply) |= a;
  if (a & sv.their_king_bit) checkers_by<Us>(*w.cur_ply) |= square_bit[s];
  PackedScore v = 0;
  if (a & own_zone) v += defence;
  if (square_bit[s] & sv.their_pawn_attacks) {
    v += pawn_threat;
    ++w.threats_on[Us];
  }
  return v;
}

template <Colour Us> inline void zone_attack(EvalContext &w, Bitboard a, Bitboard zone, int weight) {
  if (a & zone) w.king_attack[opponent<Us>] += 65536 + weight;
}

// A minor or rook on an outpost square: no enemy pawn on an adjacent file
// ahead can ever chase it away.
template <Colour Us> inline bool on_outpost(const SideView<Us> &sv, Square s) {
  return (square_bit[s] & sv.outpost_zone) && !(adjacent_files[file_of(s)] & ranks_ahead<Us>(rank_of(s)) & sv.their_pawns);
}
template <Colour Us> inline bool pawn_defended(const SideView<Us> &sv, Square s) {
  // The squares from which an Us pawn attacks s are those an enemy pawn on s would attack.
  if constexpr (Us == WHITE) return (black_pawn_attacks[s] & sv.own_pawns) != 0;
  else return (white_pawn_attacks[s] & sv.own_pawns) != 0;
}

template <Colour Us> PackedScore queen_terms(EvalContext &w, const SideView<Us> &sv, Square s) {
  Bitboard diagonal = bishop_attacks(w, s), straight = rook_attacks(w, s);
  Bitboard a = diagonal | straight;
  PackedScore v = common_terms<Us>(w, sv, s, a, pack(5, 2), pack(-8, -12), sv.own_zone);
  if (bishop_lines[s] & sv.their_king_bit)
    v += xray_step<Us>(w, XRAY_QUEEN_DIAGONAL, s, diagonal, bishop_attacks(w, sv.their_king));
  else if (rook_lines[s] & sv.their_king_bit)
    v += xray_step<Us>(w, XRAY_QUEEN_STRAIGHT, s, straight, rook_attacks(w, sv.their_king));
  zone_attack<Us>(w, a, sv.their_zone, 40);
  v += popcount(a & ~sv.own_all & ~sv.their_pawn_attacks) * pack(2, 2);
  if (a & sv.loose) v += pack(4, 4);
  if ((square_bit[s] & relative_rank_bb<Us>(6)) && sv.seventh_targets) {
    if (sv.king_on_eighth && (straight & w.piece_bb[own<Us>(W_ROOK)] & relative_rank_bb<Us>(6))) v += pack(15, 40);
    else v += pack(5, 25);
  }
  return v;
}

template <Colour Us> PackedScore rook_terms(EvalContext &w, const SideView<Us> &sv, Square s) {
  constexpr Colour Them = opponent<Us>;
  Bitboard a = rook_attacks(w, s);
  PackedScore v = common_terms<Us>(w, sv, s, a, pack(3, 1), pack(-7, -10), sv.own_zone);
  if (rook_lines[s] & sv.their_king_bit) v += xray_step<Us>(w, XRAY_ROOK, s, a, rook_attacks(w, sv.their_king));
  zone_attack<Us>(w, a, sv.their_zone, 25);
  v += popcount(a & ~sv.own_pawns & ~sv.their_pawn_attacks) * pack(2, 3);
  if (a & sv.loose & sv.their_pawns) v += pack(2, 3);
  if (a & sv.loose & sv.their_minors) v += pack(4, 5);
  if (a & w.piece_bb[own<Them>(W_QUEEN)]) {
    v += pack(5, 5);
    ++w.threats_on[Them];
  }

  // Open and half-open files.
  Bitboard ahead = file_ahead<Us>(s);
  if (!(ahead & sv.own_pawns)) {
    Bitboard their_pawns_ahead = ahead & sv.their_pawns;
    if (!their_pawns_ahead) {
      Bitboard blockers = ahead & sv.their_minors & sv.their_pawn_attacks;
      if (!blockers) v += pack(23, 16);
      else {
        Square t = rearmost<Us>(blockers);
        bool can_be_chased = adjacent_files[file_of(t)] & ranks_behind<Us>(rank_of(t)) & sv.own_pawns;
        v += can_be_chased ? pack(18, 11) : pack(13, 6);
      }
    } else {
      Square t = rearmost<Us>(their_pawns_ahead);
      bool backed = adjacent_files[file_of(t)] & ranks_ahead<Us>(rank_of(t)) & sv.their_pawns;
      v += backed ? pack(3, 6) : pack(8, 11);
    }
    if (ahead & sv.their_king_bit) v += pack(15, 0);
  }

  // Ranks deep in the enemy camp.
  int r = relative_rank<Us>(s);
  if (r == 7 && sv.king_on_eighth) v += pack(5, 10);
  else if (r == 6 && sv.seventh_targets) {
    Bitboard partners = (w.piece_bb[own<Us>(W_ROOK)] | w.piece_bb[own<Us>(W_QUEEN)]) & relative_rank_bb<Us>(6);
    v += sv.king_on_eighth && (a & partners) ? pack(20, 50) : pack(10, 30);
  } else if (r == 5 &&
             ((sv.their_pawns | sv.their_king_bit) &
              (relative_rank_bb<Us>(5) | relative_rank_bb<Us>(6) | relative_rank_bb<Us>(7))))
    v += pack(5, 15);

  if (on_outpost(sv, s) && pawn_defended(sv, s))
    v += (a & rank_mask[rank_of(s)] & sv.loose_or_zone) ? pack(4, 6) : pack(1, 2);
  return v;
}

template <Colour Us> PackedScore bishop_terms(EvalContext &w, const SideView<Us> &sv, Square s, const PawnHashEntry &pe) {
  constexpr Colour Them = opponent<Us>;
  Bitboard a = bishop_attacks(w, s);
  PackedScore v = common_terms<Us>(w, sv, s, a, pack(2, 1), pack(-5, -7), sv.own_zone);
  if (bishop_lines[s] & sv.their_king_bit) v += xray_step<Us>(w, XRAY_BISHOP, s, a, bishop_attacks(w, sv.their_king));
  zone_attack<Us>(w, a, sv.their_zone, 15);
  v += popcount(a & sv.minor_mobility & ranks_ahead<Us>(rank_of(s))) * pack(5, 5);
  if (a & sv.loose & sv.their_pawns) v += pack(3, 4);
  if (a & sv.loose & w.piece_bb[own<Them>(W_KNIGHT)]) v += pack(5, 5);
  if (a & sv.their_heavy) {
    v += pack(7, 10);
    ++w.threats_on[Them];
  }
  if (on_outpost(sv, s) && pawn_defended(sv, s)) v += (a & sv.loose_or_zone) ? pack(4, 6) : pack(1, 2);

  // Pawns on the bishop's colour hem it in (own ones fully, enemy ones by
  // half); loose enemy pawns of that colour behind it are its targets.
  bool dark = square_bit[s] & DARK_SQUARES;
  Bitboard colour = dark ? DARK_SQUARES : LIGHT_SQUARES;
  int targets = popcount(sv.their_pawns & colour & ranks_behind<Us>(rank_of(s)) & ~sv.their_pawn_attacks);
  v += 2 * targets;
  int own_weight, their_weight;
  if constexpr (Us == WHITE) {
    own_weight = dark ? pe.white_dark_pawns : pe.white_light_pawns;
    their_weight = dark ? pe.black_dark_pawns : pe.black_light_pawns;
  } else {
    own_weight = dark ? pe.black_dark_pawns : pe.black_light_pawns;
    their_weight = dark ? pe.white_dark_pawns : pe.white_light_pawns;
  }
  int hemmed = own_weight + their_weight / 2;
  v -= pack(hemmed, hemmed);

  const auto &trap = bishop_trap_squares[s];
  if (trap[0] && w.board[trap[0]] == own<Them>(W_PAWN)) {
    v += pack(-40, -40);
    if (w.board[trap[1]] == own<Them>(W_PAWN)) v += pack(-40, -40);
  }
  return v;
}

template <Colour Us> PackedScore knight_terms(EvalContext &w, const SideView<Us> &sv, Square s) {
  constexpr Colour Them = opponent<Us>;
  Bitboard a = knight_attacks[s];
  PackedScore v = common_terms<Us>(w, sv, s, a, pack(4, 2), pack(-5, -7), sv.own_zone | sv.own_king_bit);
  zone_attack<Us>(w, a, sv.their_zone | sv.their_king_bit, 15);
  v += popcount(a & sv.minor_mobility & ranks_ahead<Us>(rank_of(s))) * pack(6, 8);
  if (a & sv.loose & sv.their_pawns) v += pack(3, 4);
  if (a & sv.loose & (w.piece_bb[own<Them>(W_LIGHT_BISHOP)] | w.piece_bb[own<Them>(W_DARK_BISHOP)])) v += pack(5, 5);
  if (a & sv.their_heavy) {
    v += pack(7, 10);
    ++w.threats_on[Them];
  }
  if (on_outpost(sv, s)) {
    // Each rung replaces the one below it.
    if (!pawn_defended(sv, s)) v += pack(2, 3);
    else if (!(a & sv.loose_or_zone)) v += pack(4, 6);
    else {
      v += relative_rank<Us>(s) == 4 ? pack(11, 13) : pack(9, 11);
      if (square_bit[s] & CENTRE_FILES) v += pack(3, 3);
    }
  }
  return v;
}

// All of Us's pieces, queens first, each kind in increasing square order.
template <Colour Us> PackedScore piece_pass(EvalContext &w, const PawnHashEntry &pe) {
  const SideView<Us> sv{w};
  PackedScore v = 0;
  for (Bitboard b = w.piece_bb[own<Us>(W_QUEEN)]; b; clear_lowest(b)) v += queen_terms(w, sv, lowest_square(b));
  for (Bitboard b = w.piece_bb[own<Us>(W_ROOK)]; b; clear_lowest(b)) v += rook_terms(w, sv, lowest_square(b));
  for (Bitboard b = w.piece_bb[own<Us>(W_LIGHT_BISHOP)] | w.piece_bb[own<Us>(W_DARK_BISHOP)]; b; clear_lowest(b))
    v += bishop_terms(w, sv, lowest_square(b), pe);
  for (Bitboard b = w.piece_bb[own<Us>(W_KNIGHT)]; b; clear_lowest(b)) v += knight_terms(w, sv, lowest_square(b));
  return v;
}

// Pawn-only part of the start: Us's pawn attacks and pawn checks, whether
// Us's pawns reach the enemy king zone, Us's blocked pawns.
template <Colour Us> PackedScore pawn_start(EvalContext &w) {
  constexpr Colour Them = opponent<Us>;
  Bitboard pawns = w.piece_bb[own<Us>(W_PAWN)];
  Bitboard reach = pawn_attack_set<Us>(pawns);
  Square their_king = king_square<Them>(w);
  attacks_by<Us>(*w.cur_ply) = reach;
  if constexpr (Us == WHITE) checkers_by<Us>(*w.cur_ply) = pawns & black_pawn_attacks[their_king];
  else checkers_by<Us>(*w.cur_ply) = pawns & white_pawn_attacks[their_king];
  w.king_attack[Them] = (reach & king_attacks[their_king]) ? 65536 : 0;
  Bitboard blocked = (Us == WHITE ? pawns << 8 : pawns >> 8) & w.occupied;
  return popcount(blocked) * pack(-3, -10);
}

// The terms for Us's king once every attack set is complete.
template <Colour Us> PackedScore king_terms(EvalContext &w, const PawnHashEntry &pe) {
  constexpr Colour Them = opponent<Us>;
  Square king = king_square<Us>(w);
  Bitboard own_pawns = w.piece_bb[own<Us>(W_PAWN)], their_pawns = w.piece_bb[own<Them>(W_PAWN)];
  PackedScore v = 0;

  // An enemy pawn next to our king that nothing of theirs protects.
  if (their_pawns & king_attacks[king] & ~attacks_by<Them>(*w.cur_ply)) v += 5;

  // A rook shut in by its own king, worse the nearer its own pawn stands.
  Bitboard trapped = rook_trap_squares[king] & w.piece_bb[own<Us>(W_ROOK)];
  if (trapped) {
    Square rook = rearmost<Us>(trapped);
    Bitboard pawns_ahead = file_ahead<Us>(rook) & own_pawns;
    if (pawns_ahead) v += pack((relative_rank<Us>(rearmost<Us>(pawns_ahead)) - 6) * 10, 0);
  }

  // King safety: attack weight times the danger of that many attackers,
  // plus the pawn shelter; without a queen the attack is much weaker.
  int attack = w.king_attack[Us];
  int attackers = attack >> 16;
  int danger = (attack & 0xFFFF) * king_danger_table[attackers < 15 ? attackers : 15] / 8;
  int shelter = opening_part(Us == WHITE ? pe.white_king_shelter : pe.black_king_shelter);
  int k = danger + shelter;
  if (!w.piece_bb[own<Them>(W_QUEEN)]) {
    int pieces = popcount(w.piece_bb[own<Them>(W_KNIGHT)] | w.piece_bb[own<Them>(W_LIGHT_BISHOP)] |
                          w.piece_bb[own<Them>(W_DARK_BISHOP)] | w.piece_bb[own<Them>(W_ROOK)]);
    k = pieces * k / 8;
  }
  v -= pack(k, 0);

  if (w.threats_on[Them] >= 2) v += pack(15, 25);

  // The enemy king on the edge, cut off by our heavy piece on the next file.
  Bitboard cut_file = king_side_file(king_square<Them>(w));
  if (cut_file & (w.piece_bb[own<Us>(W_ROOK)] | w.piece_bb[own<Us>(W_QUEEN)]))
    v += (cut_file & (own_pawns | their_pawns)) ? pack(0, 5) : pack(5, 20);
  return v;
}

} // namespace

PackedScore evaluate_pieces(EvalContext &w, PackedScore v, const PawnHashEntry &pawns) {
  PlyState &ply = *w.cur_ply;
  ply.xray_black_king = ply.xray_white_king = 0;
  w.threats_on[WHITE] = w.threats_on[BLACK] = 0;
  v += pawn_start<WHITE>(w) - pawn_start<BLACK>(w);
  v += piece_pass<WHITE>(w, pawns) - piece_pass<BLACK>(w, pawns);

  ply.white_attacks |= king_attacks[w.white_king_square];
  ply.black_attacks |= king_attacks[w.black_king_square];
  if (king_attacks[w.white_king_square] & square_bit[w.black_king_square]) {
    ply.black_king_checkers |= square_bit[w.white_king_square];
    ply.white_king_checkers |= square_bit[w.black_king_square];
  }
  v += king_terms<WHITE>(w, pawns) - king_terms<BLACK>(w, pawns);
  return v;
}
