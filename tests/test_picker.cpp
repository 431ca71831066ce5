// The move picker and what it is built on: the stored-move validity test,
// the quiet-list clean-up, the history and killer rules, and the stages of
// next_move. The main cross-check runs the full order on varied positions
// with hash moves and killers drawn from the position and from elsewhere:
// every pseudo-legal move must come out exactly once, in the staged order.
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using fixture::mirror_fen;
using fixture::mirror_move;
using fixture::parse;
using fixture::set_fen;

// ---- sort_and_drop ------------------------------------------------------------

TEST(SortAndDrop, SortsDescendingAndDropsTriedMoves) {
  struct Case {
    std::vector<uint32_t> in;
    uint32_t m1, m2, m3;
    std::vector<uint32_t> out;
  };
  const Case cases[] = {
      {{5, 9, 7, 0}, 9, 0, 0, {7, 5, 0, 0}},
      {{5, 9, 7, 0}, 0, 0, 0, {9, 7, 5, 0}},
      {{0}, 5, 0, 0, {0}},
      // Dropping matches the low 15 bits only, at the back and in the middle.
      {{0x10005, 0x20009, 7, 0x30007, 0}, 9, 7, 0, {0x10005, 0, 0, 0, 0}},
      {{0x20003, 0x8004, 0x40002, 0x20001, 0}, 0, 0, 0, {0x40002, 0x20003, 0x20001, 0x8004, 0}},
      // Unsigned: a word with the top bit set sorts first.
      {{0x7fff0001, 0x80000002, 0}, 0, 0, 0, {0x80000002, 0x7fff0001, 0}},
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> list = c.in;
    sort_and_drop(&list.back(), list.data(), c.m1, c.m2, c.m3);
    EXPECT_EQ(list, c.out);
  }
}

// ---- move_valid ---------------------------------------------------------------

struct ValidCase {
  const char *name;
  const char *fen; // white to move
  const char *move;
  uint32_t kind; // special kind forced onto the move word (castling, en passant, promotion)
  bool valid;
};

const ValidCase VALID_CASES[] = {
    {"knight move with the knight there", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0, true},
    {"knight move after the knight was taken", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "g1f3", 0, false},
    {"knight move with a bishop on its square", "4k3/8/8/8/8/8/8/4K1B1 w - - 0 1", "g1f3", 0, false},
    {"a black piece on the from-square", "4k3/8/8/8/8/8/8/4K1n1 w - - 0 1", "g1f3", 0, false},
    {"double push over empty squares", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", 0, true},
    {"double push with e3 taken by white", "4k3/8/8/8/8/4N3/4P3/4K3 w - - 0 1", "e2e4", 0, false},
    {"double push with e3 taken by black", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", 0, false},
    {"double push with e4 taken", "4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", "e2e4", 0, false},
    {"double push from the third rank", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3e5", 0, false},
    {"pawn push onto a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e3", 0, false},
    {"pawn capture of a piece", "4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", "e2d3", 0, true},
    {"pawn capture onto an empty square", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2d3", 0, false},
    {"pawn capture of an own piece", "4k3/8/8/8/8/3N4/4P3/4K3 w - - 0 1", "e2d3", 0, false},
    {"push to the last rank without promotion", "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8", 0, false},
    {"push to the last rank with promotion", "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8", MOVE_PROMOTE_QUEEN, true},
    {"en passant onto the en-passant square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", MOVE_EN_PASSANT, true},
    {"en passant without the square", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", MOVE_EN_PASSANT, false},
    {"en passant word onto a piece is no capture", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", MOVE_EN_PASSANT,
     false},
    {"a rook capture along its file", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 0, true},
    {"a promotion onto the enemy king", "4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", MOVE_PROMOTE_QUEEN, false},
    {"bishop along a clear diagonal", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c1h6", 0, true},
    {"bishop through a blocker", "4k3/8/8/8/8/4p3/8/2B1K3 w - - 0 1", "c1g5", 0, false},
    {"rook off its lines", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1b3", 0, false},
    {"queen diagonal", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1f6", 0, true},
    {"castling with the right and a free path", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", MOVE_CASTLE, true},
    {"castling after losing the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", MOVE_CASTLE, false},
    {"castling with f1 taken", "4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1", MOVE_CASTLE, false},
    {"castling with g1 taken", "4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", MOVE_CASTLE, false},
    {"castling through an attacked f1", "4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", MOVE_CASTLE, false},
    {"castling onto an attacked g1", "4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", MOVE_CASTLE, false},
    {"castling out of check", "4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", MOVE_CASTLE, false},
    {"queen side out of a diagonal check", "4k3/8/8/8/b7/8/8/R3K3 w Q - 0 1", "e1c1", MOVE_CASTLE, false},
    {"queen side with b1 attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", MOVE_CASTLE, true},
    {"queen side with d1 attacked", "3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", MOVE_CASTLE, false},
    {"queen side with b1 taken", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", MOVE_CASTLE, false},
    {"king into an attacked square", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", 0, false},
    {"king to a free square", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1f1", 0, true},
    {"a rook on the king's square is judged by its lines", "k7/8/8/8/8/8/3r4/4R1K1 w - - 0 1", "e1e2", 0, true},
};

class MoveValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(MoveValid, WhiteAndMirroredBlack) {
  const ValidCase &c = GetParam();
  set_fen(c.fen);
  Move m = parse(c.move);
  m = make_move_word(move_from(m), move_to(m), c.kind);
  EXPECT_EQ(move_valid_white(w, m), c.valid) << c.name;
  EXPECT_EQ(move_valid_white(w, m | 0xffff8000u), c.valid) << c.name << " (key bits set)";
  set_fen(mirror_fen(c.fen));
  EXPECT_EQ(move_valid_black(w, mirror_move(m)), c.valid) << c.name << " (mirrored)";
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveValid, ::testing::ValuesIn(VALID_CASES));

// Chess960 castling words: king square -> g1/c1, whatever the rook's file.
const ValidCase CHESS960_VALID_CASES[] = {
    {"king and rook swap squares", "1r3kr1/pppppppp/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1g1", MOVE_CASTLE, true},
    {"long castling with the rook on b1 and the king on f1", "1r3kr1/pppppppp/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1c1",
     MOVE_CASTLE, true},
    {"a word from another king square", "1r3kr1/pppppppp/8/8/8/8/8/1R3KR1 w GB - 0 1", "e1g1", MOVE_CASTLE, false},
    {"the king stays on g1", "4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1g1", MOVE_CASTLE, true},
    {"only the rook crosses an attacked f1", "4kr2/8/8/8/8/8/8/R5KR w HA - 0 1", "g1g1", MOVE_CASTLE, true},
    {"the rook's path is blocked", "4k3/8/8/8/8/8/8/RN4KR w HA - 0 1", "g1c1", MOVE_CASTLE, false},
    {"rooks on both of the king's destinations", "4k3/8/8/8/8/8/8/2R1K1R1 w GC - 0 1", "e1c1", MOVE_CASTLE, true},
    {"rook on g1 from e1", "4k3/8/8/8/8/8/8/2R1K1R1 w GC - 0 1", "e1g1", MOVE_CASTLE, true},
    {"the king steps right to c1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1c1", MOVE_CASTLE, true},
    {"the rook's destination taken", "4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", "b1c1", MOVE_CASTLE, false},
    {"the king crosses an attacked e1", "k3r3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1c1", MOVE_CASTLE, false},
    {"a queen behind the b1 rook", "4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", "d1c1", MOVE_CASTLE, false},
    {"a knight behind the b1 rook", "4k3/8/8/8/8/8/8/nR1K4 w B - 0 1", "d1c1", MOVE_CASTLE, true},
    {"the king stays on g1 but is in check", "4k1r1/8/8/8/8/8/8/R5KR w HA - 0 1", "g1g1", MOVE_CASTLE, false},
};

class Chess960MoveValid : public ::testing::TestWithParam<ValidCase> {
protected:
  void SetUp() override { chess960 = true; }
  void TearDown() override { chess960 = false; }
};

TEST_P(Chess960MoveValid, WhiteAndMirroredBlack) {
  const ValidCase &c = GetParam();
  set_fen(c.fen);
  const Move m = make_move_word(move_from(parse(c.move)), move_to(parse(c.move)), c.kind);
  EXPECT_EQ(move_valid_white(w, m), c.valid) << c.name;
  set_fen(mirror_fen(c.fen));
  EXPECT_EQ(move_valid_black(w, mirror_move(m)), c.valid) << c.name << " (mirrored)";
}

INSTANTIATE_TEST_SUITE_P(Cases, Chess960MoveValid, ::testing::ValuesIn(CHESS960_VALID_CASES));

// Against the generators: on varied positions every pseudo-legal move is
// valid, and moves of other positions are valid exactly when generated here.
TEST(MoveValidCrossCheck, AgreesWithTheGenerators) {
  std::mt19937 rng(7);
  std::vector<Move> elsewhere;
  for (int game = 0; game < 30; ++game) {
    set_fen(game % 2 ? "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
                     : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    fixture::random_walk(rng, 1 + static_cast<int>(rng() % 40));
    const bool white = w.side_to_move == WHITE;
    if (white ? fixture::in_check<WHITE>() : fixture::in_check<BLACK>()) continue;
    const std::vector<Move> here = white ? fixture::pseudo_legal<WHITE>() : fixture::pseudo_legal<BLACK>();
    const std::set<Move> generated(here.begin(), here.end());
    for (Move m : here) EXPECT_TRUE(white ? move_valid_white(w, m) : move_valid_black(w, m)) << move_text(m);
    for (Move m : elsewhere) {
      EXPECT_EQ(white ? move_valid_white(w, m) : move_valid_black(w, m), generated.count(m) == 1) << move_text(m);
    }
    elsewhere.insert(elsewhere.end(), here.begin(), here.end());
  }
}

// ---- History and killers --------------------------------------------------------

TEST(History, BonusMalusAndKillers) {
  set_fen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
  history_clear(w);
  const Move nf3 = make_move_word(G1, F3), ne2 = make_move_word(G1, E2), nh3 = make_move_word(G1, H3);
  history_bonus(w, nf3, 8);
  EXPECT_EQ(w.history_table[W_KNIGHT][F3], 4024);
  history_malus(w, ne2, 8);
  EXPECT_EQ(w.history_table[W_KNIGHT][E2], 1984);
  EXPECT_EQ(w.history_table[W_KNIGHT][H3], HISTORY_START);
  // The bonus approaches 0xff00 and never passes it; the malus nears 0.
  for (int i = 0; i < 200; ++i) history_bonus(w, nh3, 40);
  EXPECT_LE(w.history_table[W_KNIGHT][H3], 0xff00);
  EXPECT_GT(w.history_table[W_KNIGHT][H3], 0xf000);
  for (int i = 0; i < 200; ++i) history_malus(w, ne2, 40);
  EXPECT_LT(w.history_table[W_KNIGHT][E2], 64);

  w.cur_ply->killer1 = w.cur_ply->killer2 = 0;
  history_bonus(w, nf3, 2);
  history_bonus(w, ne2, 2);
  EXPECT_EQ(w.cur_ply->killer1, ne2);
  EXPECT_EQ(w.cur_ply->killer2, nf3);
  history_bonus(w, ne2, 2); // the same killer again: nothing moves
  EXPECT_EQ(w.cur_ply->killer1, ne2);
  EXPECT_EQ(w.cur_ply->killer2, nf3);

  history_clear(w);
  EXPECT_EQ(w.history_table[W_KNIGHT][F3], HISTORY_START);
  EXPECT_EQ(w.history_table[B_QUEEN][A1], HISTORY_START);
}

// ---- next_move --------------------------------------------------------------------

template <Colour Us> std::vector<uint32_t> drain(MovePicker &p) {
  std::vector<uint32_t> out;
  while (const uint32_t word = next_move<Us>(w, p)) {
    out.push_back(word);
    if (out.size() > 600) break;
  }
  // An exhausted picker keeps answering 0.
  EXPECT_EQ(next_move<Us>(w, p), 0u);
  EXPECT_EQ(next_move<Us>(w, p), 0u);
  return out;
}

template <Colour Us> std::vector<uint32_t> full_order(Move hash, uint16_t k1, uint16_t k2) {
  w.cur_ply->killer1 = k1;
  w.cur_ply->killer2 = k2;
  MovePicker p;
  picker_init(p, PICK_FULL, hash, w.piece_bb[side_set<opponent<Us>>]);
  return drain<Us>(p);
}

// Runs the full order and checks it against the generators and the stage
// rules; returns the moves in the order handed out.
template <Colour Us> std::vector<Move> check_full_order(Move hash, uint16_t k1, uint16_t k2, const std::string &where) {
  const std::vector<Move> expected = fixture::pseudo_legal<Us>();
  const std::vector<uint32_t> words = full_order<Us>(hash, k1, k2);
  std::vector<Move> got;
  for (uint32_t word : words) got.push_back(word & MOVE_BITS);

  std::map<Move, int> seen;
  for (Move m : got) ++seen[m];
  for (Move m : expected) EXPECT_EQ(seen[m], 1) << where << ": " << move_text(m) << " handed out " << seen[m] << "x";
  EXPECT_EQ(got.size(), expected.size()) << where;

  // Stage positions: the hash move first, killers right after the captures
  // that are not losing, losing captures after every quiet move.
  const std::set<Move> all(expected.begin(), expected.end());
  size_t i = 0;
  if (hash && all.count(hash)) {
    EXPECT_EQ(got[0], hash) << where;
    i = 1;
  }
  uint32_t list[MOVE_LIST_CAPACITY];
  std::set<Move> captures;
  for (uint32_t *p = list, *end = gen_captures<Us>(w, list, w.piece_bb[side_set<opponent<Us>>]); p != end; ++p)
    captures.insert(*p & MOVE_BITS);
  // Good captures: descending words.
  uint32_t last = 0xffffffffu;
  for (; i < words.size() && captures.count(got[i]); ++i) {
    const uint32_t word = words[i];
    EXPECT_TRUE((word & 0x300000) || exchange_safe<Us>(w, got[i])) << where << ": losing capture too early";
    EXPECT_LE(word, last) << where;
    last = word;
  }
  // A killer is played when it is a quiet move here, not the hash move and
  // not the other killer.
  auto killer_due = [&](uint16_t k, uint16_t other) {
    return k != 0 && k != hash && k != other && all.count(k) && w.board[move_to(k)] == EMPTY;
  };
  for (const auto &[k, other] : {std::pair<uint16_t, uint16_t>{k1, 0}, {k2, k1}}) {
    if (!killer_due(k, other)) continue;
    if (i >= got.size()) {
      ADD_FAILURE() << where << ": killer " << move_text(k) << " missing";
      return got;
    }
    EXPECT_EQ(got[i], k) << where << ": killer " << move_text(k) << " not after the good captures";
    ++i;
  }
  // Then the quiet moves, then the losing captures, nothing else.
  bool losing = false;
  for (; i < got.size(); ++i) {
    if (captures.count(got[i])) {
      losing = true;
      EXPECT_FALSE((words[i] & 0x300000) || exchange_safe<Us>(w, got[i])) << where << ": " << move_text(got[i]);
    } else {
      EXPECT_FALSE(losing) << where << ": quiet move " << move_text(got[i]) << " after a losing capture";
    }
  }
  return got;
}

TEST(PickerFullOrder, EveryMoveOnceInStageOrder) {
  std::mt19937 rng(99);
  std::vector<Move> foreign;
  int nodes = 0;
  const char *seeds[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  for (int game = 0; game < 40; ++game) {
    const std::string seed = seeds[game % 4];
    set_fen(game % 8 < 4 ? seed : mirror_fen(seed));
    fixture::random_walk(rng, static_cast<int>(rng() % 30));
    const bool white = w.side_to_move == WHITE;
    if (white ? fixture::in_check<WHITE>() : fixture::in_check<BLACK>()) continue;
    const std::vector<Move> moves = white ? fixture::pseudo_legal<WHITE>() : fixture::pseudo_legal<BLACK>();
    auto pick = [&](const std::vector<Move> &from) -> Move { return from.empty() ? 0 : from[rng() % from.size()]; };
    for (int trial = 0; trial < 4; ++trial) {
      // Hash moves and killers from this position (captures included) and
      // from other positions, and killers equal to the hash move.
      const Move hash = trial == 0 ? 0 : trial == 3 ? pick(foreign) : pick(moves);
      Move k1 = trial == 2 ? hash : rng() % 2 ? pick(moves) : pick(foreign);
      Move k2 = rng() % 2 ? pick(moves) : pick(foreign);
      // Killers are quiet moves where they were stored: never en passant or
      // promotions.
      auto storable = [](Move m) { return move_kind(m) == MOVE_ORDINARY || move_kind(m) == MOVE_CASTLE; };
      if (!storable(k1)) k1 = 0;
      if (!storable(k2)) k2 = 0;
      const std::string where = "game " + std::to_string(game) + " trial " + std::to_string(trial);
      if (white) check_full_order<WHITE>(hash, static_cast<uint16_t>(k1), static_cast<uint16_t>(k2), where);
      else check_full_order<BLACK>(hash, static_cast<uint16_t>(k1), static_cast<uint16_t>(k2), where);
      ++nodes;
    }
    foreign.insert(foreign.end(), moves.begin(), moves.end());
  }
  EXPECT_GT(nodes, 100);
}

TEST(PickerFullOrder, DocumentedExamples) {
  // Both captures of d5 lose to the e6 pawn; the killers are quiet here.
  const char *fen = "4k3/8/2n1p3/3p4/8/2N5/P7/3QK3 w - - 0 1";
  set_fen(fen);
  const Move qxd5 = parse("d1d5"), nxd5 = parse("c3d5"), nb5 = parse("c3b5"), a4 = parse("a2a4");
  ASSERT_FALSE(exchange_safe_white(w, qxd5));
  ASSERT_FALSE(exchange_safe_white(w, nxd5));
  // Hash move that is a capture: first, and only once.
  std::vector<Move> got = check_full_order<WHITE>(nxd5, static_cast<uint16_t>(nb5), static_cast<uint16_t>(a4), fen);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], nxd5);
  EXPECT_EQ(got[1], nb5); // no good capture: the killers follow the hash move
  EXPECT_EQ(got[2], a4);
  EXPECT_EQ(got.back(), qxd5); // the losing capture comes last
  // A killer that captures here is not played as a killer: it comes with the
  // captures, losing ones last in the order found.
  got = check_full_order<WHITE>(0, static_cast<uint16_t>(qxd5), static_cast<uint16_t>(nb5), fen);
  EXPECT_EQ(got[0], nb5);
  EXPECT_EQ(got[got.size() - 2], nxd5);
  EXPECT_EQ(got.back(), qxd5);
  // History orders the quiet moves.
  history_clear(w);
  const Move kf2 = parse("e1f2");
  w.history_table[W_KING][F2] = 0x9000;
  got = check_full_order<WHITE>(0, 0, 0, fen);
  EXPECT_EQ(got[0], kf2);
  history_clear(w);
}

TEST(PickerOtherOrders, ReducedShallowAndGivenList) {
  // White rook and knight can take; a queen check is available.
  const char *fen = "3rk3/8/2p5/8/1n6/8/1Q6/R3K2N w - - 0 1";
  set_fen(fen);
  uint32_t list[MOVE_LIST_CAPACITY];
  auto sorted_captures = [&](Bitboard targets, Move skip) {
    std::vector<uint32_t> out;
    for (uint32_t *p = list, *end = gen_captures<WHITE>(w, list, targets); p != end; ++p)
      if ((*p & MOVE_BITS) != skip) out.push_back(*p);
    std::stable_sort(out.begin(), out.end(), std::greater<uint32_t>());
    return out;
  };
  auto checks = [&](Bitboard exclude) {
    std::vector<uint32_t> out;
    for (uint32_t *p = list, *end = gen_checks<WHITE>(w, list, exclude); p != end; ++p) out.push_back(*p);
    return out;
  };

  // Reduced order: hash move, captures of target_mask only (losing ones
  // included, unsorted by exchange), then checks that avoid target_mask.
  const Bitboard rooks_only = w.piece_bb[B_ROOK];
  const Move hash = parse("b2b4");
  MovePicker p;
  picker_init(p, PICK_REDUCED, hash, rooks_only);
  std::vector<uint32_t> expected = {hash};
  for (uint32_t word : sorted_captures(rooks_only, hash)) expected.push_back(word);
  for (uint32_t word : checks(rooks_only)) expected.push_back(word);
  ASSERT_GT(expected.size(), 2u);
  EXPECT_EQ(drain<WHITE>(p), expected);

  // Shallow order: all captures, checks onto empty squares, then the quiet
  // moves whose gain reaches the margin.
  gain_table_clear(w);
  gain_entry(w, W_KNIGHT, parse("h1g3")) = 40;
  gain_entry(w, W_ROOK, parse("a1a7")) = 39;
  const Bitboard enemies = w.piece_bb[BLACK_PIECES];
  picker_init(p, PICK_SHALLOW, 0, 0, 40);
  expected.clear();
  for (uint32_t word : sorted_captures(enemies, 0)) expected.push_back(word);
  for (uint32_t word : checks(enemies)) expected.push_back(word);
  expected.push_back(parse("h1g3") | (40u << 16));
  EXPECT_EQ(drain<WHITE>(p), expected);
  gain_table_clear(w);

  // Given list: handed out as it stands.
  picker_init(p, PICK_LIST, 0);
  p.moves[0] = 0xfff00000u | parse("e1f1");
  p.moves[1] = parse("e1d2");
  p.moves[2] = 0;
  EXPECT_EQ(drain<WHITE>(p), (std::vector<uint32_t>{p.moves[0], p.moves[1]}));
}

} // namespace
