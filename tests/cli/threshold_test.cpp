// The THRESH card through `tarnix98 eval`: the threshold gain of a deck against a reference of
// its own (support/threshold_reference.h), the columns and listing lines it writes, a sweep
// with and without thresholds on one and two threads and in shares, and the card's errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/threshold_reference.h"

namespace {

namespace fs = std::filesystem;
using solvertest::cplx;
using testutil::read_file;
using testutil::write_file;

constexpr double kPi = 3.14159265358979323846;

// Runs the program with `args` (stdin closed); its stderr in err.txt. Returns the exit status.
int run(const std::string& args) {
  const int st = std::system(
      (std::string("'") + TX_BINARY + "' " + args + " > out.txt 2> err.txt < /dev/null").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The cells of a result table (.db) by column label, one map per row; blanks trimmed.
std::vector<std::map<std::string, std::string>> db_rows(const std::string& name) {
  auto trim = [](std::string c) {
    const auto b = c.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : c.substr(b, c.find_last_not_of(' ') - b + 1);
  };
  std::istringstream in(read_file(name));
  std::string line, cell;
  std::vector<std::string> labels;
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream c(line);
    while (std::getline(c, cell, '\t')) cells.push_back(trim(cell));
    if (labels.empty()) {
      labels = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < labels.size() && i < cells.size(); ++i) row[labels[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

// A cell of a row; empty cells at the end of a line are not in the row.
std::string cell(const std::map<std::string, std::string>& row, const std::string& name) {
  const auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

// n_eff at threshold as the listing prints it, one per point.
std::vector<cplx> listed_neff(const std::string& listing) {
  const std::regex re(R"(G_TH=.*NEFF=\(\s*(\S+),\s*(\S+)\))");
  std::vector<cplx> out;
  for (std::sregex_iterator it(listing.begin(), listing.end(), re), end; it != end; ++it)
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return out;
}

// A deck line of one layer: index n + i kappa as NREAL and NLOSS = kappa k0 (1/um).
std::string layer(cplx n, double t, double wavelength) {
  std::ostringstream o;
  o.precision(15);
  o << "LAYER NREAL=" << n.real() << " NLOSS=" << n.imag() * 2 * kPi / wavelength << " TL=" << t
    << "\n";
  return o.str();
}

struct DeckCase {
  solvertest::GainCase ref;  // the stack as the reference takes it
  std::string cards;         // the deck's stack and THRESH card
  bool lossless_elsewhere;   // only the gain layers have an imaginary index (TE)
  double first_order_off;    // |first-order estimate / g_th - 1|: at most (> 0), at least (< 0)
};

const double kMirror = std::log(1 / (0.32 * 0.32)) / (2 * 500e-4);  // CAVL=500, cleaved facets

// Two 8 nm wells of a well block in a separate-confinement stack at 1.55 um.
std::vector<std::pair<cplx, double>> wells(cplx clad) {
  return {{clad, 0},     {3.3, 0.12}, {3.55, 0.008}, {3.3, 0.012},
          {3.55, 0.008}, {3.3, 0.12}, {clad, 0}};
}
const std::string kWellCards =
    "STRUCT WVL=1.55 QW=0.008 NQW=3.55 BW=0.012 NBAR=3.3\n"
    "LAYER NREAL=3.3 TL=0.12\nLAYER NUMQW=2\nLAYER NREAL=3.3 TL=0.12\n";

std::vector<DeckCase> cases() {
  const cplx lossy(3.17, 1e-5);
  const std::vector<std::pair<cplx, double>> contact = {
      {3.2, 0}, {3.4, 0.3}, {3.2, 0.25}, {{3.6, 0.4}, 0.2}, {1.0, 0}};
  std::string contact_cards = "STRUCT WVL=1.0\n";
  for (std::size_t i = 0; i < contact.size(); ++i)
    contact_cards += layer(contact[i].first, contact[i].second, 1.0);
  return {
      {{"wells of a NUMQW block, lossless claddings, TE, mirror loss",
        1.55,
        false,
        wells(3.17),
        {2, 4},
        kMirror},
       "MODCON KPOL=1\nTHRESH MODTH=0 CAVL=500\n" + layer(3.17, 0, 1.55) + kWellCards +
           layer(3.17, 0, 1.55),
       true,
       2e-3},
      {{"the same with lossy claddings, TM, transparency", 1.55, true, wells(lossy), {2, 4}, 0},
       "MODCON KPOL=2\nTHRESH\n" + layer(lossy, 0, 1.55) + kWellCards + layer(lossy, 0, 1.55),
       false,
       0},
      {{"a slab core (LAYTH) beside a strongly absorbing contact, TE, mirror loss",
        1.0,
        false,
        contact,
        {1},
        kMirror},
       "MODCON KPOL=1\nTHRESH MODTH=0 CAVL=500 R1=0.32 R2=0.32 LAYTH=2-2\n" + contact_cards,
       false,
       -1e-2},
  };
}

class Thresh : public ::testing::Test {
 protected:
  testutil::TempDir dir;
};

TEST_F(Thresh, DeckThresholdAgreesWithTheReference) {
  for (const DeckCase& c : cases()) {
    SCOPED_TRACE(c.ref.name);
    write_file("t.t98",
               "CASE KASE=1 MN=1 KGSS=4 EXACT=1\nOUTPUT QZRO=1 GTH=1 MODTAB=1\n"
               "GAMOUT LAYGAM=" +
                   std::to_string(c.ref.gain.front() + 1) + "-" +
                   std::to_string(c.ref.gain.back() + 1) + "\n" + c.cards + "END\n");
    ASSERT_EQ(run("eval t.t98 -o run"), 0) << read_file("err.txt");
    const auto db = db_rows("run.db");
    const auto modes = testutil::mode_rows("run.modes");
    ASSERT_EQ(db.size(), 1u);
    ASSERT_EQ(modes.size(), 1u);
    const double gth = std::stod(modes[0].at("GTH"));
    EXPECT_NEAR(std::stod(db[0].at("GTH")), gth, 1e-6 * gth);  // E13.6
    const cplx q0 = solvertest::guided_roots(solvertest::gain_stack(c.ref, 0)).at(0);
    const double want = solvertest::gain_threshold(c.ref, q0);
    EXPECT_NEAR(gth, want, 1e-6 * want);

    const double gamma_th = std::stod(modes[0].at("GAMMA_TH"));
    double n_gain = 0;  // the gain layers' index, weighted by their share
    double gamma0 = 0;
    for (int l : c.ref.gain) {
      const std::string col = "GAMMA(" + std::to_string(l + 1) + ")";
      double g = 0;
      if (modes[0].count(col) != 0) {
        g = std::stod(modes[0].at(col));
      } else {
        g = std::stod(modes[0].at("GAMMA_QW")) / static_cast<double>(c.ref.gain.size());
      }
      gamma0 += g;
      n_gain += g * c.ref.layers[static_cast<std::size_t>(l)].first.real();
    }
    n_gain /= gamma0;
    if (c.lossless_elsewhere) {
      // TE, loss only in the gain layers: Im QZ = sum of GAMMA Im eps holds exactly, so at
      // threshold the target is g_th GAMMA_TH n_gain / Re n_eff.
      const std::vector<cplx> neff = listed_neff(read_file("run.ot"));
      ASSERT_EQ(neff.size(), 1u);
      EXPECT_NEAR(gth * gamma_th * n_gain / neff[0].real(), c.ref.target, 1e-7 * c.ref.target);
    }
    if (c.first_order_off != 0) {
      // The first-order estimate from the mode at zero gain: the gain that makes up its loss
      // and the target, with the share and n_eff of the mode without gain.
      const double loss0 = std::stod(modes[0].at("LOSS"));
      const double neff0 = std::stod(modes[0].at("NEFFR"));
      const double g1 = (loss0 + c.ref.target) * neff0 / (gamma0 * n_gain);
      const double off = std::fabs(g1 / gth - 1);
      if (c.first_order_off > 0)
        EXPECT_LT(off, c.first_order_off);
      else
        EXPECT_GT(off, -c.first_order_off);
    }
  }
}

// A guide with a thin gain layer beyond a spacer: the thicker the spacer, the less of the mode
// the gain layer holds, and from some thickness on no gain up to 1e5 /cm reaches the target.
std::string spacer_deck(const std::string& spacer, const std::string& sweep) {
  return "CASE KASE=1 MN=2 KGSS=4\nMODCON KPOL=1\nOUTPUT QZRO=1 GTH=1 MODTAB=1\n"
         "THRESH MODTH=0 CAVL=500 LAYTH=4-4\nSTRUCT WVL=1.0\n"
         "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.4 TL=0.3\nLAYER NREAL=3.2 TL=" +
         spacer + "\nLAYER NREAL=3.3 TL=0.01\nLAYER NREAL=3.2 TL=0\n" + sweep + "END\n";
}

TEST_F(Thresh, SweepWithAndWithoutThresholdsIsTheSameOnAnyThreadsAndInShares) {
  write_file("sw.t98", spacer_deck("0.1", "LOOPX1 ILX='TL' LAYCH=3 XINC=0.3 FINV=1.3\n"));
  auto files = [] {
    std::map<std::string, std::string> f;
    for (const char* ext : {".ot", ".db", ".ly", ".modes"})
      f[ext] = read_file(std::string("sw") + ext);
    return f;
  };
  ASSERT_EQ(run("eval sw.t98 -j 1"), 0) << read_file("err.txt");
  EXPECT_NE(read_file("err.txt").find("no threshold gain was found at 3 of 5 points"),
            std::string::npos)
      << read_file("err.txt");
  const auto one = files();
  const auto db = db_rows("sw.db");
  ASSERT_EQ(db.size(), 5u);
  EXPECT_FALSE(db[0].at("GTH").empty());
  EXPECT_LT(std::stod(db[0].at("GTH")), std::stod(db[1].at("GTH")));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(db[i].at("GTH"), "") << "point " << i + 1;
  // The threshold's cells stand on the searched mode's row only.
  const auto modes = testutil::mode_rows("sw.modes");
  ASSERT_EQ(modes.size(), 10u);
  for (std::size_t r = 0; r < modes.size(); ++r) {
    const bool own = r < 4 && modes[r].at("MM") == "0";
    EXPECT_EQ(cell(modes[r], "GTH").empty(), !own) << "row " << r;
    EXPECT_EQ(cell(modes[r], "GAMMA_TH").empty(), !own) << "row " << r;
  }
  const std::string& listing = one.at(".ot");
  std::size_t none = 0;
  for (std::size_t p = listing.find(" NO THRESHOLD: THE TARGET IS NOT REACHED WITHIN A GAIN OF");
       p != std::string::npos; p = listing.find(" NO THRESHOLD:", p + 1))
    ++none;
  EXPECT_EQ(none, 3u);

  ASSERT_EQ(run("eval sw.t98 -j 2"), 0) << read_file("err.txt");
  EXPECT_EQ(files(), one) << "-j 2";
  for (const char* k : {"1/2", "2/2"}) ASSERT_EQ(run(std::string("eval sw.t98 --shard ") + k), 0);
  for (const auto& [ext, text] : one) fs::remove("sw" + ext);
  ASSERT_EQ(run("merge sw --shards 2"), 0) << read_file("err.txt");
  EXPECT_EQ(files(), one) << "shares";
  EXPECT_NE(read_file("err.txt").find("no threshold gain was found at 3 of 5 points"),
            std::string::npos);

  // Not one point with a threshold: the run fails.
  write_file("none.t98", spacer_deck("1.0", "LOOPX1 ILX='TL' LAYCH=3 XINC=0.3 FINV=1.6\n"));
  EXPECT_EQ(run("eval none.t98"), 1);
  EXPECT_NE(read_file("err.txt").find("no threshold gain was found at any of the 3 points"),
            std::string::npos)
      << read_file("err.txt");
  EXPECT_TRUE(fs::exists("none.db")) << "the points are written all the same";
}

TEST_F(Thresh, CardErrorsSayWhatIsWrong) {
  const std::string head = "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\n";
  const std::string slab =
      "STRUCT WVL=1.0\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.4 TL=0.3\n"
      "LAYER NREAL=3.2 TL=0\n";
  const struct {
    std::string cards;
    const char* error;
    const char* note;
  } bad[] = {
      {"THRESH R1=1.5 CAVL=500 LAYTH=2\n", "INPUT ERROR:  THRESH R1", "R1=1.5 IS OUTSIDE 0"},
      {"THRESH R2=0 CAVL=500 LAYTH=2\n", "INPUT ERROR:  THRESH R2", "R2=0 IS OUTSIDE 0"},
      {"THRESH CAVL=0 LAYTH=2\n", "INPUT ERROR:  THRESH CAVL", "CAVL=0 IS OUTSIDE"},
      {"THRESH CAVL=-5 LAYTH=2\n", "INPUT ERROR:  THRESH CAVL", "CAVL=-5 IS OUTSIDE"},
      {"THRESH MODTH=-1 LAYTH=2\n", "INPUT ERROR:  THRESH MODTH", "MODTH=-1 IS NEGATIVE"},
      {"THRESH LAYTH=2-7\n", "INPUT ERROR:  THRESH LAYTH", "GOES PAST THE LAST LAYER"},
      {"THRESH LAYTH=3-2\n", "INPUT ERROR:  THRESH LAYTH", "IS NO RANGE OF LAYERS"},
      {"THRESH LAYTH=2x\n", "INPUT ERROR:  THRESH LAYTH", "NAMES THE FIRST AND LAST"},
      {"THRESH CAVL=500\n", "INPUT ERROR:  THRESH NO GAIN LAYERS", "NO QUANTUM WELLS"},
      {"THRESH R1=0.3 LAYTH=2\n", "INPUT ERROR:  THRESH R1", "NEED THE CAVITY LENGTH"},
      {"THRESH LAYTH=2\nMODCON KBC2=2\n", "INPUT ERROR:  THRESH NEEDS OPEN SIDES", "KBC1, KBC2"},
      {"OUTPUT GTH=1\n", "INPUT ERROR:  OUTPUT GTH", "THE DECK HAS NONE"},
  };
  for (const auto& b : bad) {
    write_file("bad.t98", head + b.cards + slab + "END\n");
    EXPECT_EQ(run("eval bad.t98"), 1) << b.cards;
    const std::string err = read_file("err.txt");
    EXPECT_NE(err.find(b.error), std::string::npos) << b.cards << err;
    EXPECT_NE(err.find(b.note), std::string::npos) << b.cards << err;
    EXPECT_FALSE(fs::exists("bad.db")) << b.cards;
  }
}

}  // namespace
