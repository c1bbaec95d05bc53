#include <cmath>
#include <string>

#include "output/files.h"
#include "output_fixture.h"

namespace {

class TablesTest : public OutputTest {
 public:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  }
  // Header and one row, as the file holds them.
  std::string table() {
    output::LABELS(s, 10, s.fileflag.SPLTFL);
    output::WRITE(s, 10, s.fileflag.SPLTFL);
    return closed(10);
  }
};

TEST_F(TablesTest, IntegerColumnsOnly) {
  s.outflag.KMO = s.outflag.ITO = 1;
  s.modset.KM(1) = 5;
  s.czecom.IT(1) = 12;
  EXPECT_EQ(table(),
            "       KM    \t       IT    \t \n"
            "       5     \t      12     \t \n");
}

TEST_F(TablesTest, AWidthThatWasNotMeasuredIsNoNumber) {
  s.outflag.FWHPNO = s.outflag.FWHPFO = 1;
  s.mvalue.MM = 1;  // the widths of the last mode, a converged one
  s.fulwid.FWHPN = std::nan("");
  s.fulwid.FWHPF = 12.5;
  EXPECT_EQ(table(),
            "    FWHPN    \t    FWHPF    \t \n"
            "          NaN\t 1.250000E+01\t \n");
}

TEST_F(TablesTest, SweptQzmrIsWrittenOnceInTheSweepPosition) {
  zsweep(17);
  s.modset.QZMR = 11.5;
  s.outflag.QZMRO = 1;
  s.outflag.QZMIO = 1;
  s.modset.QZMI = -0.001;
  EXPECT_EQ(table(),
            "     QZMR    \t     QZMI    \t \n"
            " 1.150000E+01\t-1.000000E-03\t \n");
}

TEST_F(TablesTest, SweepColumnsFollowTheSplitMode) {
  // A structure level (wavelength) and two layer levels (thickness of 3, then index of 2).
  zsweep(1);
  s.laycom.WVL = state::sp(0.83f);
  xsweep(1, 1, 3);
  s.laycom.TL(3) = 0.125;
  xsweep(2, 2, 2);
  s.qeffir.NREAL(2) = 3.5;
  s.outflag.KMO = 1;
  const struct {
    int split;
    const char* header;
  } cases[] = {
      {0, "      WVL    \t     TL( 3)  \t  NREAL( 2)  \t       KM    \t \n"},
      {1, "  NREAL( 2)  \t       KM    \t \n"},
      {2, "       KM    \t \n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
    output::LABELS(s, 10, c.split);
    EXPECT_EQ(closed(10), c.header) << "split " << c.split;
  }
  // Split mode 1 without a layer sweep keeps the structure level.
  s.nloop.LOOPN = 0;
  ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  output::WRITE(s, 10, 1);
  EXPECT_EQ(closed(10), " 8.300000E-01\t       5     \t \n");
}

TEST_F(TablesTest, LabelLayouts) {
  zsweep(5);   // XPERC(1): wide label
  zsweep(16);  // NUMQWS: wide label, integer value
  xsweep(1, 6, 0);
  s.outflag.JEO = 1;
  s.grin.XPERC(1) = 0.3;
  s.grin.NUMQW = 3;
  s.qeffir.JE = 1500;
  EXPECT_EQ(table(),
            "     XPERC(1)\t       NUMQWS\t      JE\t \n"
            " 3.000000E-01\t       3     \t 1.500000E+03\t \n");
}

TEST_F(TablesTest, ConfinementColumns) {
  s.outflag.RAO = 1;
  EXPECT_EQ(table(), " \n \n") << "no selected layer, no column";

  ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  s.loop.LAYCNT = 1;
  s.loop.LAYOUT(1) = 4;
  s.gamsel.COMPGAM = 1;
  s.mvalue.MM = 2;
  s.rat1.RA(2, 4) = 0.25;
  s.cgamma.MYCPXRAT(4) = {0.5, -0.125};
  EXPECT_EQ(table(),
            "  GAMMA( 4)  \t    GAMMA Real( 4)  \t    GAMMA Imag( 4)  \t \n"
            " 2.500000E-01\t     5.000000E-01   \t    -1.250000E-01   \t \n");

  // With the power shares, each factor is followed by its layer's share.
  ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  s.gamsel.COMPGAM = 0;
  s.gamsel.POWGAM = 1;
  s.rat1.power(2, 4) = -0.125;
  EXPECT_EQ(table(),
            "  GAMMA( 4)  \t PGAMMA( 4)  \t \n"
            " 2.500000E-01\t-1.250000E-01\t \n");
  s.gamsel.POWGAM = 0;

  // Before any confinement factor exists (no mode index yet) the cell is empty, not 0.
  ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  s.mvalue.MM = 0;
  output::WRITE(s, 10, 0);
  EXPECT_EQ(closed(10), "             \t \n");
}

// A point with fewer modes than asked for: the last mode (whose values the confinement, WZ,
// QZ and width columns show) and mode 1 (PHM) were not found. Their cells are empty, never the
// zeros of an absent mode; the status columns still say what happened.
TEST_F(TablesTest, ColumnsOfAModeThatWasNotFoundAreEmpty) {
  s.outflag.RAO = s.outflag.PHMO = s.outflag.WZRO = s.outflag.QZRO = s.outflag.FWHPNO = 1;
  s.outflag.KMO = 1;
  s.loop.LAYCNT = 1;
  s.loop.LAYOUT(1) = 2;
  s.gamsel.COMPGAM = 1;
  s.modset.NM = 3;
  s.mvalue.MM = 3;
  s.modset.KM(1) = 7;
  s.modset.KM(3) = 3;  // not found: its QZ is 0
  s.modset.PHM(1) = {0.7, 0};
  const std::string t = table();
  const std::string row = t.substr(t.find('\n') + 1);
  EXPECT_EQ(row,
            " 7.000000E-01\t             \t                    \t                    \t"
            "             \t             \t             \t       7     \t \n");
  // Mode 1 not found either: PHM is empty too.
  ASSERT_TRUE(s.io.unit(10).open_replace("t.db"));
  s.modset.KM(1) = 4;
  output::WRITE(s, 10, 0);
  EXPECT_EQ(closed(10).substr(0, 14), "             \t");
}

TEST_F(TablesTest, CricketMarkerPrecedesTheHeader) {
  s.outflag.CRICKET = true;
  s.outflag.PHMO = 1;
  s.modset.PHM(1) = {1.75, 0};
  EXPECT_EQ(table(), " *\n      PHM    \t \n 1.750000E+00\t \n");
}

}  // namespace
