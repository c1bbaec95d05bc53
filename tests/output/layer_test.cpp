/*
 * Checks the layer summary that OUTLAY writes to an open unit and the index profile file that
 * IPROFILE writes. Each test fills layer values through the state's 1-based accessors, or through
 * stack(), and opens a unit before OUTLAY. It then reads the text back through the fixture's
 * closed() or read_file. Fields that overflow print as stars in the summary, while the profile
 * widens to the value's full text.
 */
#include <string>

#include "output/files.h"
#include "output_fixture.h"

namespace {

using testutil::read_file;
using testutil::write_file;

class LayerTest : public OutputTest {
 public:
  // A three-layer stack: substrate, guide, cover.
  void stack() {
    // The accessors are 1-based, hence the i-1 into the plain arrays.
    s.laycom.LN = 3;
    const double tl[] = {0, 0.2, 0}, nr[] = {3.2, 3.5, 3.3}, nl[] = {0, 5, 0};
    for (int i = 1; i <= 3; ++i) {
      s.laycom.TL(i) = tl[i - 1];
      s.qeffir.NREAL(i) = nr[i - 1];
      s.qeffir.NLOSS(i) = nl[i - 1];
    }
  }
};

TEST_F(LayerTest, LayerLineColumns) {
  s.qeffir.NLOSS(3) = 5;
  s.qeffir.NREAL(3) = 3.40812;
  s.laycom.TL(3) = 0.15;
  // Layer 1's thickness of 100 fills its eight-column TL field with stars, while the unset layers
  // 1 and 2 show zeros.
  s.laycom.TL(1) = 100;  // too wide for its field
  ASSERT_TRUE(s.io.unit(9).open_replace("T98LAYER.TMP"));
  output::OUTLAY(s, 9, 3);
  EXPECT_EQ(closed(9),
            "\n\n # of layers = 3\n"
            "LAYER01  NLOSS= 0.00000     NREAL= 0.00000     TL=********\n"
            "LAYER02  NLOSS= 0.00000     NREAL= 0.00000     TL= 0.00000\n"
            "LAYER03  NLOSS= 5.00000     NREAL= 3.40812     TL= 0.15000\n"
            "\n\n");
}

TEST_F(LayerTest, FullFormListsTheSweptValues) {
  stack();
  zsweep(12);
  zsweep(1);
  s.grin.NSLC1 = 10;
  // The wavelength is stored through a single-precision value; under G10.4 it still prints as
  // 0.8300.
  s.laycom.WVL = state::sp(0.83f);
  xsweep(1, 1, 2);
  xsweep(1, 6, 0);  // JE: only with its column switch
  ASSERT_TRUE(s.io.unit(3).open_replace("run1.ly"));
  output::OUTLAY(s, 3, 3);
  EXPECT_EQ(closed(3),
            "    NSLC1=  10    \n\n\n"
            "      WVL=0.8300    \n"
            "   TL( 2)=0.2000    \n"
            "\n\n # of layers = 3\n"
            "LAYER01  NLOSS= 0.00000     NREAL= 3.20000     TL= 0.00000\n"
            "LAYER02  NLOSS= 5.00000     NREAL= 3.50000     TL= 0.20000\n"
            "LAYER03  NLOSS= 0.00000     NREAL= 3.30000     TL= 0.00000\n"
            "\n " +
                std::string(74, '*') + "\n\n");
}

TEST_F(LayerTest, ProfileOfAThreeLayerStack) {
  stack();
  // The profile has one row for layer 1 at position 0, then a start row and an end row for each
  // later layer, positions summing the thicknesses. Every value is followed by a tab, and the
  // console reports the file name.
  output::IPROFILE(s, "run1");
  EXPECT_EQ(read_file("run1.ip"),
            " X_POS\tNREAL\tNLOSS\n"
            " 0.00000\t 3.20000\t 0.00000\t\n"
            " 0.00000\t 3.50000\t 5.00000\t\n"
            " 0.20000\t 3.50000\t 5.00000\t\n"
            " 0.20000\t 3.30000\t 0.00000\t\n"
            " 0.20000\t 3.30000\t 0.00000\t\n");
  EXPECT_EQ(con.output(), "\n  File Converted! ( run1.ip )\n");

  // A second profile starts its own first layer again.
  output::IPROFILE(s, "run2");
  // Identical output shows that the position sum starts again from zero on each call.
  EXPECT_EQ(read_file("run2.ip"), read_file("run1.ip"));
}

TEST_F(LayerTest, ProfileComesFromTheLayerValuesNotTheirPrintedForm) {
  // A thick layer and a strong loss print as asterisks in the summary; the profile keeps them.
  s.laycom.LN = 4;
  const double tl[] = {0, 125.5, 0.35, 0}, nr[] = {3.2, 3.5, -3.4, 3.3}, nl[] = {0, -12, 2.5, 0};
  for (int i = 1; i <= 4; ++i) {
    s.laycom.TL(i) = tl[i - 1];
    s.qeffir.NREAL(i) = nr[i - 1];
    s.qeffir.NLOSS(i) = nl[i - 1];
  }
  ASSERT_TRUE(s.io.unit(9).open_replace("T98LAYER.TMP"));
  output::OUTLAY(s, 9, 4);
  const std::string summary = closed(9);
  // NLOSS -12 and TL 125.5 overflow their summary fields, while the profile below writes -12.00000
  // and 125.50000 at full width.
  EXPECT_NE(summary.find("NLOSS=********     NREAL= 3.50000     TL=********"), std::string::npos);
  output::IPROFILE(s, "big");
  EXPECT_EQ(read_file("big.ip"),
            " X_POS\tNREAL\tNLOSS\n"
            " 0.00000\t 3.20000\t 0.00000\t\n"
            " 0.00000\t 3.50000\t-12.00000\t\n"
            "125.50000\t 3.50000\t-12.00000\t\n"
            "125.50000\t-3.40000\t 2.50000\t\n"
            "125.85000\t-3.40000\t 2.50000\t\n"
            "125.85000\t 3.30000\t 0.00000\t\n"
            "125.85000\t 3.30000\t 0.00000\t\n");
}

}  // namespace

namespace {

TEST_F(LayerTest, TwoDimensionalThicknessLines) {
  // Line (m, k) shows the k-th selected layer in y-slice m; a selection outside the stack is
  // skipped.
  xsweep(1, 1, 2);
  s.qeffir.LXYOPT = 1;
  s.qeffir.NY = 2;
  s.loop.LAYCNT = 2;
  s.loop.LAYOUT(1) = 3;
  // Selection 0 lies outside the stack, so only the two lines for layer 3 appear. Their label
  // number 2 comes from the sweep entry's layer, while their values are layer 3's thickness in
  // slices 1 and 2.
  s.loop.LAYOUT(2) = 0;
  s.qeffir.TLY(3, 1) = 0.1;
  s.qeffir.TLY(3, 2) = 0.25;
  ASSERT_TRUE(s.io.unit(3).open_replace("run1.ly"));
  output::OUTLAY(s, 3, 0);
  EXPECT_EQ(closed(3), "  TLY( 2)=0.1000    \n  TLY( 2)=0.2500    \n\n\n # of layers = 0\n\n " +
                           std::string(74, '*') + "\n\n");
}

}  // namespace
