// A small slab waveguide case with sweep tables filled directly, recording each point in the
// result table: every sweep column is written, no result column.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "state/state.h"
#include "support/testutil.h"

class SweepTest : public ::testing::Test {
 public:
  void SetUp() override {
    state::INITIALV(s);
    s.io.set_console(con);
    s.filesm.IFILE = "run1";
    s.filesm.TFILE = "slab.t98";
    testutil::write_file("slab.t98",
                         "LAYER NREAL=3.2 TL=0\n"
                         "LAYER NREAL=3.5 TL=0.3\n"
                         "LAYER NREAL=3.2 TL=0\n");
    s.laycom.LN = 3;
    const double nr[] = {3.2, 3.5, 3.2}, tl[] = {0, 0.3, 0};
    for (int i = 1; i <= 3; ++i) {
      s.qeffir.NREAL(i) = s.input.INNREAL(i) = nr[i - 1];
      s.laycom.TL(i) = s.input.INTL(i) = tl[i - 1];
    }
    s.modset.QZM(1) = {11.7, 0};
    s.fileflag.MODOUT = 0;
    s.fileflag.LYROUT = 0;
    s.fileflag.DBOUT = 1;
    state::OUTFLAG& o = s.outflag;
    o.RAO = o.WZRO = o.WZIO = o.QZRO = o.QZIO = o.QZMRO = o.QZMIO = o.PHMO = 0;
    o.FWHPNO = o.FWHPFO = o.KMO = o.ITO = 0;
    s.nloop = {0, 0};
    s.lastm.XLASTLOOP = 0;
  }

  // A structure-sweep entry on level 1, as the deck reader and EVAL leave it.
  void zsweep(int code, double start_in_intz, double inc, double final_value) {
    s.nloop.NLOOPZ = 1;
    const int e = ++s.loopz.LZCNT(1);
    s.loopz.ILZ(1, e) = code;
    s.loopz.ZINC(1, e) = inc;
    s.loopz.ZFINV(1, e) = final_value;
    if (code == 1) s.intz.INTWVL = start_in_intz;
  }
  // A layer-sweep entry; LOOPN counts entries, XLASTLOOP is the highest level.
  void xsweep(int level, int code, int layer, double inc, double final_value) {
    const int e = ++s.loop.LCNT(level);
    s.loop.ILX(level, e) = code;
    s.loop.LAYCH(level, e) = layer;
    s.loop.XINC(level, e) = inc;
    s.loop.FINV(level, e) = final_value;
    ++s.nloop.LOOPN;
    s.lastm.XLASTLOOP = std::max(s.lastm.XLASTLOOP, level);
  }

  // The data rows of a result table, as numbers (header and trailing blank left out).
  static std::vector<std::vector<double>> rows(const std::string& name) {
    std::istringstream in(testutil::read_file(name));
    std::vector<std::vector<double>> out;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
      if (header) {
        header = false;
        continue;
      }
      std::vector<double> r;
      std::istringstream cells(line);
      std::string cell;
      while (std::getline(cells, cell, '\t'))
        if (cell != " ") r.push_back(std::stod(cell));
      out.push_back(r);
    }
    return out;
  }

  // Progress marks on the console (file names in the creation lines left out).
  std::size_t dots() const {
    std::istringstream in(con.output());
    std::size_t n = 0;
    std::string line;
    while (std::getline(in, line))
      if (line.find("Created") == std::string::npos)
        for (char c : line) n += c == '.';
    return n;
  }

  testutil::TempDir dir;
  state::ScriptConsole con;
  std::unique_ptr<state::State> owner = std::make_unique<state::State>();
  state::State& s = *owner;
};
