// The LAYER item MAT=: a layer's NREAL and NLOSS from a database page at the pass's
// wavelength, the name as written, and the card errors.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "materials/library.h"
#include "structure/structure.h"
#include "support/testutil.h"

namespace {

class MatItem : public ::testing::Test {
 protected:
  MatItem() {
    state::INITIALV(s);
    s.io.set_console(con);
  }

  // Runs the layer pass over the lines; returns the last layer.
  int build(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    testutil::write_file("deck.t98", text);
    s.err.NERR = 0;
    s.err.ERRMES.clear();
    s.err.NOTE.clear();
    s.materials.clear_layers();
    int line = 1;
    structure::STRUCT(s, line, 1, "deck.t98");
    return line;
  }

  // n and the loss coefficient k 2 pi / WVL of a page at a wavelength (um), from the reader.
  std::pair<double, double> page(const std::string& name, double um, double wvl) {
    const materials::Index i = lib.find(name).index(um);
    return {i.n, i.k * 2 * std::numbers::pi / wvl};
  }

  testutil::TempDir dir;
  state::ScriptConsole con;
  state::State s;
  materials::Library lib;
};

TEST_F(MatItem, LayersTakeNAndLossOfTheirPagesAtTheWavelength) {
  s.laycom.WVL = 1.55;
  const int last = build({
      "LAYER MAT=SiO2 TL=0",
      "LAYER MAT=main/Si3N4/Luke TL=0.4",  // a page path, letter case as written
      "layer mat=au tl=0.05",              // a deck in small letters
      "LAYER MAT='main/Au/nk/McPeak.yml',TL=0.1 ! a page file, quoted",
      "LAYER MAT=InP NLOSS=-20 TL=0.2",  // items apply in order: gain after the page
      "LAYER NREAL=1.0 TL=0",
  });
  EXPECT_EQ(s.err.NERR, 0) << s.err.ERRMES << s.err.NOTE;
  EXPECT_EQ(last, 6);
  const struct {
    int layer;
    const char* page;
    double tl;
  } want[] = {{1, "main/SiO2/Malitson", 0},
              {2, "main/Si3N4/Luke", 0.4},
              {3, "main/Au/Johnson", 0.05},
              {4, "main/Au/McPeak", 0.1},
              {5, "main/InP/Pettit", 0.2}};
  for (const auto& w : want) {
    const auto [n, loss] = page(w.page, 1.55, 1.55);
    EXPECT_EQ(s.qeffir.NREAL(w.layer), n) << w.page;
    if (w.layer != 5) {
      EXPECT_DOUBLE_EQ(s.qeffir.NLOSS(w.layer), loss) << w.page;
    }
    EXPECT_NEAR(s.laycom.TL(w.layer), w.tl, 1e-6) << w.page;
    EXPECT_EQ(s.materials.page(w.layer), w.page);
  }
  EXPECT_GT(s.qeffir.NLOSS(3), 40.0) << "gold absorbs: k near 10.7 at 1.55 um";
  EXPECT_NEAR(s.qeffir.NLOSS(5), -20, 1e-6);
  EXPECT_EQ(s.materials.page(6), "");
  EXPECT_EQ(s.materials.um, 1.55);
  EXPECT_TRUE(s.materials.used());

  // Another wavelength, another index; in nanometres (XU = 1e-9) the page sees micrometres.
  s.laycom.WVL = 0.85;
  build({"LAYER MAT=Au TL=0"});
  EXPECT_EQ(s.qeffir.NREAL(1), page("Au", 0.85, 0.85).first);
  s.laycom.WVL = 850;
  s.laycom.XU = 1e-9;
  build({"LAYER MAT=Au TL=0"});
  EXPECT_NEAR(s.qeffir.NREAL(1), page("Au", 0.85, 850).first, 1e-12);
  EXPECT_NEAR(s.qeffir.NLOSS(1), page("Au", 0.85, 850).second, 1e-12);

  build({"LAYER NREAL=3.5 TL=0"});
  EXPECT_FALSE(s.materials.used()) << "a stack without MAT= uses no page";
}

// Card errors: the card's message in ERRMES (72 columns), the reason in NOTE.
TEST_F(MatItem, BadNamesRangesAndValuesAreCardErrors) {
  s.laycom.WVL = 2.5;
  const std::string pad(58, ' ');  // the value ends in column 72
  const struct {
    std::string card;
    const char* errmes;
    const char* note;  // part of NOTE; "" when there is none
  } cases[] = {
      {"LAYER MAT=Aux TL=0", "INPUT ERROR:  LAYER MAT UNKNOWN: Aux", "the closest: Au"},
      {"LAYER MAT=main/Au/Jonson", "INPUT ERROR:  LAYER MAT UNKNOWN: main/Au/Jonson",
       "the closest: main/Au/Johnson"},
      {"LAYER MAT=Au", "INPUT ERROR:  LAYER MAT OUT OF RANGE: Au",
       "2.5 um is outside the range of main/Au/Johnson, which covers 0.1879-1.937 um"},
      {"LAYER MAT=../x.yml", "INPUT ERROR:  LAYER MAT UNKNOWN: ../x.yml", "not a page file inside"},
      {"LAYER MAT=", "INPUT ERROR:  LAYER MAT", ""},
      {"LAYER MAT=''", "INPUT ERROR:  LAYER MAT= NEEDS A MATERIAL NAME OR PAGE", ""},
      {"LAYER MAT='main/Au/Johnson", "INPUT ERROR:  LAYER MAT= VALUE NOT ENDED BY COLUMN 72", ""},
      {"LAYER" + pad + "MAT=Au/Jo", "INPUT ERROR:  LAYER MAT= VALUE NOT ENDED BY COLUMN 72", ""},
  };
  for (const auto& c : cases) {
    build({"LAYER NREAL=1.5 TL=0", c.card, "LAYER NREAL=1.0 TL=0"});
    EXPECT_EQ(s.err.NERR, -2) << c.card;
    EXPECT_EQ(s.err.ERRMES, c.errmes) << c.card;
    EXPECT_NE(s.err.NOTE.find(c.note), std::string::npos) << c.card << ": " << s.err.NOTE;
    if (*c.note == 0) {
      EXPECT_EQ(s.err.NOTE, "") << c.card;
    }
  }
  // The card after the error is not applied.
  EXPECT_EQ(s.qeffir.NREAL(3), 0.0);
}

}  // namespace
