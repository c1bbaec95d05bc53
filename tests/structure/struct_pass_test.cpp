#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/structure.h"
#include "support/testutil.h"

namespace {

// Decimal fractions read from a deck carry the parser's single-precision scaling.
constexpr double kDeck = 1e-6;

class StructPass : public ::testing::Test {
 protected:
  StructPass() {
    reset();
    s.io.set_console(con);
  }

  // Writes the deck lines to a file and runs the pass over it; returns the counter.
  int build(const std::vector<std::string>& lines, int line = 1, int rdnpt = 1) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    testutil::write_file("deck.t98", text);
    structure::STRUCT(s, line, rdnpt, "deck.t98");
    return line;
  }

  void structure_item(const std::string& name, double value) {
    int line = 1;
    ASSERT_TRUE(structure::apply_struct_item(s, name, value, "", line)) << name;
  }

  // The code-0 index at composition x, y = 0 and the current wavelength.
  double algaas(double x) {
    double n = 0;
    structure::NEFFSUB(s.io, 0, x, 0.0, s.laycom.WVL, n);
    return n;
  }

  // A fresh case: defaults, and the layer arrays cleared as a deck read clears them.
  void reset() {
    state::INITIALV(s);
    s.qeffir.NREAL.fill(0);
    s.qeffir.NLOSS.fill(0);
    s.laycom.TL.fill(0);
  }

  // Index and thickness of layers first, first + 1, ... against the lists.
  void expect_layers(int first, const std::vector<double>& want_n,
                     const std::vector<double>& want_tl) {
    for (std::size_t i = 0; i < want_n.size(); ++i) {
      const int l = first + static_cast<int>(i);
      EXPECT_NEAR(n(l), want_n[i], kDeck) << "layer " << l;
      EXPECT_NEAR(tl(l), want_tl[i], kDeck) << "layer " << l;
    }
  }

  double n(int l) { return s.qeffir.NREAL(l); }
  double tl(int l) { return s.laycom.TL(l); }

  testutil::TempDir dir;
  state::ScriptConsole con;
  state::State s;
};

// The example deck: cladding, cladding, guide, two wells with a barrier, guide, cladding.
TEST_F(StructPass, ExampleDeckBuildsEightLayersWithTwoWells) {
  for (auto [k, v] : std::vector<std::pair<std::string, double>>{{"WVL", 0.83},
                                                                 {"MATSYS1", 0},
                                                                 {"XPERC1", 0.4},
                                                                 {"YPERC1", 0},
                                                                 {"XPERC2", 0.2},
                                                                 {"QW", 0.008},
                                                                 {"NQW", 3.6},
                                                                 {"BW", 0.01},
                                                                 {"NBAR", 3.45}})
    structure_item(k, v);
  const int last = build({
      "CASE KASE=1 MN=2",
      "STRUCT WVL=0.83",
      "LAYER MATSYS=0 XPERC=^1 YPERC=0 TL=0",
      "LAYER XPERC=^1 TL=1.5",
      "LAYER XPERC=^2 TL=0.1",
      "LAYER NUMQW=2",
      "LAYER XPERC=^2 TL=0.1",
      "LAYER XPERC=^1 TL=0",
      "END",
  });
  EXPECT_EQ(last, 8);
  const double clad = algaas(0.4), guide = algaas(0.2);
  expect_layers(1, {clad, clad, guide, 3.6, 3.45, 3.6, guide, clad},
                {0, 1.5, 0.1, 0.008, 0.01, 0.008, 0.1, 0});
  EXPECT_EQ(s.grin.NUMQW, 2);
  EXPECT_EQ(s.grin.LBQW, 3);
  EXPECT_EQ(n(9), 0.0);
  EXPECT_EQ(s.err.NERR, 0);
}

TEST_F(StructPass, WellBlockLeavesItsBarrierInTheNextLayer) {
  s.grin.NQW = 3.6;
  s.grin.QW = 0.008;
  s.grin.NBAR = 3.45;
  s.grin.BW = 0.01;
  const int last = build(
      {"LAYER NREAL=3.2", "LAYER NREAL=3.3", "LAYER NREAL=3.4", "LAYER NUMQW=3", "LAYER NLOSS=5"});
  EXPECT_EQ(last, 9);
  for (int l : {4, 6, 8}) EXPECT_EQ(n(l), 3.6) << l;
  for (int l : {5, 7, 9}) EXPECT_EQ(n(l), 3.45) << l;
  EXPECT_EQ(tl(9), 0.01);
  EXPECT_EQ(s.qeffir.NLOSS(9), 5.0);
  EXPECT_EQ(s.grin.NUMQW, 3);
  EXPECT_EQ(s.grin.LBQW, 3);
}

TEST_F(StructPass, GradedLayerFromLayerFiveToNine) {
  const std::vector<std::string> deck = {
      "LAYER NREAL=3.2",         "LAYER NREAL=3.2 TL=1",   "LAYER NREAL=3.25 TL=0.1",
      "LAYER NREAL=3.25 TL=0.1", "LAYER NREAL=3.3 TL=0.3", "LAYER TL=0.2 NSLC=4",
      "LAYER NREAL=3.5",         "LAYER NREAL=3.2 TL=0",
  };
  EXPECT_EQ(build(deck), 10);
  expect_layers(5, {3.3, 3.35, 3.4, 3.45, 3.5}, {0.025, 0.05, 0.05, 0.05, 0.025});
  EXPECT_NEAR(n(10), 3.2, kDeck);
  EXPECT_EQ(s.grin.LGRAD, 5);

  // The sweep driver's passes leave the graded-layer marker alone.
  s.grin.LGRAD = 0;
  EXPECT_EQ(build(deck, 1, 0), 10);
  EXPECT_EQ(s.grin.LGRAD, 0);
}

TEST_F(StructPass, GradedLayerEdgeCases) {
  s.grin.GRW(1) = 0.4;
  // Items apply left to right: the grade takes GRW(1), the later TL the end layer.
  EXPECT_EQ(build({"LAYER NREAL=3", "LAYER NREAL=3.4", "LAYER NSLC=4 TL=0.2", "LAYER NREAL=3.8"}),
            6);
  EXPECT_NEAR(tl(3), 0.1, kDeck);
  EXPECT_NEAR(n(4), 3.6, kDeck);
  EXPECT_NEAR(tl(6), 0.2, kDeck);

  // One slice: only the two half-slice end layers.
  reset();
  EXPECT_EQ(
      build({"LAYER NREAL=3", "LAYER NREAL=3.4", "LAYER GRW=0.3 NSLC=1", "LAYER NREAL=3.6 TL=7"}),
      3);
  EXPECT_NEAR(tl(2), 0.15, kDeck);
  EXPECT_NEAR(tl(3), 0.15, kDeck);
  EXPECT_NEAR(n(3), 3.6, kDeck);

  // An end card with x and y but no system computes nothing: the slices run towards
  // the index the end layer already had.
  reset();
  EXPECT_EQ(build({"LAYER NREAL=3", "LAYER NREAL=3.4", "LAYER NREAL=3.8 NSLC=2",
                   "LAYER XPERC=0.3 YPERC=0"}),
            4);
  EXPECT_EQ(n(4), 0.0);
  EXPECT_NEAR(n(3), 1.7, kDeck);

  // The end card with a whole composition sets the index and half a slice.
  reset();
  s.grin.GRW(1) = 0.2;
  EXPECT_EQ(
      build({"LAYER NREAL=3", "LAYER NREAL=3.4", "LAYER NSLC=2", "LAYER MATSYS=0 XPERC=0.3 TL=5"}),
      4);
  EXPECT_NEAR(n(4), algaas(0.3), kDeck);
  EXPECT_NEAR(tl(4), 0.05, kDeck);

  // An NSLC card on the last line: nothing sliced.
  reset();
  EXPECT_EQ(build({"LAYER NREAL=3", "LAYER NREAL=3.4 TL=0.5", "LAYER NREAL=3.6 NSLC=4"}), 3);
  EXPECT_NEAR(tl(2), 0.5, kDeck);
  EXPECT_NEAR(n(3), 3.6, kDeck);
}

TEST_F(StructPass, SymmetricAndAsymmetricGradedBlocks) {
  for (auto [k, v] : std::vector<std::pair<std::string, double>>{{"MATSYS1", 0},
                                                                 {"XPERC1", 0.6},
                                                                 {"YPERC1", 0},
                                                                 {"MATSYS2", 0},
                                                                 {"XPERC2", 0.2},
                                                                 {"YPERC2", 0},
                                                                 {"NSLC1", 2},
                                                                 {"NSLC2", 2},
                                                                 {"NUMQW", 2},
                                                                 {"GRW1", 0.2},
                                                                 {"GRW2", 0.4},
                                                                 {"QW", 0.008},
                                                                 {"NQW", 3.6},
                                                                 {"BW", 0.01},
                                                                 {"NBAR", 3.45}})
    structure_item(k, v);
  const double nc = algaas(0.6), ng = algaas(0.2);
  const double mid = (nc + ng) / 2;
  // SYM over the card's own width on both sides; later items go to the top cladding.
  EXPECT_EQ(build({"LAYER GRW=0.3 SYM=1 NLOSS=7"}), 11);
  expect_layers(1, {nc, nc, mid, ng, 3.6, 3.45, 3.6, ng, mid, nc, nc},
                {1.0, 0.075, 0.15, 0.075, 0.008, 0.01, 0.008, 0.075, 0.15, 0.075, 0});
  EXPECT_EQ(s.qeffir.NLOSS(11), 7.0);
  for (int l = 1; l <= 11; ++l) EXPECT_EQ(s.grin.well(l), l == 5 || l == 7 ? 1 : 0) << l;
  EXPECT_EQ(s.grin.SYMFLAG, 1);
  EXPECT_EQ(s.grin.LGRAD, 2);

  // ASYM: GRW(1) below the wells, GRW(2) above; a card after the block is the next layer.
  EXPECT_EQ(build({"LAYER GRW=0.3 ASYM=1", "LAYER NREAL=1"}), 12);
  EXPECT_NEAR(tl(3), 0.1, kDeck);
  EXPECT_NEAR(tl(9), 0.2, kDeck);
  EXPECT_EQ(n(12), 1.0);
}

TEST_F(StructPass, NumberedCardsRewriteEarlierLayers) {
  const int last = build({"LAYER NREAL=1", "LAYER NREAL=2", "LAYER NREAL=3", "LAYER NREAL=4",
                          "LAYER NREAL=5", "LAYER NREAL=6", "LAYER3 NREAL=33", "LAYER NREAL=7"});
  EXPECT_EQ(last, 7);
  EXPECT_EQ(n(3), 33.0);
  EXPECT_EQ(n(4), 4.0);
  EXPECT_EQ(n(7), 7.0);

  // A number on the first card sets the start; going forward skips layers.
  reset();
  EXPECT_EQ(build({"LAYER2 NREAL=2", "LAYER NREAL=3", "LAYER12 NREAL=12", "LAYER NREAL=13"}), 13);
  EXPECT_EQ(n(1), 0.0);
  EXPECT_EQ(n(3), 3.0);
  EXPECT_EQ(n(13), 13.0);
}

TEST_F(StructPass, ReferencesFollowTheStructCardPlainNumbersDoNot) {
  structure_item("XPERC1", 0.4);
  const std::vector<std::string> deck = {"LAYER MATSYS=0 YPERC=0 XPERC=^1 TL=0",
                                         "LAYER XPERC=0.3 TL=0"};
  EXPECT_EQ(build(deck), 2);
  EXPECT_EQ(n(1), algaas(0.4));
  s.grin.XPERC(1) = 0.5;  // as a structure sweep of XPERC1 does
  EXPECT_EQ(build(deck, 1, 0), 2);
  EXPECT_EQ(n(1), algaas(0.5));
  EXPECT_NEAR(n(2), algaas(0.3), kDeck);
}

TEST_F(StructPass, ReferencesPickTheirMaterialSet) {
  s.grin.GRW(2) = 0.4;
  s.grin.NSLC2 = 2;
  s.grin.XPERC(3) = 0.25;
  s.grin.MATSYS(2) = 2;
  s.grin.XPERC(2) = 0.3;
  s.grin.YPERC(2) = 0;
  s.grin.XPERC(1) = 0.1;
  EXPECT_EQ(build({"LAYER NREAL=3", "LAYER NREAL=3.2", "LAYER TL=^2 NSLC=^2", "LAYER NREAL=3.6",
                   "LAYER BALPERC=^3", "LAYER MATSYS=^2 XPERC=^2 YPERC=^2", "LAYER XPERC=^1.5"}),
            7);
  EXPECT_EQ(tl(2), 0.1);  // TL=^2 is GRW(2), the width of the grade on the same card
  EXPECT_EQ(tl(3), 0.2);
  EXPECT_EQ(tl(4), 0.1);
  EXPECT_EQ(n(5), algaas(0.25));
  double code2 = 0;
  structure::NEFFSUB(s.io, 2, 0.3, 0, s.laycom.WVL, code2);
  EXPECT_EQ(n(6), code2);
  structure::NEFFSUB(s.io, 2, 0.1, 0, s.laycom.WVL, code2);
  EXPECT_EQ(n(7), code2);  // ^1.5 is no set number: set 1, with code 2 carried over
}

TEST_F(StructPass, CompositionCarriesFromCardToCard) {
  structure_item("XPERC1", 0.4);
  structure_item("XPERC2", 0.2);
  EXPECT_EQ(build({"layer xperc=^1 matsys=0 yperc=0", "! a comment", "CASE MN=1", "LAYER XPERC=^2",
                   "LAYER NREAL=3.5"}),
            3);
  EXPECT_EQ(n(1), algaas(0.4));
  EXPECT_EQ(n(2), algaas(0.2));
  EXPECT_NEAR(n(3), 3.5, kDeck);

  // Air below makes layer 2 a cover of unit thickness.
  reset();
  EXPECT_EQ(build({"LAYER AIR=1.0", "LAYER MATSYS=0 XPERC=0.3 YPERC=0"}), 2);
  EXPECT_EQ(tl(2), 1.0);
  EXPECT_NEAR(n(2), algaas(0.3), kDeck);
  reset();
  build({"LAYER AIR=1.2", "LAYER MATSYS=0 XPERC=0.3 YPERC=0"});
  EXPECT_EQ(tl(2), 0.0);

  // Without a system nothing is computed; BALPERC computes the code-0 index at once.
  reset();
  EXPECT_EQ(build({"LAYER XPERC=0.3 YPERC=0 NREAL=3.1", "LAYER BALPERC=0.3"}), 2);
  EXPECT_NEAR(n(1), 3.1, kDeck);
  EXPECT_NEAR(n(2), algaas(0.3), kDeck);
}

TEST_F(StructPass, WellMarkerIsTheLayerBelowTheFirstWell) {
  build({"LAYER NREAL=3", "LAYER QW=0.01", "LAYER NREAL=3", "LAYER QWALPERC=0.1", "LAYER QW=0.01"});
  EXPECT_EQ(s.grin.LBQW, 3);  // a well in layer 2 leaves the marker at 1
  build({"LAYER NREAL=3", "LAYER NREAL=3", "LAYER NUMQW=1", "LAYER QW=0.01"});
  EXPECT_EQ(s.grin.LBQW, 2);
}

TEST_F(StructPass, EveryWellLayerIsMarked) {
  const struct {
    std::vector<std::string> cards;
    std::vector<int> wells;
  } cases[] = {
      {{"LAYER NREAL=3", "LAYER QW=0.01", "LAYER NREAL=3", "LAYER QWALPERC=0.1", "LAYER QW=0.01"},
       {2, 4, 5}},
      // The block's last barrier, copied into the next layer, is redefined by the next card.
      {{"LAYER NREAL=3", "LAYER NUMQW=3", "LAYER NREAL=3"}, {2, 4, 6}},
      {{"LAYER NREAL=3", "LAYER QW=0.01", "LAYER NREAL=3", "LAYER2 NREAL=3.1"}, {}},
  };
  for (const auto& c : cases) {
    build({"LAYER NREAL=3", "LAYER QW=0.01", "LAYER QW=0.01", "LAYER QW=0.01", "LAYER QW=0.01",
           "LAYER QW=0.01", "LAYER QW=0.01"});
    build(c.cards);  // a new pass forgets the wells of the one before
    std::vector<int> got;
    for (int l = 1; l <= 40; ++l)
      if (s.grin.well(l) != 0) got.push_back(l);
    EXPECT_EQ(got, c.wells) << c.cards.back();
  }
}

TEST_F(StructPass, NoLayerCardKeepsTheLayerCount) {
  s.laycom.LN = 5;
  EXPECT_EQ(build({"STRUCT LN=5", "CASE MN=1", "END"}), 5);
  EXPECT_EQ(n(1), 0.0);
}

TEST_F(StructPass, AutomaticWellWidthInterpolatesTheTable) {
  s.qwidthm.QWWVL(1) = 0.8;
  s.qwidthm.QWIDTH(1) = 0.004;
  s.qwidthm.QWWVL(2) = 1.0;
  s.qwidthm.QWIDTH(2) = 0.008;
  s.laycom.WVL = 0.9;
  s.gamsel.AUTOQW = 1;
  build({"LAYER NREAL=3", "LAYER NUMQW=1"});
  EXPECT_NEAR(s.grin.QW, 0.006, 1e-15);
  EXPECT_NEAR(tl(2), 0.006, 1e-15);

  // Beyond the table, and with a zeroed table, the width is left alone.
  s.grin.QW = 0.5;
  s.laycom.WVL = 1.2;
  structure::QWCALC(s);
  EXPECT_EQ(s.grin.QW, 0.5);
  state::State fresh;
  state::INITIALV(fresh);
  const double qw = fresh.grin.QW;
  structure::QWCALC(fresh);
  EXPECT_EQ(fresh.grin.QW, qw);
}

// Bad cards end the pass with an error and never write outside the layer arrays.
TEST_F(StructPass, RejectsBadCards) {
  const struct {
    std::vector<std::string> deck;
    const char* message;
  } cases[] = {
      {{"LAYER NREAL=3", "LAYER FOO=1"}, "INPUT ERROR:  LAYER FOO"},
      {{"LAYER NREALNREALX=1"}, "INPUT ERROR:  LAYER NREALNREALX"},
      {{"LAYER TL='X'"}, "INPUT ERROR:  LAYER TL"},
      {{"LAYER0 NREAL=3"}, "INPUT ERROR:  LAYER NUMBER 0 BELOW 1"},
      {{"LAYER NREAL=3", "LAYER NUMQW=0"}, "INPUT ERROR:  LAYER NUMQW=0 BELOW 1"},
      {{"LAYER NREAL=3", "LAYER NUMQW=-2"}, "INPUT ERROR:  LAYER NUMQW=-2 BELOW 1"},
      {{"LAYER NREAL=3", "LAYER NSLC=0", "LAYER NREAL=3"}, "INPUT ERROR:  LAYER NSLC=0 BELOW 1"},
      {{"LAYER NSLC=2", "LAYER NREAL=3"}, "INPUT ERROR:  LAYER NSLC NEEDS A START LAYER BELOW IT"},
      {{"LAYER NREAL=3", "LAYER NSLC=2", "LAYER BOGUS=3"}, "INPUT ERROR:  LAYER BOGUS"},
      // Blocks of more layers than memory holds.
      {{"LAYER NUMQW=1E9"}, "INPUT ERROR:  LAYER NUMBER 2000000000: OUT OF MEMORY"},
      {{"LAYER NREAL=3", "LAYER NSLC=900000000"},
       "INPUT ERROR:  LAYER NUMBER 900000001: OUT OF MEMORY"},
      {{"LAYER99999999999 NREAL=3"}, "INPUT ERROR:  LAYER NUMBER 1000000000: OUT OF MEMORY"},
      // A keyword without a value would silently build nothing.
      {{"LAYER NREAL=3", "LAYER SYM=", "LAYER NREAL=3"}, "INPUT ERROR:  LAYER SYM"},
      {{"LAYER NREAL=3", "LAYER NUMQW=2 BARRIER="}, "INPUT ERROR:  LAYER BARRIER"},
      {{"LAYER NREAL=3" + std::string(55, ' ') + "SYM="}, "INPUT ERROR:  LAYER SYM"},
  };
  for (const auto& c : cases) {
    reset();
    s.grin.NSLC1 = s.grin.NSLC2 = 10;
    const int last = build(c.deck);
    EXPECT_EQ(s.err.NERR, -2) << c.message;
    EXPECT_EQ(s.err.ERRMES, c.message);
    EXPECT_GE(last, 1) << c.message;
    EXPECT_LE(last, state::layer_capacity(s)) << c.message;
    EXPECT_EQ(s.qeffir.LMAX, state::layer_capacity(s)) << c.message;
  }

  // SYM with no wells or no slices in the STRUCT card's values.
  for (auto [numqw, nslc, message] : {std::tuple{0, 2, "INPUT ERROR:  LAYER NUMQW=0 BELOW 1"},
                                      std::tuple{1, 0, "INPUT ERROR:  LAYER NSLC=0 BELOW 1"}}) {
    reset();
    s.grin.NUMQW = numqw;
    s.grin.NSLC1 = nslc;
    build({"LAYER SYM=1"});
    EXPECT_EQ(s.err.ERRMES, message);
  }

  // A start layer below 1 from the STRUCT card's LSTART.
  reset();
  build({"LAYER NREAL=3"}, 0);
  EXPECT_EQ(s.err.ERRMES, "INPUT ERROR:  LAYER NUMBER 0 BELOW 1");
}

// Cards, blocks and card numbers go on past layer 40 (and past 99): the layer arrays grow,
// and the layers beyond the old bound are built like any other.
TEST_F(StructPass, StacksGrowPastFortyLayers) {
  std::vector<std::string> cards(150, "LAYER NREAL=3 TL=0.1");
  cards.front() = "LAYER NREAL=3.2 TL=0";
  cards.back() = "LAYER NREAL=3.3 TL=0";
  const struct {
    std::vector<std::string> deck;
    int last;
    int layer;  // a layer past 40 and its index and thickness
    double n, tl;
  } cases[] = {
      {cards, 150, 149, 3, 0.1},
      {{"LAYER39 NREAL=3.1 TL=0.2", "LAYER NUMQW=2"}, 42, 41, 3.42, 0.0015},
      {{"LAYER38 NREAL=3 TL=0", "LAYER NSLC=4", "LAYER NREAL=3.4 TL=0"}, 42, 41, 3.3, 0.025},
      {{"LAYER30 SYM=1"}, 56, 44, 3.6, 0.008},
      // A number in columns 6 to 8 and beyond is one number.
      {{"LAYER123 NREAL=3.5 TL=0.3"}, 123, 123, 3.5, 0.3},
      {{"LAYER5 NREAL=3", "LAYER120 NREAL=3.5 TL=0.3", "LAYER NREAL=3.6 TL=0"}, 121, 121, 3.6, 0},
  };
  for (const auto& c : cases) {
    reset();
    s.grin.NSLC1 = s.grin.NSLC2 = 10;
    s.grin.GRW(1) = 0.1;
    s.grin.NQW = 3.6;
    s.grin.NBAR = 3.42;
    s.grin.QW = 0.008;
    s.grin.BW = 0.0015;
    s.grin.NUMQW = 2;
    const int last = build(c.deck);
    ASSERT_EQ(s.err.NERR, 0) << c.last << ": " << s.err.ERRMES;
    EXPECT_EQ(last, c.last);
    EXPECT_GE(state::layer_capacity(s), c.last);
    EXPECT_EQ(s.qeffir.LMAX, state::layer_capacity(s));
    EXPECT_NEAR(n(c.layer), c.n, kDeck) << c.last;
    EXPECT_NEAR(tl(c.layer), c.tl, kDeck) << c.last;
  }
}

TEST_F(StructPass, OutdatedAlpercEndsTheProgram) {
  EXPECT_THROW(build({"LAYER ALPERC=0.3"}), state::ProgramEnd);
  EXPECT_EQ(con.output(),
            "  Tarnix98 Error Report: OUTDATED INPUT CARD:\n"
            "  > Possible problem: ALPERC Input Card used.\n"
            "    Use MATSYS and XPERC Cards instead.\n"
            "\n"
            " Press Enter to exit program...");
}

TEST_F(StructPass, MissingFileIsAnError) {
  int line = 1;
  structure::STRUCT(s, line, 1, "nosuch.t98");
  EXPECT_EQ(s.err.NERR, -2);
  EXPECT_EQ(s.err.ERRMES, "INPUT ERROR:  CANNOT OPEN nosuch.t98");
}

}  // namespace
