// End-to-end runs of the built program in automatic mode, compared byte for byte with the
// expected files under tests/golden/<case>/expected/. On a mismatch the actual files are kept in
// tests/golden/<case>/actual/; TX_UPDATE_GOLDEN=1 rewrites the expected files instead (review the
// diff before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;

// Files of the run directory that are inputs, not results.
const std::set<std::string> kInputs = {"deck.t98"};

using testutil::ProgramRun;

// Runs the program in the current directory on the case's deck with the given automatic command.
ProgramRun run_program(const std::string& name, const std::string& command) {
  fs::copy_file(testutil::source_path("tests/golden/" + name + "/deck.t98"), "deck.t98");
  return testutil::run_automatic("deck.t98", "run", command);
}

std::set<std::string> outputs(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (e.is_regular_file() && !kInputs.count(f)) names.insert(f);
  }
  return names;
}

// Compares every result file of the current directory with the case's expected files.
void compare_golden(const std::string& name) {
  const fs::path root = testutil::source_path("tests/golden/" + name);
  const fs::path expected = root / "expected", actual = root / "actual";
  const fs::path here = fs::current_path();
  const std::set<std::string> got = outputs(here);
  const char* update = std::getenv("TX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const auto& f : got) fs::copy_file(here / f, expected / f);
    return;
  }
  const std::set<std::string> want = outputs(expected);
  bool same = got == want;
  EXPECT_EQ(got, want) << "the set of files written";
  for (const auto& f : want) {
    if (!got.count(f)) continue;
    const bool eq = read_file((here / f).string()) == read_file((expected / f).string());
    EXPECT_TRUE(eq) << f << " differs from " << (expected / f).string();
    same = same && eq;
  }
  fs::remove_all(actual);
  if (!same) {
    fs::create_directories(actual);
    for (const auto& f : got) fs::copy_file(here / f, actual / f);
    ADD_FAILURE() << "actual files kept in " << actual.string();
  }
}

// The cells of a tab-separated table, header row first.
std::vector<std::vector<std::string>> table(const std::string& file) {
  std::istringstream in(read_file(file));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream c(line);
    std::string cell;
    while (std::getline(c, cell, '\t')) {
      const auto b = cell.find_first_not_of(' ');
      if (b != std::string::npos)
        cells.push_back(cell.substr(b, cell.find_last_not_of(' ') - b + 1));
    }
    rows.push_back(cells);
  }
  return rows;
}

// The progress marks: dots on lines of their own (split sets put blank lines between them).
std::size_t progress_dots(const std::string& console) {
  std::istringstream in(console);
  std::string line;
  std::size_t dots = 0;
  while (std::getline(in, line)) {
    const auto b = line.find_first_not_of(' ');
    if (b != std::string::npos && line.find_first_not_of('.', b) == std::string::npos)
      dots += line.size() - b;
  }
  return dots;
}

// Column of a header label; fails the test when it is missing.
std::size_t column(const std::vector<std::string>& header, const std::string& label) {
  const auto it = std::find(header.begin(), header.end(), label);
  EXPECT_NE(it, header.end()) << label;
  return static_cast<std::size_t>(it - header.begin());
}

// Counts the layer summaries of eight layers in a ".ly" file.
std::size_t summaries(const std::string& file) {
  const std::string ly = read_file(file);
  std::size_t n = 0;
  for (auto p = ly.find(" # of layers = 8\n"); p != std::string::npos;
       p = ly.find(" # of layers = 8\n", p + 1))
    ++n;
  return n;
}

TEST(Golden, ExampleDeckSweepsTheGuideThickness) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("example", "EVAL");
  // The old manual's guess leads the root finder to no mode at any point: the run says so and
  // fails, and the result cells of the modes are empty.
  ASSERT_NE(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Tarnix98: no mode was found at any of the 5 points."),
            std::string::npos)
      << r.console;
  EXPECT_EQ(progress_dots(r.console), 5u) << r.console;
  compare_golden("example");

  // Five rows, the guide thickness from 0.1 to 0.3, and no result: every other cell is empty.
  const auto t = table("run.db");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0], (std::vector<std::string>{"TL( 3)", "PHM", "GAMMA( 3)", "GAMMA( 4)", "GAMMA( 5)",
                                            "WZR", "QZR"}));
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(t[i].size(), 1u) << i;
    EXPECT_NEAR(std::stod(t[i][0]), 0.1 + 0.05 * (i - 1), 1e-9);
  }
  EXPECT_EQ(summaries("run.ly"), 5u);
  EXPECT_NE(read_file("run.ly").find("   TL( 3)=0.3000    \n"), std::string::npos);
}

TEST(Golden, PerModeTableOfTheExampleDeck) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("modes", "EVAL");
  ASSERT_NE(r.status, 0) << r.console;  // no mode at any point, as in the example deck
  EXPECT_EQ(progress_dots(r.console), 5u) << r.console;
  compare_golden("modes");
}

TEST(Golden, GuidedModeOfTheExampleStackAgainstAnIndependentCalculation) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("converged", "EVAL");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(progress_dots(r.console), 5u) << r.console;
  compare_golden("converged");

  // TE0 of the stack (indices 3.37585, 3.51389, 3.6, 3.45 from the layer summary) by a separate
  // transfer-matrix root search with bisection on the real axis, guide thickness 0.1 .. 0.3.
  const double want_qz[] = {11.769429, 11.851398, 11.919805, 11.976397, 12.023227};
  const auto t = table("run.db");
  ASSERT_EQ(t.size(), 6u);
  const auto& h = t[0];
  const std::size_t qzr = column(h, "QZR"), wzr = column(h, "WZR"), km = column(h, "KM"),
                    g3 = column(h, "GAMMA( 3)"), g4 = column(h, "GAMMA( 4)"),
                    g5 = column(h, "GAMMA( 5)");
  double last_g3 = 0;
  for (int i = 1; i <= 5; ++i) {
    const auto& row = t[i];
    ASSERT_EQ(row.size(), h.size()) << i;
    EXPECT_NEAR(std::stod(row[qzr]), want_qz[i - 1], 2e-4) << i;
    EXPECT_NEAR(std::pow(std::stod(row[wzr]), 2), std::stod(row[qzr]), 1e-5);
    EXPECT_GE(std::stoi(row[km]), 5) << "converged";
    const double a = std::stod(row[g3]), b = std::stod(row[g4]), c = std::stod(row[g5]);
    EXPECT_GT(a, last_g3) << "a thicker guide holds more of the mode";
    EXPECT_GT(b, 0);
    EXPECT_GT(c, 0);
    EXPECT_LT(a + b + c, 1);
    last_g3 = a;
  }
}

// A deck at exactly the bounds the fixed-size arrays had (40 layers, 10 modes, 40 entries of
// the confinement list, ten counted items, layer 40 named on a card): its expected files were
// written by the program before the arrays could grow, and stay what they were.
TEST(Golden, DeckAtTheOldBoundsIsWrittenAsBefore) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("limits", "EVAL");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(progress_dots(r.console), 2u) << r.console;
  compare_golden("limits");
}

TEST(Golden, NearAndFarFieldsInOneFileSetPerPoint) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("fields_split", "EVAL");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(progress_dots(r.console), 2u) << r.console;
  for (const char* f : {"run.ot_T10", "run.db_T10", "run.ly_T10", "run.nf_T10", "run.ff_T10",
                        "run.ot_T15", "run.db_T15", "run.ly_T15", "run.nf_T15", "run.ff_T15"})
    EXPECT_TRUE(fs::exists(f)) << f;
  compare_golden("fields_split");

  // The near-field width of a guided mode is a fraction of a micrometre to a few micrometres.
  const auto t = table("run.db_T10");
  ASSERT_EQ(t.size(), 2u);
  const double fwhpn = std::stod(t[1][column(t[0], "FWHPN")]);
  EXPECT_GT(fwhpn, 0.1);
  EXPECT_LT(fwhpn, 3.0);
}

TEST(Golden, ProfileOfTheExampleStack) {
  testutil::TempDir dir;
  const ProgramRun r = run_program("profile", "PROF");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" File Converted! ( run.ip )"), std::string::npos) << r.console;
  compare_golden("profile");

  // A staircase: positions never decrease and end at the total thickness of the finite layers.
  const auto t = table("run.ip");
  ASSERT_GE(t.size(), 2u);
  double last = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const double x = std::stod(t[i][0]);
    EXPECT_GE(x, last);
    last = x;
  }
  EXPECT_NEAR(last, 1.5 + 0.1 + 0.008 + 0.01 + 0.008 + 0.1, 1e-5);
}

}  // namespace
