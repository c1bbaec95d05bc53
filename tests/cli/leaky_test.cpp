// Decks with CASE LEAKY=1 through the command line: the leaky modes of the per-mode table
// against a field-matching function on the radiating sheet written in the test, the order of
// guided and leaky modes, a sweep on two threads, and the runs that must fail loudly.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/reference.h"
#include "support/testutil.h"

namespace {

using solvertest::cplx;
using testutil::read_file;
using testutil::write_file;

constexpr double kPi = 3.14159265358979323846;

using testutil::Ran;

Ran run(const std::vector<std::string>& args) { return testutil::run_cli(args); }

// The per-mode table: one map of column name to cell per row.
std::vector<std::map<std::string, std::string>> table(const std::string& name) {
  std::istringstream in(read_file(name));
  std::string line;
  std::vector<std::string> names;
  std::getline(in, line);
  for (std::istringstream h(line); std::getline(h, line, '\t');) names.push_back(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::map<std::string, std::string> row;
    std::istringstream cells(line);
    std::string cell;
    for (std::size_t i = 0; i < names.size() && std::getline(cells, cell, '\t'); ++i)
      row[names[i]] = cell;
    rows.push_back(row);
  }
  return rows;
}

struct Layer {
  double n, t;
};

// A deck of the stack (exact doubles, CASE EXACT=1), the CASE items given and a sweep line.
std::string deck(const std::vector<Layer>& layers, int pol, const std::string& items,
                 const std::string& extra = "") {
  std::string d = "CASE KASE=1 M0=-1 EXACT=1 " + items + "\nMODCON KPOL=" + std::to_string(pol) +
                  "\nOUTPUT MODTAB=1\nSTRUCT WVL=1.55\n";
  for (const Layer& l : layers)
    d += "LAYER NREAL=" + std::to_string(l.n) + " TL=" + std::to_string(l.t) + "\n";
  return d + extra + "END\n";
}

solvertest::Stack reference(const std::vector<Layer>& layers, bool tm) {
  solvertest::Stack r;
  r.tm = tm;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    r.eps.push_back(layers[i].n * layers[i].n);
    if (i > 0 && i + 1 < layers.size()) r.t.push_back(2 * kPi / 1.55 * layers[i].t);
  }
  return r;
}

// 220 nm of silicon on buried oxide over a silicon substrate: no guided mode, the film's
// modes leak into the substrate.
std::vector<Layer> soi(double box) { return {{3.476, 0}, {1.444, box}, {3.476, 0.22}, {1.444, 0}}; }

TEST(LeakyDeck, LeakyModesAreTheZerosOnTheRadiatingSheet) {
  testutil::TempDir dir;
  for (int pol : {1, 2}) {
    SCOPED_TRACE(pol == 1 ? "TE" : "TM");
    write_file("soi.t98", deck(soi(1.0), pol, "MN=2 KGSS=4 LEAKY=1"));
    const Ran r = run({"eval", "soi.t98"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = table("soi.modes");
    ASSERT_EQ(rows.size(), 2u);
    const solvertest::Stack ref = reference(soi(1.0), pol == 2);
    int leaky = 0;
    for (const auto& row : rows) {
      if (row.at("KIND").empty()) continue;  // a mode the window does not hold
      ASSERT_EQ(row.at("KIND"), "leaky");
      ++leaky;
      const cplx qz(std::stod(row.at("QZR")), std::stod(row.at("QZI")));
      const cplx z =
          solvertest::newton([&](cplx q) { return solvertest::mismatch(ref, q, true, false); }, qz);
      EXPECT_LT(std::abs(z - qz), 1e-10 * std::abs(z));
      EXPECT_NEAR(std::stod(row.at("QZI")), z.imag(), 1e-6 * z.imag());
      // The loss in dB/cm: 10 / ln 10 times 2 k0 Im n_eff, per cm.
      const double db = 10 / std::log(10.0) * 2 * (2 * kPi / 1.55) * std::sqrt(z).imag() * 1e4;
      EXPECT_NEAR(std::stod(row.at("LOSS_DB")), db, 1e-6 * db);
    }
    EXPECT_GE(leaky, 1);
    const std::string listing = read_file("soi.ot");
    EXPECT_NE(listing.find(" LEAKY MODE.  LOSS="), std::string::npos);
    EXPECT_NE(listing.find(" ZERO COUNT IN LEAKY WINDOW="), std::string::npos);
  }
}

TEST(LeakyDeck, GuidedModesComeFirstAndMnCountsBoth) {
  testutil::TempDir dir;
  // A film of 1.6 on a substrate of 1.55 under air.
  const std::vector<Layer> film = {{1.55, 0}, {1.6, 3.0}, {1.0, 0}};
  write_file("film.t98", deck(film, 1, "MN=6 KGSS=4 LEAKY=1 LEAKIM=0.05"));
  ASSERT_EQ(run({"eval", "film.t98"}).status, 0);
  const auto rows = table("film.modes");
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> kinds;
  for (const auto& row : rows) kinds.push_back(row.at("KIND"));
  // Guided modes of the film (n_eff above 1.55), then leaky ones below, by falling n_eff.
  ASSERT_EQ(kinds.front(), "guided");
  const auto first_leaky = std::find(kinds.begin(), kinds.end(), "leaky");
  ASSERT_NE(first_leaky, kinds.end());
  EXPECT_TRUE(std::all_of(kinds.begin(), first_leaky, [](auto& k) { return k == "guided"; }));
  double last = 10;
  for (const auto& row : rows) {
    if (row.at("KIND").empty()) continue;
    const double n = std::stod(row.at("NEFFR"));
    EXPECT_EQ(row.at("KIND") == "guided", n > 1.55) << n;
    if (row.at("KIND") == "leaky") {
      EXPECT_LT(n, last);
      EXPECT_LE(std::fabs(std::stod(row.at("QZI"))), 2 * 1.55 * 0.05 * (1 + 1e-6));
    }
    last = n;
  }
  // Without LEAKY the same deck lists the guided modes only, and no KIND column.
  write_file("plain.t98", deck(film, 1, "MN=6 KGSS=4"));
  ASSERT_EQ(run({"eval", "plain.t98"}).status, 0);
  const auto plain = table("plain.modes");
  EXPECT_EQ(plain.front().count("KIND"), 0u);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (kinds[i] == "guided") {
      EXPECT_EQ(plain[i].at("QZR"), rows[i].at("QZR"));
    }
  }
}

TEST(LeakyDeck, SweepOnTwoThreadsIsTheSameAndLeakageFallsWithTheOxide) {
  testutil::TempDir dir;
  write_file("box.t98", deck(soi(0.5), 1, "MN=1 KGSS=4 LEAKY=1",
                             "LOOPX1 ILX='TL' LAYCH=2 XINC=0.25 FINV=1.0\n"));
  ASSERT_EQ(run({"eval", "box.t98", "-o", "one"}).status, 0);
  ASSERT_EQ(run({"eval", "box.t98", "-o", "two", "-j", "2"}).status, 0);
  EXPECT_EQ(read_file("one.modes"), read_file("two.modes"));
  const auto rows = table("one.modes");
  ASSERT_EQ(rows.size(), 3u);
  double last = HUGE_VAL;
  for (const auto& row : rows) {
    ASSERT_EQ(row.at("KIND"), "leaky");
    const double db = std::stod(row.at("LOSS_DB"));
    EXPECT_GT(db, 0);
    EXPECT_LT(db, last / 10);  // about 12 dB per quarter um of oxide
    last = db;
  }
}

TEST(LeakyDeck, WhatCannotBeSearchedFailsLoudly) {
  testutil::TempDir dir;
  struct Case {
    std::string items, extra, says;
  };
  const std::vector<Case> cases = {
      {"MN=1 KGSS=1 LEAKY=1", "", "LEAKY=1 NEEDS KGSS=4"},
      {"MN=1 KGSS=4 LEAKY=1", "MODCON APB1=0.5\n", "LEAKY=1 NEEDS THE DEFAULT BRANCHES"},
      {"MN=1 KGSS=4 LEAKY=2", "", "INPUT ERROR"},
      {"MN=1 KGSS=4 LEAKY=1 LEAKIM=0", "", "INPUT ERROR"},
      {"MN=1 KGSS=4 LEAKY=1 LEAKIM=-0.1", "", "INPUT ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items + " " + c.extra);
    std::string d = deck(soi(1.0), 1, c.items);
    d.insert(d.find("STRUCT"), c.extra);
    write_file("bad.t98", d);
    const Ran r = run({"eval", "bad.t98"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err + read_file("bad.ot")).find(c.says), std::string::npos)
        << r.out << r.err;
  }
}

}  // namespace
