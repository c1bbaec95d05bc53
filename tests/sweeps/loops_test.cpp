/*
 * Tests of the sweep loops: how many points a level gives (NUMZLP, NUMLOO), the values one point
 * sets (ZINCR, XINCR), and whole evaluations by LOOPZSUB. Each test sets up the fixture's state
 * `s`, with levels added by zsweep and xsweep, then calls the sweep code. Errors come back in
 * s.err: NERR -1 for a range error, -2 for a failed stack rebuild, with the text in ERRMES. Whole
 * runs are checked through the fixture's progress dots and the rows of the written .db files.
 */
#include "sweeps/loops.h"

#include <set>
#include <string>
#include <vector>

#include "sweeps/sweeps.h"
#include "sweeps_fixture.h"

namespace {

using testutil::read_file;

TEST_F(SweepTest, PointCounts) {
  const struct {
    const char* what;
    double start, final_value, inc;
    // 0 means the case expects NERR -1 and a message starting "WVL LOOP ERROR,", and the count is
    // not checked.
    int want;  // 0: range error
  } cases[] = {
      {"0.80 to 0.84 by 0.01", 0.80, 0.84, 0.01, 5},
      {"by 0.015: q = 2.67 rounds to 3", 0.80, 0.84, 0.015, 4},
      {"downward with a negative increment", 0.84, 0.80, -0.01, 5},
      {"end point below the start", 0.84, 0.80, 0.01, 0},
      {"q = -0.4 still gives one point", 1.0, 0.96, 0.1, 1},
      {"q = -0.6 is an error", 1.0, 0.94, 0.1, 0},
      {"increment 0 gives one point", 0.83, 0.90, 0, 1},
      {"increment 0 and an end point below the start", 0.83, 0.80, 0, 1},
      {"a count too large to run", 0.0, 1.0, 1e-12, 0},
  };
  // The count is round(q) + 1 with q = (end - start) / increment. For example 0.04 / 0.015 = 2.67
  // rounds to 3, giving 4 points. A q that rounds to 0 still gives one point, and one that rounds
  // below 0 is a range error.
  for (const auto& c : cases) {
    s.intz.INTWVL = c.start;
    // Starts at -7 so that a count left unwritten cannot pass as a correct one.
    int n = -7;
    sweeps::NUMZLP(s, c.final_value, 1, c.inc, n);
    if (c.want > 0) {
      EXPECT_EQ(s.err.NERR, 0) << c.what;
      EXPECT_EQ(n, c.want) << c.what;
    } else {
      EXPECT_EQ(s.err.NERR, -1) << c.what;
      EXPECT_EQ(s.err.ERRMES.substr(0, 15), "WVL LOOP ERROR,") << c.what;
    }
  }
  s.intz.INTWVL = 0.84;
  int n = 0;
  sweeps::NUMZLP(s, 0.80, 1, 0.01, n);
  EXPECT_EQ(s.err.ERRMES, "WVL LOOP ERROR,  ENDPOINT < STARTPOINT");

  // A level with no entries gives one point and resets NERR, which the previous call left at -1.
  sweeps::NUMZLP(s, 0.80, 0, 0.01, n);
  EXPECT_EQ(s.err.NERR, 0) << "cleared at every count";
  EXPECT_EQ(n, 1) << "a level without entries has one point";

  // Layer levels count from the deck's start values.
  s.input.INTL(2) = 0.1;
  // Counts from INTL(2) = 0.1 up to 0.3 by 0.05: 4 steps, 5 points.
  sweeps::NUMLOO(s, 0.3, 1, 2, 0.05, n);
  EXPECT_EQ(n, 5);
  // Layer 41 is outside the 40 layers.
  sweeps::NUMLOO(s, 0.3, 1, 41, 0.05, n);
  EXPECT_EQ(s.err.ERRMES, "TL LOOP ERROR,  LAYER OUT OF RANGE");
  // With a positive increment, an end of 50 below the start of 100 is a range error.
  s.input.INJE = 100;
  sweeps::NUMLOO(s, 50, 6, 0, 10, n);
  EXPECT_EQ(s.err.ERRMES, "JE LOOP ERROR,  ENDPOINT < STARTPOINT");
}

TEST_F(SweepTest, StructurePointValues) {
  s.intz.INTNSLC(1) = 10;
  s.intz.INTNUMQW = 2;
  s.intz.INTQZMR = 11.0;
  s.intz.INTBW = 0.01;
  zsweep(12, 0, 0.5, 0);   // NSLC1: increments below 1 never change it
  zsweep(16, 0, 1.7, 0);   // NUMQW: 2, trunc(3.7) = 3, trunc(4.7) = 4
  zsweep(17, 0, 0.25, 0);  // QZMR: also the guess of mode 1, and no structure guesses
  zsweep(14, 0, 0.003, 0);
  // Set to 1 here so that the check after the loop sees ZINCR clear it.
  s.kasets.INITGS = 1;
  s.modset.QZMI = -0.5;
  const struct {
    int nslc, numqw;
    double qzmr;
  } want[] = {{10, 2, 11.0}, {10, 3, 11.25}, {10, 4, 11.5}};
  double bw = 0;
  for (int i = 1; i <= 3; ++i) {
    sweeps::ZINCR(s, i, 1);
    // The expectation is built by repeated addition because exact equality is checked. 0.01 +
    // 0.003 + 0.003 need not equal 0.01 + 2 * 0.003 in floating point.
    bw = i == 1 ? 0.01 : bw + 0.003;  // repeated addition
    EXPECT_EQ(s.grin.NSLC1, want[i - 1].nslc) << i;
    EXPECT_EQ(s.grin.NUMQW, want[i - 1].numqw) << i;
    EXPECT_EQ(s.modset.QZMR, want[i - 1].qzmr) << i;
    // The guess of mode 1 is QZMR paired with the QZMI set above.
    EXPECT_EQ(s.modset.QZM(1), state::cplx(want[i - 1].qzmr, -0.5)) << i;
    EXPECT_EQ(s.grin.BW, bw) << i;
  }
  EXPECT_EQ(s.kasets.INITGS, 0);
}

TEST_F(SweepTest, LayerPointValues) {
  // Two entries of one level step together; the last layer's thickness is reset each point.
  xsweep(1, 1, 2, 0.05, 0.4);
  xsweep(1, 3, 2, -1.0, 0);
  s.input.INTL(2) = 0.2;
  s.input.INNLOSS(2) = 5;
  s.laycom.TL(2) = 9;  // left by an earlier point: point 1 starts afresh
  // The thickness steps by 0.05 from INTL(2), and the second entry steps NLOSS(2) down by 1 from
  // INNLOSS(2) = 5.
  const double tl[] = {0.2, 0.25, 0.3}, loss[] = {5, 4, 3};
  for (int i = 1; i <= 3; ++i) {
    // Set to a nonzero value before every point so that the reset to 0 by XINCR is seen each time.
    s.laycom.TL(3) = 1.5;
    sweeps::XINCR(s, i, 1);
    EXPECT_NEAR(s.laycom.TL(2), tl[i - 1], 1e-12) << i;
    EXPECT_EQ(s.qeffir.NLOSS(2), loss[i - 1]) << i;
    EXPECT_EQ(s.laycom.TL(3), 0) << i;
  }
}

TEST_F(SweepTest, NoSweepEvaluatesOnePoint) {
  sweeps::LOOPZSUB(s, 1);
  EXPECT_EQ(s.err.NERR, 0);
  EXPECT_EQ(dots(), 1u);
  EXPECT_EQ(rows("run1.db").size(), 1u);
  EXPECT_FALSE(s.io.unit(10).is_open()) << "closed after the last point";
}

// Three thicknesses times four indices give 12 rows. Row a * 4 + b shows the second level changing
// fastest.
TEST_F(SweepTest, NestedLevelsVaryInnermostFastest) {
  xsweep(1, 1, 2, 0.05, 0.3);   // 0.2, 0.25, 0.3
  xsweep(2, 2, 2, 0.01, 3.53);  // 3.5 .. 3.53
  s.input.INTL(2) = 0.2;
  sweeps::LOOPZSUB(s, 1);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  const auto r = rows("run1.db");
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(dots(), 12u);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 4; ++b) {
      const auto& row = r[a * 4 + b];
      ASSERT_EQ(row.size(), 2u);
      EXPECT_NEAR(row[0], 0.2 + 0.05 * a, 1e-6);
      EXPECT_NEAR(row[1], 3.5 + 0.01 * b, 1e-6);
    }
  }
}

// Both entries belong to level 1, so LOOPN counts 2 but the run has 3 points, with both columns
// stepping by 0.1 together.
TEST_F(SweepTest, TwoEntriesOfALevelAndTheSinglePassLevelAfterThem) {
  xsweep(1, 1, 2, 0.1, 0.4);
  xsweep(1, 2, 2, 0.1, 0);
  ASSERT_EQ(s.nloop.LOOPN, 2);
  s.input.INTL(2) = 0.2;
  sweeps::LOOPZSUB(s, 1);
  const auto r = rows("run1.db");
  ASSERT_EQ(r.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r[i][0], 0.2 + 0.1 * i, 1e-6);
    EXPECT_NEAR(r[i][1], 3.5 + 0.1 * i, 1e-6);
  }
}

// INTL(2) differs from the deck file's 0.3. The thickness of each structure point therefore
// restarts from the start value held in state: 0.1, 0.15, 0.2 for each of 0.80 and 0.81.
TEST_F(SweepTest, ThicknessSweepRestartsAtEveryStructurePoint) {
  zsweep(1, 0.80, 0.01, 0.81);
  xsweep(1, 1, 2, 0.05, 0.2);
  s.input.INTL(2) = 0.1;  // the deck file itself says 0.3
  sweeps::LOOPZSUB(s, 1);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  const auto r = rows("run1.db");
  ASSERT_EQ(r.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(r[i][0], i < 3 ? 0.80 : 0.81, 1e-9) << i;
    EXPECT_NEAR(r[i][1], 0.1 + 0.05 * (i % 3), 1e-9) << i;
  }
}

TEST_F(SweepTest, SplitModesMakeTheirFileSets) {
  // Split 2: one set per point, each complete and closed.
  zsweep(1, 0.80, 0.01, 0.81);
  xsweep(1, 1, 2, 0.05, 0.15);
  s.input.INTL(2) = 0.1;
  s.fileflag.SPLTFL = 2;
  sweeps::LOOPZSUB(s, 1);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  for (const char* name :
       {"run1.db_W8000T10", "run1.db_W8000T15", "run1.db_W8100T10", "run1.db_W8100T15"}) {
    EXPECT_EQ(read_file(name), " \n \n") << name << ": header and one row, both without columns";
  }
  // Every unit the sets used is closed afterwards.
  for (int n : {3, 4, 5, 6, 10}) EXPECT_FALSE(s.io.unit(n).is_open());

  // Split 1: the innermost level's points share a set.
  s.fileflag.SPLTFL = 1;
  s.fileflag.OPENF = 0;
  con.clear_output();
  sweeps::LOOPZSUB(s, 1);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  for (const char* name : {"run1.db_W8000", "run1.db_W8100"}) {
    const auto r = rows(name);
    ASSERT_EQ(r.size(), 2u) << name;
    EXPECT_NEAR(r[1][0], 0.15, 1e-9) << name << ": only the thickness column";
  }
  EXPECT_EQ(dots(), 4u);
}

TEST_F(SweepTest, SplitNamesThatRoundAlikeGetTheirOwnFileSets) {
  // QZMI 0, -0.002, -0.004 all give QI0; NREAL 3.505 and 3.51 both give N351 (and, in a
  // second evaluation, -0.006 and -0.008 both give QI-1).
  const struct {
    double qzmi_start;
    std::vector<std::string> suffixes;  // in point order
  } cases[] = {
      {0.0,
       {"_QI0N350", "_QI0N351", "_QI0N351_P3", "_QI0N350_P4", "_QI0N351_P5", "_QI0N351_P6",
        "_QI0N350_P7", "_QI0N351_P8", "_QI0N351_P9"}},
      {-0.006,
       {"_QI-1N350", "_QI-1N351", "_QI-1N351_P3", "_QI-1N350_P4", "_QI-1N351_P5", "_QI-1N351_P6",
        "_QI-1N350_P7", "_QI-1N351_P8", "_QI-1N351_P9"}},
  };
  // Three QZMI values (outer) times three NREAL values 3.5, 3.505, 3.51 (inner) make 9 points. A
  // name already used gets the point number appended, as _P3 does.
  for (const auto& c : cases) {
    // The counters are cleared because `s` carries the first case's loop state into the second.
    s.loopz.LZCNT.fill(0);
    s.loop.LCNT.fill(0);
    s.nloop = {0, 0};
    s.input.INNREAL(2) = 3.5;
    zsweep(18, 0, -0.002, c.qzmi_start - 0.004);
    s.intz.INTQZMI = c.qzmi_start;
    xsweep(1, 2, 2, 0.005, 3.51);
    s.fileflag.SPLTFL = 2;
    s.fileflag.OPENF = 0;
    s.outflag.QZMIO = 1;  // a result column: each set's row tells its point
    sweeps::LOOPZSUB(s, 1);
    ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
    std::set<double> seen;
    for (const auto& sfx : c.suffixes) {
      const auto r = rows("run1.db" + sfx);
      ASSERT_EQ(r.size(), 1u) << sfx << ": one point per set, none overwritten";
      seen.insert(r[0][0]);
    }
    EXPECT_EQ(seen.size(), 3u);  // the three QZMI values, each in three sets
  }
}

TEST_F(SweepTest, EntryCountBeyondTheLevelTable) {
  // LOOPN counts entries, so it can exceed the 40 levels: the levels past the table run once.
  xsweep(1, 1, 2, 0.1, 0.4);
  // 45 entries run past the 40-level table. Only level 1 sweeps, 0.3 to 0.4 by 0.1, so there are
  // two rows.
  s.nloop.LOOPN = 45;
  s.input.INTL(2) = 0.3;
  sweeps::LOOPZSUB(s, 1);
  EXPECT_EQ(s.err.NERR, 0);
  EXPECT_EQ(rows("run1.db").size(), 2u);
}

// The deck file is rewritten with a faulty layer card. Rebuilding the stack for the first point
// fails with NERR -2 before any dot is written.
TEST_F(SweepTest, StackRebuildErrorEndsTheEvaluation) {
  testutil::write_file("slab.t98", "LAYER NREAL=3.2 TL=0\nLAYER COLOUR=3\n");
  zsweep(1, 0.80, 0.01, 0.82);
  sweeps::LOOPZSUB(s, 1);
  EXPECT_EQ(s.err.NERR, -2);
  EXPECT_EQ(s.err.ERRMES.substr(0, 20), "INPUT ERROR:  LAYER ");
  EXPECT_EQ(dots(), 0u);
}

// The range check of every level runs before any point, so neither a dot nor run1.db is written.
TEST_F(SweepTest, RangeErrorStopsBeforeAnyPoint) {
  xsweep(1, 1, 2, 0.05, 0.3);
  xsweep(2, 2, 2, 0.1, 3.0);  // below the start 3.5
  sweeps::LOOPZSUB(s, 1);
  EXPECT_EQ(s.err.NERR, -1);
  EXPECT_EQ(s.err.ERRMES, "NREAL LOOP ERROR,  ENDPOINT < STARTPOINT");
  EXPECT_EQ(dots(), 0u);
  EXPECT_FALSE(state::file_exists("run1.db"));
}

}  // namespace
