// What a run tells about results it could not have: a layer whose material model gives no
// index, modes that were not found, deck text it did not read. The runs say so and fail where
// nothing was computed, and no cell of the result tables shows a number that looks like a
// result.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/testutil.h"

namespace {

using testutil::read_file;

const std::string kFilm =
    "LAYER NREAL=1.444 TL=0\n"
    "LAYER NREAL=3.476 TL=0.3636\n"
    "LAYER NREAL=1.0 TL=0\n";

testutil::ProgramRun evaluate(const std::string& deck) {
  testutil::write_file("deck.t98", deck);
  return testutil::run_automatic("deck.t98", "run", "EVAL");
}

// The batch command line, stdout and stderr together.
testutil::ProgramRun batch(const std::string& deck) {
  testutil::write_file("deck.t98", deck);
  testutil::ProgramRun r;
  const std::string cmd = std::string("'") + TX_BINARY + "' eval deck.t98 -o run -j 1 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.console.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The cells of a result-table row (13 columns and a TAB each).
std::vector<std::string> db_cells(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row);
  for (std::string c; std::getline(in, c, '\t');) cells.push_back(c);
  cells.pop_back();  // the closing blank
  return cells;
}

bool blank(const std::string& cell) { return cell.find_first_not_of(' ') == std::string::npos; }

TEST(RunReports, AMaterialModelOutOfRangeComputesNoModesAndFailsTheRun) {
  // InGaAsP of arsenic fraction 1 has its gap below the photon energy at 1.55 um. The layer
  // used to keep the index it held and the run went on with it.
  testutil::TempDir dir;
  const auto r = evaluate(
      "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\nOUTPUT QZRO=1 KMO=1 MODTAB=1\n"
      "STRUCT WVL=1.55\nLAYER NREAL=3.17 TL=0\nLAYER MATSYS=1 XPERC=0 YPERC=1.0 TL=0.3\n"
      "LAYER NREAL=3.17 TL=0\nEND\n");
  EXPECT_NE(r.status, 0) << r.console;
  const std::string what =
      " *** MATERIAL INDEX OUT OF RANGE: LAYER 2, MATSYS=1.0 (InGaAsP), X=0.0000, Y=1.0000, "
      "WVL=1.5500 UM: PHOTON ENERGY NOT BELOW THE MODEL'S GAP.";
  EXPECT_NE(r.console.find(what), std::string::npos) << r.console;
  const std::string ot = read_file("run.ot");
  EXPECT_NE(ot.find(what), std::string::npos);
  EXPECT_NE(ot.find(" *** NO MODES ARE COMPUTED AT THIS POINT: A LAYER HAS NO INDEX."),
            std::string::npos);
  EXPECT_EQ(ot.find("SUBROUTINE SEARCH"), std::string::npos);  // no search with a stale index
  const auto db = lines(read_file("run.db"));
  ASSERT_EQ(db.size(), 2u);
  const auto cells = db_cells(db[1]);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_TRUE(blank(cells[0])) << db[1];
  EXPECT_EQ(cells[1], "       0     ");
  EXPECT_EQ(lines(read_file("run.modes"))[1].substr(0, 17), "1\t1\t0\tTE\t\t\t\t\t\t\t0\t");
}

TEST(RunReports, NoModeAtAnyPointFailsTheRunAndShowsNoValues) {
  // A guess far below the mode of a 220 nm silicon slab, with the plain root finder: no point
  // converges. The run used to end with status 0 and print the unconverged values as results.
  testutil::TempDir dir;
  const auto r = evaluate(
      "CASE KASE=1 MN=1 KGSS=1 QZMR=3.0 QZMI=0\nMODCON KPOL=1\n"
      "OUTPUT PHMO=1 QZRO=1 WZRO=1 KMO=1\nSTRUCT WVL=1.55\nLAYER NREAL=1.444 TL=0\n"
      "LAYER NREAL=3.476 TL=0.22\nLAYER NREAL=1.444 TL=0\n"
      "LOOPX1 ILX='TL' LAYCH=2 XINC=0.01 FINV=0.23\nEND\n");
  EXPECT_NE(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Tarnix98: no mode was found at any of the 2 points."),
            std::string::npos)
      << r.console;
  const auto db = lines(read_file("run.db"));
  ASSERT_EQ(db.size(), 3u);
  for (std::size_t i = 1; i < db.size(); ++i) {
    const auto cells = db_cells(db[i]);
    ASSERT_EQ(cells.size(), 5u) << db[i];
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(blank(cells[static_cast<std::size_t>(c)])) << db[i];
  }
}

TEST(RunReports, SomePointsWithoutModesAreCountedAndTheRunSucceeds) {
  // Films thinner than about 0.025 um guide no mode: two of five points.
  testutil::TempDir dir;
  const auto r = batch(
      "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\nSTRUCT WVL=1.55\nLAYER NREAL=1.444 TL=0\n"
      "LAYER NREAL=3.476 TL=0.01\nLAYER NREAL=1.0 TL=0\n"
      "LOOPX1 ILX='TL' LAYCH=2 XINC=0.01 FINV=0.05\nEND\n");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("tarnix98: eval: no mode was found at 2 of 5 points"), std::string::npos)
      << r.console;
}

TEST(RunReports, TheLastModeAbsentLeavesItsDbCellsEmpty) {
  // The film guides two TE modes; a third is asked for. The result table shows the last mode's
  // confinement, WZ and QZ, which used to read as zeros for the absent mode.
  testutil::TempDir dir;
  const auto r = evaluate(
      "CASE KASE=1 MN=3 KGSS=4\nMODCON KPOL=1\nOUTPUT PHMO=1 GAMMAO=1 WZRO=1 QZRO=1 KMO=1\n"
      "GAMOUT LAYGAM=2\nSTRUCT WVL=1.55\n" +
      kFilm + "END\n");
  EXPECT_EQ(r.status, 0) << r.console;
  const auto db = lines(read_file("run.db"));
  ASSERT_EQ(db.size(), 2u);
  const auto cells = db_cells(db[1]);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_FALSE(blank(cells[0]));  // PHM of mode 1, found
  for (int c = 1; c <= 3; ++c) EXPECT_TRUE(blank(cells[static_cast<std::size_t>(c)])) << db[1];
  EXPECT_EQ(cells[4], "       7     ");  // KM of mode 1
}

TEST(RunReports, TextPastColumn72IsNamedOnTheScreenAndInTheListing) {
  // The thickness stands past column 72: it used to be dropped without a word (TL=0, no mode).
  testutil::TempDir dir;
  const auto r = evaluate(
      "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\nSTRUCT WVL=1.55\n"
      "LAYER NREAL=1.444 TL=0\nLAYER NREAL=3.476" +
      std::string(55, ' ') + "TL=0.22\nLAYER NREAL=1.0 TL=0\nEND\n");
  const std::string warning =
      " *** WARNING ...  LINE 5 OF deck.t98 GOES ON PAST COLUMN 72; ONLY COLUMNS 1 TO 72 ARE "
      "READ. NOT READ: TL=0.22";
  EXPECT_NE(r.console.find(warning), std::string::npos) << r.console;
  EXPECT_NE(read_file("run.ot").find(warning), std::string::npos);
}

}  // namespace
