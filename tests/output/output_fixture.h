// A fresh case state with a scripted console in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state/state.h"
#include "support/testutil.h"

class OutputTest : public ::testing::Test {
 public:
  void SetUp() override {
    state::INITIALV(s);
    s.io.set_console(con);
    s.filesm.IFILE = "run1";
    s.nloop.NLOOPZ = 0;
    s.nloop.LOOPN = 0;
    // As after a deck read: no result column until the deck asks for one.
    state::OUTFLAG& o = s.outflag;
    o.RAO = o.WZRO = o.WZIO = o.QZRO = o.QZIO = o.QZMRO = o.QZMIO = o.PHMO = 0;
    o.FWHPNO = o.FWHPFO = o.KMO = o.ITO = 0;
  }

  // Closes unit n and returns what was written to it.
  std::string closed(int n) {
    const std::string name = s.io.unit(n).name();
    EXPECT_TRUE(s.io.unit(n).close());
    return testutil::read_file(name);
  }

  // One structure-sweep entry on level 1.
  void zsweep(int code) {
    s.nloop.NLOOPZ = 1;
    const int e = ++s.loopz.LZCNT(1);
    s.loopz.ILZ(1, e) = code;
  }
  // One layer-sweep entry on `level`; LOOPN counts entries.
  void xsweep(int level, int code, int layer) {
    const int e = ++s.loop.LCNT(level);
    s.loop.ILX(level, e) = code;
    s.loop.LAYCH(level, e) = layer;
    ++s.nloop.LOOPN;
    s.lastm.XLASTLOOP = level;
  }

  testutil::TempDir dir;
  state::ScriptConsole con;
  std::unique_ptr<state::State> owner = std::make_unique<state::State>();
  state::State& s = *owner;
};
