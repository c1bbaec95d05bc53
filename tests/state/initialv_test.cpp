// The defaults every record gets at program start.
#include <gtest/gtest.h>

#include <memory>

#include "state/state.h"

namespace {

using state::cplx;

// Each test gets a fresh State held through a unique_ptr and filled by INITIALV in SetUp before
// the test body runs.
class Defaults : public ::testing::Test {
 protected:
  void SetUp() override { state::INITIALV(s); }
  std::unique_ptr<state::State> owner = std::make_unique<state::State>();
  // The reference binds to the object made by owner, so owner must stay declared first: members
  // initialise in declaration order.
  state::State& s = *owner;
};

TEST(SinglePrecisionConstants, WidenedValues) {
  EXPECT_EQ(state::sp(0.83f), 0.8299999833106995);
  EXPECT_EQ(state::sp(3.42f), 3.4200000762939453);
  EXPECT_EQ(state::sp(11.7f), 11.699999809265137);
  EXPECT_EQ(state::sp(0.7f), 0.699999988079071);
}

TEST_F(Defaults, LayerStack) {
  EXPECT_EQ(s.laycom.LN, 6);
  EXPECT_EQ(s.laycom.KXTL, 1);
  // All 40 default layers start with zero thickness and index, PER 1 and PEI 0; 40 is also the
  // layer capacity checked below.
  for (int l = 1; l <= 40; ++l) {
    EXPECT_EQ(s.laycom.TL(l), 0.0);
    EXPECT_EQ(s.laycom.XL(l), 0.0);
    EXPECT_EQ(s.laycom.PER(l), 1.0);
    EXPECT_EQ(s.laycom.PEI(l), 0.0);
    EXPECT_EQ(s.qeffir.NREAL(l), 0.0);
    EXPECT_EQ(s.qeffir.NLOSS(l), 0.0);
  }
  EXPECT_EQ(s.laycom.PMR(1), 1.0);
  EXPECT_EQ(s.laycom.PMI(1), 0.0);
  // WVL is the widened float, sp(0.83f), not the double 0.83.
  EXPECT_EQ(s.laycom.WVL, 0.8299999833106995);
  EXPECT_EQ(s.laycom.XU, 1e-06);
  EXPECT_EQ(s.laycom.KO, 0.0);
  EXPECT_EQ(s.laycom.KCR, 1.0);
  EXPECT_EQ(s.laycom.KCI, 0.0);
  EXPECT_EQ(s.laycom.KFR, 1.0);
  EXPECT_EQ(s.laycom.KFI, 0.0);
}

TEST_F(Defaults, StructureParameters) {
  const auto& g = s.grin;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(g.MATSYS(i), 0);
    EXPECT_EQ(g.GRW(i), 0.0);
  }
  // The first entry is sp(0.7f); XPERC, YPERC and their INT start values share all four defaults.
  const double x[] = {0.699999988079071, 0.25, 0, 0};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(g.XPERC(i), x[i - 1]) << i;
    EXPECT_EQ(g.YPERC(i), x[i - 1]) << i;
    EXPECT_EQ(s.intz.INTXPERC(i), x[i - 1]) << i;
    EXPECT_EQ(s.intz.INTYPERC(i), x[i - 1]) << i;
  }
  EXPECT_EQ(g.NSLC1, 10);
  EXPECT_EQ(g.NSLC2, 10);
  EXPECT_EQ(g.LGRAD, 0);
  EXPECT_EQ(g.SYMFLAG, 0);
  EXPECT_EQ(g.NUMQW, 1);
  // Compared with sp() so the expected value goes through the same float rounding as the default.
  EXPECT_EQ(g.QW, state::sp(0.0025f));
  EXPECT_EQ(g.BW, state::sp(0.0015f));
  EXPECT_EQ(g.NQW, state::sp(3.64f));
  EXPECT_EQ(g.NBAR, 3.4200000762939453);
  EXPECT_EQ(g.LBQW, 1);
  EXPECT_EQ(g.LSTART, 1);
  EXPECT_EQ(g.NEFFFL, 1);
}

TEST_F(Defaults, OpticalConstantsAndTwoDimensionalOption) {
  const auto& q = s.qeffir;
  EXPECT_EQ(q.PEROPT, 1);
  EXPECT_EQ(q.LMAX, 40);
  EXPECT_EQ(q.LXYOPT, 0);
  EXPECT_EQ(q.NY, 0);
  EXPECT_EQ(q.MNY, 1);
  EXPECT_EQ(q.KDOFY, 1);
  EXPECT_EQ(q.KOUFY, 3);
  EXPECT_EQ(q.GAMEPS, state::sp(0.001f));
  EXPECT_EQ(q.PFIELD, 1.0);
  EXPECT_EQ(q.JE, 0.0);
  EXPECT_EQ(q.W, 2e10);
  EXPECT_EQ(q.WL, 0.0);
  EXPECT_EQ(q.WR, 0.0);
  EXPECT_EQ(q.BL, 4.0);
  EXPECT_EQ(q.BR, -1e-10);
  EXPECT_EQ(q.DELTAL, 0.5);
  EXPECT_EQ(q.DELTAR, -1e-10);
  EXPECT_EQ(q.LCL, 0.0);
  EXPECT_EQ(q.LCR, 0.0);
  // These are exact double literals, so these defaults are set without a float step.
  EXPECT_EQ(q.ALPHAA, 0.019);
  EXPECT_EQ(q.GCOEFF, 0.0045);
  EXPECT_EQ(q.RAT, -2.0);
  EXPECT_EQ(q.BM, 0.0);
  EXPECT_EQ(q.NA, 0.0);
  EXPECT_EQ(q.LLEFT, 0.0);
  EXPECT_EQ(q.LRIGHT, 0.0);
  EXPECT_EQ(q.KGSSY, 1);
  EXPECT_EQ(q.KGCZY, 3);
}

TEST_F(Defaults, SolverSwitches) {
  const auto& k = s.kasets;
  // Name, actual and wanted value side by side, so a failure message names the switch.
  const struct {
    const char* name;
    int got, want;
  } ints[] = {
      {"KASE", k.KASE, 1},  {"KSUB", k.KSUB, 0},  {"MN", k.MN, 1},     {"MO", k.MO, -1},
      {"MK", k.MK, 0},      {"ML", k.ML, 0},      {"KGSS", k.KGSS, 1}, {"KGCZ", k.KGCZ, 3},
      {"IL", k.IL, 30},     {"KEIF", k.KEIF, 1},  {"KMDO", k.KMDO, 5}, {"INITGS", k.INITGS, 0},
      {"KDOF", k.KDOF, 2},  {"KOUF", k.KOUF, -1}, {"KDOP", k.KDOP, 1}, {"KOUP", k.KOUP, 1},
      {"KDOS", k.KDOS, 1},  {"KOUS", k.KOUS, 3},  {"KOUZ", k.KOUZ, 3}, {"KOUE", k.KOUE, 0},
      {"IDEN", k.IDEN, 10}, {"IMAX", k.IMAX, 15}, {"INFX", k.INFX, 3}, {"KDOO", k.KDOO, 1},
      {"KDOI", k.KDOI, 1},  {"KDOM", k.KDOM, 0},  {"KDOZ", k.KDOZ, 1}, {"KOUI", k.KOUI, 1},
      {"KOUM", k.KOUM, 0},  {"KOUT", k.KOUT, 4},
  };
  for (const auto& c : ints) EXPECT_EQ(c.got, c.want) << c.name;
  // QZNI is the imaginary part the search gives its common guesses, as the search tests check with
  // cplx(…, QZNI).
  EXPECT_EQ(k.QZNR, 0.9);
  EXPECT_EQ(k.QZNI, -0.0001);
  EXPECT_EQ(k.PMDM, 1.0);
  EXPECT_EQ(k.PMFR, 0.3);
  EXPECT_EQ(k.EPS1, 1e-08);
  EXPECT_EQ(k.EPS2, 1e-08);
  EXPECT_EQ(k.WFMP, 100.0);
  EXPECT_EQ(k.EPS3, 1e-09);
}

TEST_F(Defaults, ModeSetAndBoundaries) {
  // Only mode 1 starts with a nonzero QZM, sp(11.7f); QZMR below holds the same value.
  EXPECT_EQ(s.modset.QZM(1), cplx(11.699999809265137, 0));
  for (int m = 2; m <= 10; ++m) EXPECT_EQ(s.modset.QZM(m), cplx(0, 0));
  for (int m = 1; m <= 10; ++m) {
    // KM 5 meets the search tests' converged test KM >= 5, so every mode starts out counted as
    // converged.
    EXPECT_EQ(s.modset.KM(m), 5);
    EXPECT_EQ(s.modset.PHM(m), cplx(0, 0));
    EXPECT_EQ(s.cutoff.LCUTOF(m), -1e10);
    EXPECT_EQ(s.cutoff.XCUTOF(m), 1e10);
  }
  EXPECT_EQ(s.modset.QZMR, 11.699999809265137);
  EXPECT_EQ(s.modset.QZMI, 0.0);
  const auto& b = s.bdycon;
  EXPECT_EQ(b.KPOL, 1);
  EXPECT_EQ(b.L1, 1);
  EXPECT_EQ(b.L2, 3);
  EXPECT_EQ(b.KBC1, 1);
  EXPECT_EQ(b.KBC2, 1);
  EXPECT_EQ(b.KBD1, 2);
  EXPECT_EQ(b.KBD2, 2);
  EXPECT_EQ(b.YB1, cplx(1, 0));
  EXPECT_EQ(b.YB2, cplx(1, 0));
  EXPECT_EQ(b.ZB1, cplx(1, 0));
  EXPECT_EQ(b.ZB2, cplx(1, 0));
  EXPECT_EQ(b.APB1, 0.25);
  EXPECT_EQ(b.APB2, 0.25);
  EXPECT_EQ(b.KBCO, 0);
}

TEST_F(Defaults, FieldAndConfinementSettings) {
  EXPECT_EQ(s.fourtr.DXIN, 0.0);
  EXPECT_EQ(s.fourtr.NBARFF, 3.45);
  EXPECT_EQ(s.fourtr.THETAX, 90.0);
  EXPECT_EQ(s.fourtr.DTHETA, 1.0);
  EXPECT_EQ(s.fourtr.PRINTF, 0);
  EXPECT_EQ(s.cfint.F1, 6.0);
  EXPECT_EQ(s.cfint.F2, 6.0);
  EXPECT_EQ(s.cfint.LAYER, 2);
  EXPECT_EQ(s.gamsel.GAMCALC, 0);
  EXPECT_EQ(s.gamsel.COMPGAM, 0);
  EXPECT_EQ(s.gamsel.AUTOQW, 0);
  EXPECT_EQ(s.plot.NFPLT, 0);
  EXPECT_EQ(s.plot.IFFPLT, 0);
  EXPECT_EQ(s.plot.XAXLEN, 10.0);
  EXPECT_EQ(s.plot.YAXLEN, 5.0);
  EXPECT_EQ(s.plot.IUNIT, 1);
}

TEST_F(Defaults, SweepsAndStartValues) {
  EXPECT_EQ(s.nloop.NLOOPZ, 1);
  EXPECT_EQ(s.nloop.LOOPN, 1);
  EXPECT_EQ(s.lastm.XLASTLOOP, 0);
  const auto& z = s.intz;
  // INTWVL, INTQW, INTNQW, INTNBAR and INTQZMR equal the matching current defaults WVL, QW, NQW,
  // NBAR and QZMR.
  EXPECT_EQ(z.INTWVL, 0.8299999833106995);
  EXPECT_EQ(z.INTQW, state::sp(0.0025f));
  EXPECT_EQ(z.INTNQW, state::sp(3.64f));
  EXPECT_EQ(z.INTBW, state::sp(0.005f));
  EXPECT_EQ(z.INTNBAR, 3.4200000762939453);
  EXPECT_EQ(z.INTQZMR, 11.699999809265137);
  EXPECT_EQ(z.INTQZMI, state::sp(0.003f));
  EXPECT_EQ(z.INTGRW(1), state::sp(0.1f));
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(z.INTGRW(i), 0.0);
  EXPECT_EQ(z.INTNUMQW, 1);
  EXPECT_EQ(z.INTNSLC(1), 10);
  EXPECT_EQ(z.INTNSLC(2), 10);
}

TEST_F(Defaults, OutputSwitchesAndNames) {
  const auto& f = s.fileflag;
  EXPECT_EQ(f.MODOUT, 1);
  EXPECT_EQ(f.DBOUT, 1);
  EXPECT_EQ(f.LYROUT, 1);
  EXPECT_EQ(f.NFOUT, 1);
  EXPECT_EQ(f.FFOUT, 1);
  EXPECT_EQ(f.SPLTFL, 0);
  EXPECT_EQ(f.OPENF, 0);
  EXPECT_EQ(f.SCROUT, 1);
  const auto& o = s.outflag;
  // Same name, actual, wanted table as for the solver switches.
  const struct {
    const char* name;
    int got, want;
  } cols[] = {{"QZRO", o.QZRO, 1}, {"QZIO", o.QZIO, 0},     {"WZRO", o.WZRO, 1},
              {"WZIO", o.WZIO, 0}, {"QZMRO", o.QZMRO, 0},   {"QZMIO", o.QZMIO, 0},
              {"PHMO", o.PHMO, 1}, {"KMO", o.KMO, 0},       {"ITO", o.ITO, 0},
              {"RAO", o.RAO, 1},   {"FWHPNO", o.FWHPNO, 1}, {"FWHPFO", o.FWHPFO, 1},
              {"JEO", o.JEO, 0},   {"PERO", o.PERO, 0},     {"PEIO", o.PEIO, 0}};
  for (const auto& c : cols) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_FALSE(o.CRICKET);
  EXPECT_TRUE(s.filesm.TFILE.empty());
  EXPECT_TRUE(s.filesm.IFILE.empty());
  // The three info strings are padded with blanks to 20 characters.
  EXPECT_EQ(s.info.PROGRAM, " TARNIX/98          ");
  EXPECT_EQ(s.info.VERSION, " Version 6.0        ");
  EXPECT_EQ(s.info.REVDATE, " 01 January 1998    ");
  EXPECT_EQ(s.info.PROGRAM.size(), 20u);
}

// Fixed is one-based: index 1 is data()[0], and 0 or N+1 throws BoundsError; Fixed2 checks each
// index against its own bound.
TEST(FixedArrays, OneBasedAndChecked) {
  state::Fixed<int, 3> a;
  a(1) = 7;
  a(3) = 9;
  EXPECT_EQ(a.data()[0], 7);
  EXPECT_EQ(a.data()[2], 9);
  EXPECT_THROW(a(0), state::BoundsError);
  EXPECT_THROW(a(4), state::BoundsError);
  state::Fixed2<int, 2, 3> b;
  b(2, 3) = 5;
  EXPECT_EQ(b(2, 3), 5);
  EXPECT_THROW(b(3, 1), state::BoundsError);
  EXPECT_THROW(b(1, 0), state::BoundsError);
}

// Growing keeps every element at its indices and gives the new ones the last fill value; an
// index past the current size is still a fault.
TEST(GrowableArrays, GrowKeepsValuesAndStaysChecked) {
  state::Array<int> a(3);
  a.fill(5);
  a(1) = 7;
  // A smaller size is ignored: the size stays 3.
  a.grow(2);  // never shrinks
  EXPECT_EQ(a.size(), 3);
  a.grow(6);
  EXPECT_EQ(a.size(), 6);
  // Element 1 keeps 7 and elements 2 to 6 hold 5, the last fill value, whether old or new.
  for (auto [i, want] : {std::pair{1, 7}, {2, 5}, {3, 5}, {4, 5}, {6, 5}})
    EXPECT_EQ(a(i), want) << i;
  EXPECT_THROW(a(0), state::BoundsError);
  EXPECT_THROW(a(7), state::BoundsError);
  // The lowest int is refused too.
  EXPECT_THROW(a(-2147483647 - 1), state::BoundsError);

  state::Array2<int> b(2, 3);
  b.fill(-1);
  b(1, 1) = 11;
  b(2, 3) = 23;
  // Growth keeps each element at its (row, column): b(2,3) stays 23 after the rows go from 3 to 5
  // columns, where a plain flat copy would move it.
  b.grow(4, 5);
  EXPECT_EQ(b.rows(), 4);
  EXPECT_EQ(b.cols(), 5);
  EXPECT_EQ(b(1, 1), 11);
  EXPECT_EQ(b(2, 3), 23);
  for (auto [i, j] : {std::pair{3, 1}, {2, 4}, {4, 5}, {1, 2}}) EXPECT_EQ(b(i, j), -1) << i << j;
  EXPECT_THROW(b(5, 1), state::BoundsError);
  EXPECT_THROW(b(1, 6), state::BoundsError);
}

// The layer and mode arrays grow together as far as the memory budget allows; a count beyond
// it is refused and leaves the counts as they were.
TEST(GrowableArrays, LayersAndModesWithinTheMemoryBudget) {
  state::State s;
  state::INITIALV(s);
  // Default capacity is 40 layers and 10 modes, and LMAX follows the layer capacity.
  EXPECT_EQ(state::layer_capacity(s), 40);
  EXPECT_EQ(state::mode_capacity(s), 10);
  EXPECT_EQ(s.qeffir.LMAX, 40);
  s.laycom.PER(40) = 2.5;
  s.modset.QZM(10) = {3, 1};
  ASSERT_TRUE(state::grow_layers(s, 1000));
  ASSERT_TRUE(state::grow_modes(s, 60));
  EXPECT_EQ(state::layer_capacity(s), 1000);
  EXPECT_EQ(state::mode_capacity(s), 60);
  EXPECT_EQ(s.qeffir.LMAX, 1000);
  // Old values stay; new layers and modes start from the defaults.
  EXPECT_EQ(s.laycom.PER(40), 2.5);
  EXPECT_EQ(s.laycom.PER(1000), 1.0);
  EXPECT_EQ(s.modset.QZM(10), state::cplx(3, 1));
  EXPECT_EQ(s.modset.KM(60), 5);
  EXPECT_EQ(s.cutoff.XCUTOF(60), 1e10);
  // Layer-sized arrays in several records follow the new layer count.
  for (auto* a : {&s.matsys.WX, &s.strct.QN, &s.strct.YN, &s.cgamma.MYCPXRAT})
    EXPECT_EQ(a->size(), 1000);
  EXPECT_EQ(s.strct.TR.size(), 1000);
  EXPECT_EQ(s.input.INTL.size(), 1000);
  EXPECT_EQ(s.grin.well.size(), 1000);
  EXPECT_EQ(s.materials.page.size(), 1000);
  // Mode-sized arrays follow the mode count; RA is modes by layers, FZM has one column per layer.
  EXPECT_EQ(s.czecom.IT.size(), 60);
  EXPECT_EQ(s.rat1.RA.rows(), 60);
  EXPECT_EQ(s.rat1.RA.cols(), 1000);
  EXPECT_EQ(s.mfield.FZM.cols(), 1000);
  // Each count, two billion, 2 to the 40th and the budget itself taken as a count, is refused for
  // both layers and modes.
  for (long long n : {2000000000LL, 1LL << 40, static_cast<long long>(state::memory_budget())}) {
    EXPECT_FALSE(state::grow_layers(s, n)) << n;
    EXPECT_FALSE(state::grow_modes(s, n)) << n;
  }
  // The refused requests changed no capacity and left LMAX at 1000.
  EXPECT_EQ(state::layer_capacity(s), 1000);
  EXPECT_EQ(state::mode_capacity(s), 60);
  EXPECT_EQ(s.qeffir.LMAX, 1000);
}

TEST(Units, ReplaceWriteAndClose) {
  state::ScriptConsole con;
  state::Io io(con);
  // Unit 11 is outside the unit table and throws BoundsError.
  EXPECT_THROW(io.unit(11), state::BoundsError);
  // With nothing scripted on the console, reading a line ends the program by throwing ProgramEnd.
  EXPECT_THROW(io.read_line(), state::ProgramEnd);
}

}  // namespace
