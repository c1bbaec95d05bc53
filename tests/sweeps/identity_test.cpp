// Mode identities along a sweep (OUTPUT MODEID=1): the fundamental modes of two uncoupled guides
// crossing, against each guide alone; the modes of a multimode slab appearing at their cut-off
// thickness; an avoided crossing; and the same table from a run in order, on two threads and
// from three shares.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modes/solve.h"
#include "support/program.h"
#include "support/testutil.h"

namespace {

using testutil::read_file;
using testutil::write_file;
using Row = std::map<std::string, std::string>;

int run(const std::string& args) {
  const std::string cmd =
      std::string("'") + TX_BINARY + "' " + args + " > console.txt 2>&1 < /dev/null";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Guide A (3.5, 0.3 um) and guide B (3.5, swept from 0.2 to 0.41 um) in 3.2, `gap` um apart, at
// 1 um, TE, every guided mode.
std::string guides(const std::string& gap, const std::string& cards = "") {
  return "CASE KASE=4 MN=4 M0=-1 KGSS=4\nMODCON KPOL=1\n" + cards +
         "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.3\nLAYER NREAL=3.2 TL=" + gap +
         "\nLAYER NREAL=3.5 TL=0.2\nLAYER NREAL=3.2 TL=0\nSTRUCT WVL=1.0\n"
         "LOOPX1 ILX='TL' LAYCH=4 XINC=0.03 FINV=0.41\nEND\n";
}

// The rows of each point that have an identity, by identity.
std::vector<std::map<int, Row>> by_identity(const std::string& table) {
  std::vector<std::map<int, Row>> points;
  for (const Row& r : testutil::mode_rows(table)) {
    const std::size_t p = std::stoul(r.at("POINT"));
    if (points.size() < p) points.resize(p);
    if (!r.at("MODE_ID").empty()) points[p - 1][std::stoi(r.at("MODE_ID"))] = r;
  }
  return points;
}

double num(const Row& r, const std::string& c) { return std::stod(r.at(c)); }

// n_eff of the fundamental TE mode of one guide of thickness d alone.
double single_guide(double d) {
  modes::Stack st;
  st.wavelength = 1.0;
  st.layers = {modes::Layer::index(3.2), modes::Layer::index(3.5, d), modes::Layer::index(3.2)};
  const modes::Result r = modes::solve(st);
  EXPECT_TRUE(r.certified());
  return r.modes.at(0).neff.real();
}

TEST(ModeIdentity, UncoupledGuidesCrossAndEachIdentityIsOneGuide) {
  testutil::TempDir dir;
  write_file("two.t98", guides("4.0", "OUTPUT MODTAB=1 MODEID=1\n"));
  ASSERT_EQ(run("eval two.t98 -o run -j 1"), 0) << read_file("console.txt");
  const auto points = by_identity("run.modes");
  ASSERT_EQ(points.size(), 8u);
  // Identity of guide A: the one at A's own n_eff at the first point.
  const double a = single_guide(0.3);
  const int ida = std::abs(num(points[0].at(0), "NEFFR") - a) < 1e-5 ? 0 : 1, idb = 1 - ida;
  for (const auto& p : points) {
    ASSERT_TRUE(p.count(0) && p.count(1));
    const double d = num(p.at(idb), "TL(4)");
    // The deck's values carry their single-precision scaling (a few 1e-7).
    EXPECT_NEAR(num(p.at(ida), "NEFFR"), a, 2e-6) << d;
    EXPECT_NEAR(num(p.at(idb), "NEFFR"), single_guide(d), 2e-6) << d;
  }
  // They did cross: B is below A at the start and above at the end.
  EXPECT_EQ(points.front().at(idb).at("M"), "2");
  EXPECT_EQ(points.back().at(idb).at("M"), "1");
}

TEST(ModeIdentity, ModesOfAMultimodeSlabAppearAtTheirCutOffWithNewIdentities) {
  testutil::TempDir dir;
  write_file("slab.t98",
             "CASE KASE=4 MN=6 M0=-1 KGSS=4\nMODCON KPOL=1\nOUTPUT MODTAB=1 MODEID=1\n"
             "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.2\nLAYER NREAL=3.2 TL=0\n"
             "STRUCT WVL=1.0\nLOOPX1 ILX='TL' LAYCH=2 XINC=0.1 FINV=1.5\nEND\n");
  ASSERT_EQ(run("eval slab.t98 -o run -j 1"), 0) << read_file("console.txt");
  const auto points = by_identity("run.modes");
  ASSERT_EQ(points.size(), 14u);
  // TE mode m of a symmetric slab is guided above d = m lambda / (2 sqrt(n1^2 - n2^2)).
  const double cut = 1.0 / (2 * std::sqrt(3.5 * 3.5 - 3.2 * 3.2));
  std::size_t seen = 0;
  for (const auto& p : points) {
    const double d = num(p.begin()->second, "TL(2)"), m = d / cut;
    ASSERT_GT(std::abs(m - std::round(m)), 1e-3) << "a point too close to a cut-off: " << d;
    const std::size_t guided = static_cast<std::size_t>(std::floor(m)) + 1;
    EXPECT_EQ(p.size(), guided) << d;
    // Modes come in below the others: the new one takes the next identity, and every earlier
    // identity stays with its mode order.
    for (const auto& [id, r] : p) EXPECT_EQ(r.at("M"), std::to_string(id + 1)) << d;
    EXPECT_GE(p.size(), seen);
    seen = p.size();
  }
  EXPECT_EQ(seen, 5u);
}

TEST(ModeIdentity, AvoidedCrossingIdentitiesFollowTheFieldShape) {
  testutil::TempDir dir;
  write_file("close.t98", guides("0.3", "OUTPUT MODTAB=1 MODEID=1\nGAMOUT LAYGAM=2-4\n"));
  ASSERT_EQ(run("eval close.t98 -o run -j 1"), 0) << read_file("console.txt");
  const auto points = by_identity("run.modes");
  ASSERT_EQ(points.size(), 8u);
  double closest = 1;
  for (const auto& p : points) {
    ASSERT_TRUE(p.count(0) && p.count(1));
    EXPECT_EQ(p.at(0).at("M"), "1");
    EXPECT_EQ(p.at(1).at("M"), "2");
    closest = std::min(closest, num(p.at(0), "NEFFR") - num(p.at(1), "NEFFR"));
  }
  EXPECT_GT(closest, 0.01);  // the levels repel
  // The fundamental's field moves from guide A (layer 2) to guide B (layer 4).
  EXPECT_GT(num(points.front().at(0), "GAMMA(2)"), num(points.front().at(0), "GAMMA(4)"));
  EXPECT_LT(num(points.back().at(0), "GAMMA(2)"), num(points.back().at(0), "GAMMA(4)"));
}

TEST(ModeIdentity, SameTableInOrderOnTwoThreadsAndFromThreeShares) {
  testutil::TempDir dir;
  write_file("two.t98", guides("4.0", "OUTPUT MODTAB=1 MODEID=1\n"));
  ASSERT_EQ(run("eval two.t98 -o run -j 1"), 0) << read_file("console.txt");
  const std::string in_order = read_file("run.modes");
  ASSERT_NE(in_order.find("\tMODE_ID\t"), std::string::npos);
  ASSERT_EQ(run("eval two.t98 -o run -j 2"), 0) << read_file("console.txt");
  EXPECT_EQ(read_file("run.modes"), in_order);
  // The shell's EVAL, in order on its own state.
  const testutil::ProgramRun shell = testutil::run_automatic("two.t98", "run", "EVAL");
  EXPECT_EQ(read_file("run.modes"), in_order) << shell.console;
  std::filesystem::remove("run.modes");
  for (int k = 1; k <= 3; ++k)
    ASSERT_EQ(run("eval two.t98 -o run --shard " + std::to_string(k) + "/3"), 0)
        << read_file("console.txt");
  const std::string share2 = read_file("run.shard2-of-3");
  ASSERT_EQ(run("merge run --shards 3"), 0) << read_file("console.txt");
  EXPECT_EQ(read_file("run.modes"), in_order);

  // A share is untrusted: rows waiting for identities in a share of the older format, or with
  // a number that does not read, are refused before anything is written.
  std::string old_format = share2, bad_number = share2;
  old_format.replace(0, 16, "TARNIX98 SHARD 3");
  const std::size_t t = bad_number.find("\nT 7 "),
                    x = bad_number.find('p', bad_number.find("\nF ", t));
  ASSERT_NE(x, std::string::npos);
  bad_number[x] = 'q';  // a field's reach that is not a number
  for (const std::string& damaged : {old_format, bad_number}) {
    write_file("run.shard2-of-3", damaged);
    write_file("run.modes", "earlier\n");
    EXPECT_NE(run("merge run --shards 3"), 0);
    EXPECT_NE(read_file("console.txt").find("damaged"), std::string::npos)
        << read_file("console.txt");
    EXPECT_EQ(read_file("run.modes"), "earlier\n");
  }

  // Without MODEID the table is the same but for the column.
  write_file("plain.t98", guides("4.0", "OUTPUT MODTAB=1\n"));
  ASSERT_EQ(run("eval plain.t98 -o plain -j 1"), 0) << read_file("console.txt");
  std::string stripped, line;
  std::istringstream in(in_order);
  while (std::getline(in, line)) {
    // MODE_ID is the fifth column (POINT, TL(4), M, MM, MODE_ID).
    std::size_t at = 0;
    for (int c = 0; c < 4; ++c) at = line.find('\t', at) + 1;
    line.erase(at, line.find('\t', at) - at + 1);
    stripped += line + "\n";
  }
  EXPECT_EQ(read_file("plain.modes"), stripped);
}

// The text of a point's rows waiting for identities (state/tracked.h): `modes` rows of the
// two-guide deck's columns, each with a field of `layers` layers whose inner layers have the
// wave number 2^30 per um on stretches of 1 um.
std::string crafted_rows(int modes, int layers) {
  std::string t = "4 " + std::to_string(modes) + "\n";
  for (int m = 1; m <= modes; ++m) {
    t += "2\t0.3\t" + std::to_string(m) + "\t" + std::to_string(m - 1) + "\t\n";
    t += "F 1 " + std::to_string(layers) + " 0 0 1.8p+2 1.8p+2\n";
    for (int j = 1; j <= layers; ++j) {
      char x[32];
      *std::to_chars(x, x + 31, static_cast<double>(j), std::chars_format::hex).ptr = 0;
      t += std::string(x) + (j == 1 || j == layers ? " 0p+0 1p+0" : " 1p+30 0p+0") +
           " 1p+0 0p+0 1p+0 0p+0 1p-1 0p+0\n";
    }
  }
  return t;
}

TEST(ModeIdentity, ASharedPointAskingTooMuchWorkIsNotMatched) {
  testutil::TempDir dir;
  write_file("two.t98", guides("4.0", "OUTPUT MODTAB=1 MODEID=1\n"));
  ASSERT_EQ(run("eval two.t98 -o run --shard 1/1"), 0) << read_file("console.txt");
  const std::string share = read_file("run.shard1-of-1");
  // The second point's rows, replaced: a point the program never writes, whose overlaps would
  // have taken minutes (fields of 1000 layers of wave number times thickness 10^9) or whose
  // assignment would (5000 modes).
  struct Case {
    int modes, layers;
  };
  for (const Case c : {Case{25, 1002}, Case{5000, 2}}) {
    std::string damaged = share;
    const std::size_t t = damaged.find("\nT 7 ", damaged.find("\nT 7 ") + 1) + 1;
    const std::size_t len_at = t + 4, text_at = damaged.find(' ', len_at) + 1;
    const std::size_t len = std::stoul(damaged.substr(len_at, text_at - 1 - len_at));
    const std::string rows = crafted_rows(c.modes, c.layers);
    damaged.replace(len_at, text_at - len_at + len, std::to_string(rows.size()) + " " + rows);
    write_file("run.shard1-of-1", damaged);
    EXPECT_EQ(run("merge run --shards 1"), 1);
    const std::string console = read_file("console.txt");
    EXPECT_NE(console.find(" *** WARNING ...  MODE IDENTITIES OF POINT 2 NOT MATCHED"),
              std::string::npos)
        << console;
    // The point's modes and those of the next point get new identities, the points after it
    // are matched again; the table is whole.
    const std::vector<std::map<int, Row>> points = by_identity("run.modes");
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[0].size(), 2u);
    ASSERT_EQ(points[1].size(), static_cast<std::size_t>(c.modes));
    EXPECT_EQ(points[1].begin()->first, 2);
    EXPECT_EQ(points[1].rbegin()->first, 1 + c.modes);
    EXPECT_EQ(points[2].begin()->first, 2 + c.modes);
    EXPECT_EQ(points.back().begin()->first, 2 + c.modes);
  }
}

}  // namespace
