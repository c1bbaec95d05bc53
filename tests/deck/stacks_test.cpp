// Layer stacks built from whole decks through the deck reader and the structure pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deck/rdnpt.h"
#include "structure/structure.h"
#include "support/testutil.h"

namespace {

// Decimal fractions read from a deck carry the parser's single-precision scaling.
constexpr double kDeck = 1e-6;

class DeckStacks : public ::testing::Test {
 protected:
  DeckStacks() {
    state::INITIALV(s);
    s.io.set_console(con);
    s.filesm.TFILE = "deck.t98";
  }

  void read(const std::string& text) {
    testutil::write_file("deck.t98", text);
    deck::RDNPT(s, "deck.t98");
  }

  // Index of material set k of the STRUCT card as read, at the deck's wavelength.
  double set_index(int k) {
    double n = 0;
    structure::NEFFSUB(s.io, s.grin.MATSYS(k), s.grin.XPERC(k), s.grin.YPERC(k), s.laycom.WVL, n);
    return n;
  }

  // Index and thickness of layers 1, 2, ... against the lists, to the deck's precision.
  void expect_layers(const std::vector<double>& want_n, const std::vector<double>& want_tl) {
    for (int l = 1; l <= static_cast<int>(want_n.size()); ++l) {
      EXPECT_NEAR(n(l), want_n[static_cast<std::size_t>(l - 1)], kDeck) << "layer " << l;
      EXPECT_NEAR(tl(l), want_tl[static_cast<std::size_t>(l - 1)], kDeck) << "layer " << l;
    }
  }

  double n(int l) { return s.qeffir.NREAL(l); }
  double tl(int l) { return s.laycom.TL(l); }

  testutil::TempDir dir;
  state::ScriptConsole con;
  state::State s;
};

const char* const kExampleDeck =
    "CASE KASE=1 MN=2 QZMR=11.5 QZMI=0\n"
    "MODCON KPOL=1\n"
    "OUTPUT QZRO=1 WZRO=1 PHMO=1 GAMMAO=1\n"
    "GAMOUT LAYGAM=3-5\n"
    // One STRUCT line of the example would run to column 92; a card line holds 72.
    "STRUCT WVL=0.83 MATSYS1=0 XPERC1=0.4 YPERC1=0 XPERC2=0.2\n"
    "STRUCT QW=0.008 NQW=3.6 BW=0.01 NBAR=3.45\n"
    "LAYER MATSYS=0 XPERC=^1 YPERC=0 TL=0\n"
    "LAYER XPERC=^1 TL=1.5\n"
    "LAYER XPERC=^2 TL=0.1\n"
    "LAYER NUMQW=2\n"
    "LAYER XPERC=^2 TL=0.1\n"
    "LAYER XPERC=^1 TL=0\n"
    "LOOPX1 ILX='TL' LAYCH=3 XINC=0.05 FINV=0.3\n"
    "END\n";

TEST_F(DeckStacks, ExampleDeckGivesEightLayersAndTheirStartValues) {
  read(kExampleDeck);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 8);
  const double clad = set_index(1), guide = set_index(2);
  expect_layers({clad, clad, guide, 3.6, 3.45, 3.6, guide, clad},
                {0, 1.5, 0.1, 0.008, 0.01, 0.008, 0.1, 0});
  for (int l = 1; l <= 8; ++l) {
    EXPECT_EQ(s.input.INNREAL(l), n(l)) << l;
    EXPECT_EQ(s.input.INTL(l), tl(l)) << l;
  }
  EXPECT_NEAR(clad, 3.40, 0.05);  // AlGaAs with 40 % Al at 0.83 um
  EXPECT_EQ(s.grin.LBQW, 3);
  EXPECT_EQ(s.grin.NUMQW, 2);
}

TEST_F(DeckStacks, WellBlockGradedLayerAndNumberedCards) {
  read(
      "STRUCT NQW=3.6 QW=0.008 NBAR=3.45 BW=0.01\n"
      "LAYER NREAL=3.2 TL=0\n"
      "LAYER NREAL=3.2 TL=1\n"
      "LAYER NREAL=3.25 TL=0.1\n"
      "LAYER NREAL=3.25 TL=0.1\n"
      "LAYER NREAL=3.3 TL=0.3\n"
      "LAYER TL=0.2 NSLC=4\n"
      "LAYER NREAL=3.5\n"
      "LAYER NUMQW=3\n"
      "LAYER NREAL=3.5 TL=0.1\n"
      "LAYER2 NREAL=3.1 ! a numbered card rewrites layer 2\n"
      "LAYER NREAL=3.2 TL=0\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 16);
  expect_layers(
      {3.2, 3.1, 3.25, 3.25, 3.3, 3.35, 3.4, 3.45, 3.5, 3.6, 3.45, 3.6, 3.45, 3.6, 3.5, 3.2},
      {0, 1, 0.1, 0.1, 0.025, 0.05, 0.05, 0.05, 0.025, 0.008, 0.01, 0.008, 0.01, 0.008, 0.1, 0});
  EXPECT_EQ(s.grin.LGRAD, 5);
  EXPECT_EQ(s.grin.LBQW, 9);
}

TEST_F(DeckStacks, SymmetricGradedBlock) {
  read(
      "STRUCT WVL=0.83 MATSYS1=0 XPERC1=0.6 YPERC1=0 MATSYS2=0 XPERC2=0.2 YPERC2=0\n"
      "STRUCT NSLC1=4 NSLC2=4 NUMQW=1 GRW1=0.2 QW=0.008 NQW=3.6\n"
      "LAYER SYM=1\n"
      "END\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  // 2 + (4 + 1) + 1 + (4 + 1) layers.
  EXPECT_EQ(s.laycom.LN, 13);
  const double nc = set_index(1), ng = set_index(2);
  EXPECT_EQ(n(1), nc);
  EXPECT_EQ(n(2), nc);
  EXPECT_NEAR(n(4), (nc + ng) / 2, 1e-12);
  EXPECT_EQ(n(6), ng);
  EXPECT_NEAR(n(7), 3.6, kDeck);
  EXPECT_EQ(n(8), ng);
  EXPECT_EQ(n(12), nc);
  EXPECT_EQ(n(13), nc);
  EXPECT_EQ(tl(1), 1.0);
  EXPECT_NEAR(tl(2) + tl(3) + tl(4) + tl(5) + tl(6), 0.2, kDeck);
  EXPECT_NEAR(tl(7), 0.008, kDeck);
  EXPECT_EQ(tl(13), 0.0);
}

// The sweep driver's rebuild: references follow the STRUCT values, plain numbers stay.
TEST_F(DeckStacks, RebuildFollowsTheStructCard) {
  read(
      "STRUCT XPERC1=0.4\n"
      "LAYER MATSYS=0 YPERC=0 XPERC=^1 TL=0\n"
      "LAYER XPERC=0.3 TL=0\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  const double fixed = n(2);
  s.grin.XPERC(1) = 0.5;
  int line = 1;
  structure::STRUCT(s, line, 0, "deck.t98");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(n(1), set_index(1));
  EXPECT_EQ(n(2), fixed);
}

// Every rebuild of an evaluation reads the deck as it was read at its start: a deck edited or
// removed while a long sweep runs neither mixes two stacks in one run nor stops it.
TEST_F(DeckStacks, RebuildReadsTheDeckAsReadAtTheStart) {
  read(
      "LAYER NREAL=3.3 TL=0\n"
      "LAYER NREAL=1.5 TL=0\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  const double first = n(1);
  testutil::write_file("deck.t98", "LAYER NREAL=2.0 TL=0\nLAYER NREAL=1.5 TL=0\n");
  int line = 1;
  structure::STRUCT(s, line, 0, "deck.t98");
  EXPECT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(n(1), first);
  std::filesystem::remove("deck.t98");
  line = 1;
  structure::STRUCT(s, line, 0, "deck.t98");
  EXPECT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(n(1), first);
  EXPECT_EQ(line, 2);
  // The next read of the deck takes it afresh.
  testutil::write_file("deck.t98", "LAYER NREAL=2.0 TL=0\nLAYER NREAL=1.5 TL=0\n");
  deck::RDNPT(s, "deck.t98");
  EXPECT_NEAR(n(1), 2.0, kDeck);
}

TEST_F(DeckStacks, CardOrderAndStartLayer) {
  // LAYER cards see the STRUCT values wherever that card stands, and count from LSTART;
  // LAYER cards after END are applied by the structure pass all the same.
  read(
      "LAYER MATSYS=^1 XPERC=^1 YPERC=0\n"
      "STRUCT WVL=0.98 LSTART=3 XPERC1=0.1 MATSYS1=0.2\n"
      "END\n"
      "LAYER NREAL=3.3\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 4);
  EXPECT_EQ(n(1), 0.0);
  EXPECT_EQ(n(3), set_index(1));
  EXPECT_EQ(s.grin.MATSYS(1), 2);
  EXPECT_NEAR(n(4), 3.3, kDeck);
}

TEST_F(DeckStacks, BadLayerCardsAreDeckErrors) {
  const struct {
    const char* deck;
    const char* message;
  } cases[] = {
      {"LAYER NREAL=3\nLAYER FOO=1\n", "INPUT ERROR:  LAYER FOO"},
      {"LAYER0 NREAL=3\n", "INPUT ERROR:  LAYER NUMBER 0 BELOW 1"},
      {"LAYER NREAL=3\nLAYER NUMQW=0\n", "INPUT ERROR:  LAYER NUMQW=0 BELOW 1"},
      {"STRUCT LSTART=-4\nLAYER NREAL=3\nLAYER NREAL=3\n", "INPUT ERROR:  LAYER NUMBER -4 BELOW 1"},
      {"LAYER NREAL=3\nLAYER NUMQW=1E9\n", "INPUT ERROR:  LAYER NUMBER 2000000001: OUT OF MEMORY"},
      // Comments are not blanked on LAYER lines: a "!" glued to a value spoils it.
      {"LAYER NREAL=3 TL=0.1!x\n", "INPUT ERROR:  LAYER TL"},
  };
  for (const auto& c : cases) {
    state::INITIALV(s);
    s.err = {};
    read(c.deck);
    EXPECT_EQ(s.err.NERR, -2) << c.deck;
    EXPECT_EQ(s.err.ERRMES, c.message) << c.deck;
    EXPECT_GE(s.laycom.LN, 1) << c.deck;
    EXPECT_LE(s.laycom.LN, state::layer_capacity(s)) << c.deck;
  }
}

}  // namespace
