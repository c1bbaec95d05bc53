// Shared set-up for the solver tests: a case state built the way the structure builder
// leaves it, a scripted console, and a captured listing.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "solver/solver.h"
#include "state/state.h"
#include "support/testutil.h"

namespace solvertest {

using cplx = std::complex<double>;

// One layer as a deck gives it: thickness (XU), real index, loss (1/XU).
struct Layer {
  double tl, n, loss = 0;
};

class SolverTest : public ::testing::Test {
 protected:
  SolverTest() : s(std::make_unique<state::State>()) {
    state::INITIALV(*s);
    s->io.set_console(con);
  }

  // Fills the layer stack (first and last entries are the outer layers).
  void stack(const std::vector<Layer>& layers, double wvl = 1.0) {
    auto& lc = s->laycom;
    auto& q = s->qeffir;
    lc.LN = static_cast<int>(layers.size());
    lc.WVL = wvl;
    for (int l = 1; l <= lc.LN; ++l) {
      const Layer& y = layers[static_cast<std::size_t>(l - 1)];
      lc.TL(l) = y.tl;
      q.NREAL(l) = y.n;
      q.NLOSS(l) = y.loss;
    }
  }

  // Opens the listing (unit 4) in a scratch directory; listing() returns its lines.
  void capture_listing() {
    dir = std::make_unique<testutil::TempDir>();
    ASSERT_TRUE(s->io.unit(4).open_replace("case.ot"));
  }
  std::vector<std::string> listing() {
    s->io.unit(4).close();
    std::vector<std::string> lines;
    state::read_lines("case.ot", lines);
    return lines;
  }

  std::unique_ptr<state::State> s;
  state::ScriptConsole con;
  std::unique_ptr<testutil::TempDir> dir;
};

// Relative distance of two complex numbers.
inline double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

}  // namespace solvertest
