// Decks with LAYER MAT= through the command line: a wavelength sweep of a gold-clad guide
// against single runs at the indices the test looks up, the errors that end a run before any
// file, and the choice of the database (--matdb, TARNIX98_MATDB, the bundled pages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>

#include "materials/library.h"
#include "support/cli_run.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

using testutil::Ran;

Ran run(const std::vector<std::string>& args) { return testutil::run_cli(args); }

// The rows of a result table as numbers.
std::vector<std::vector<double>> rows(const std::string& name) {
  std::istringstream in(read_file(name));
  std::vector<std::vector<double>> out;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<double> r;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t'))
      if (cell.find_first_not_of(' ') != std::string::npos) r.push_back(std::stod(cell));
    if (!r.empty()) out.push_back(r);
  }
  return out;
}

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
}

// A glass guide under a gold cladding, TE; the buffer of 0.2 um sets the metal's loss.
std::string deck(const std::string& wvl, const std::string& gold, const std::string& sweep) {
  return "CASE KASE=1 MN=1 M0=-1 KGSS=4\n"
         "MODCON KPOL=1\n"
         "OUTPUT QZRO=1 QZIO=1\n"
         "STRUCT WVL=" +
         wvl +
         "\n"
         "LAYER NREAL=1.45 TL=0\n"
         "LAYER NREAL=1.60 TL=1.0\n"
         "LAYER NREAL=1.45 TL=0.2\n"
         "LAYER " +
         gold + " TL=0\n" + sweep + "END\n";
}

class MaterialsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* e = std::getenv(materials::kDatabaseVariable)) saved_ = e;
    ::unsetenv(materials::kDatabaseVariable);
  }
  void TearDown() override {
    if (!saved_.empty()) ::setenv(materials::kDatabaseVariable, saved_.c_str(), 1);
  }
  // Every file of the working directory but the inputs.
  static std::vector<std::string> written(const std::vector<std::string>& inputs) {
    std::vector<std::string> f;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string n = e.path().filename().string();
      if (std::find(inputs.begin(), inputs.end(), n) == inputs.end()) f.push_back(n);
    }
    return f;
  }
  testutil::TempDir dir;
  std::string saved_;
};

TEST_F(MaterialsRun, GoldCladSweepUsesTheGoldDataAtEveryPoint) {
  write_file("sweep.t98", deck("1.45", "MAT=Au", "LOOPZ1 ILZ='WVL' ZINC=0.1 FINV=1.65\n"));
  const Ran r = run({"eval", "sweep.t98", "-j", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto swept = rows("sweep.db");
  ASSERT_EQ(swept.size(), 3u);
  const std::string listing = read_file("sweep.ot");

  materials::Library lib;
  const materials::Material gold = lib.find("main/Au/Johnson");
  auto loss = [](const materials::Index& i, double um) { return i.k * 2 * std::numbers::pi / um; };
  const double wavelengths[] = {1.45, 1.55, 1.65};
  for (int p = 0; p < 3; ++p) {
    const double um = wavelengths[p];
    const materials::Index au = gold.index(um);
    // The listing names the page and the index it gave at this point.
    char line[120];
    std::snprintf(line, sizeof line, "   L  4  N=%10.5f  K=%10.5f  PAGE main/Au/Johnson", au.n,
                  au.k);
    EXPECT_NE(listing.find(line), std::string::npos) << line;

    // A single run with the gold index of this wavelength written as numbers.
    const std::string base = "fixed" + std::to_string(p);
    write_file(base + ".t98",
               deck(number(um), "NREAL=" + number(au.n) + " NLOSS=" + number(loss(au, um)), ""));
    ASSERT_EQ(run({"eval", base + ".t98"}).status, 0);
    const auto fixed = rows(base + ".db");
    ASSERT_EQ(fixed.size(), 1u);
    const std::vector<double>& s = swept[static_cast<std::size_t>(p)];
    EXPECT_NEAR(s[0], um, 1e-6);
    EXPECT_NEAR(s[1], fixed[0][0], 2e-6 * fixed[0][0]) << "QZR at " << um;
    EXPECT_NEAR(s[2], fixed[0][1], 2e-6 * fixed[0][1]) << "QZI at " << um;

    // Gold frozen at its 1.55 um index would give another loss away from 1.55 um.
    if (p != 1) {
      const materials::Index frozen = gold.index(1.55);
      write_file(
          "frozen.t98",
          deck(number(um), "NREAL=" + number(frozen.n) + " NLOSS=" + number(loss(frozen, um)), ""));
      ASSERT_EQ(run({"eval", "frozen.t98"}).status, 0);
      EXPECT_GT(std::fabs(rows("frozen.db")[0][1] / s[2] - 1), 1e-3) << um;
    }
  }
}

// A name the database does not know, a sweep that leaves a page's range, a page that cannot be
// read: status 1 with the reason, and no file of the run written.
TEST_F(MaterialsRun, ErrorsEndTheRunBeforeAnyFile) {
  fs::create_directories("bad/database/data/main/Au/nk");
  write_file("bad/database/catalog-nk.yml",
             "- SHELF: main\n  content:\n    - BOOK: Au\n      content:\n"
             "        - PAGE: Johnson\n          data: main/Au/nk/Johnson.yml\n");
  write_file("bad/database/data/main/Au/nk/Johnson.yml",
             "DATA:\n  - type: tabulated nk\n    data: |\n        1.0 0.5 9\n        2.0 0.6\n");
  const struct {
    std::string deck;
    std::vector<std::string> extra;
    std::vector<std::string> says;
  } cases[] = {
      {deck("1.55", "MAT=Aux", ""),
       {},
       {"deck error: INPUT ERROR:  LAYER MAT UNKNOWN: Aux", "the closest: Au"}},
      {deck("1.55", "MAT=Au", "LOOPZ1 ILZ='WVL' ZINC=0.2 FINV=2.15\n"),
       {},
       {"INPUT ERROR:  LAYER MAT OUT OF RANGE: Au",
        "1.95 um is outside the range of main/Au/Johnson, which covers 0.1879-1.937 um"}},
      {deck("1.55", "MAT=Au", ""),
       {"--matdb", "bad"},
       {"INPUT ERROR:  LAYER MAT PAGE UNREADABLE: Au", "Johnson.yml, line 5: tabulated nk rows"}},
  };
  for (const auto& c : cases) {
    write_file("d.t98", c.deck);
    std::vector<std::string> args = {"eval", "d.t98"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Ran r = run(args);
    EXPECT_EQ(r.status, 1) << c.deck;
    for (const std::string& part : c.says) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_EQ(written({"d.t98", "bad"}), std::vector<std::string>{}) << r.err;
  }
}

// The database of a run: --matdb, else TARNIX98_MATDB, else the bundled pages; a deck without
// MAT= never looks at it.
TEST_F(MaterialsRun, TheDatabaseOptionTheVariableAndTheBundledPages) {
  fs::create_directories("mine/database/data/main/Au/nk");
  write_file("mine/database/catalog-nk.yml",
             "- SHELF: main\n  content:\n    - BOOK: Au\n      content:\n"
             "        - PAGE: Johnson\n          data: main/Au/nk/Johnson.yml\n");
  write_file(
      "mine/database/data/main/Au/nk/Johnson.yml",
      "DATA:\n  - type: tabulated nk\n    data: |\n        1.0 0.25 4\n        2.0 0.25 4\n");
  write_file("d.t98", deck("1.55", "MAT=Au", ""));
  write_file("plain.t98", deck("1.55", "NREAL=0.5 NLOSS=40", ""));
  const std::string mine = "NREAL= 0.25000     TL= 0.00000     PAGE=main/Au/Johnson";
  const std::string bundled = "NREAL= 0.52406     TL= 0.00000     PAGE=main/Au/Johnson";
  const struct {
    const char* variable;  // nullptr: unset
    std::vector<std::string> args;
    int status;
    std::string says;  // in stdout (status 0) or stderr
  } cases[] = {
      {nullptr, {"layer", "d.t98"}, 0, bundled},
      {nullptr, {"layer", "d.t98", "--matdb", "mine"}, 0, mine},
      {nullptr, {"layer", "d.t98", "--matdb=mine/database"}, 0, mine},
      {"mine", {"layer", "d.t98"}, 0, mine},
      {"mine", {"layer", "d.t98", "--matdb", materials::bundled_root().string()}, 0, bundled},
      {"nowhere", {"layer", "d.t98"}, 1, "LAYER MAT NO DATABASE: Au"},
      {"nowhere", {"layer", "plain.t98"}, 0, "NREAL= 0.50000     TL= 0.00000\n"},
      {nullptr,
       {"eval", "d.t98", "--matdb", "nowhere"},
       2,
       "--matdb: no refractive-index database"},
      {nullptr, {"overlap", "a.nf", "--matdb", "mine"}, 2, "takes no option --matdb"},
  };
  for (const auto& c : cases) {
    if (c.variable != nullptr) {
      ::setenv(materials::kDatabaseVariable, c.variable, 1);
    } else {
      ::unsetenv(materials::kDatabaseVariable);
    }
    const Ran r = run(c.args);
    std::string line;
    for (const auto& w : c.args) line += w + " ";
    EXPECT_EQ(r.status, c.status) << line << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << line << "\n"
                                                                               << r.out << r.err;
  }
}

}  // namespace
