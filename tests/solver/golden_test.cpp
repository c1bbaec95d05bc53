// Whole listings of a small case, compared byte for byte with the files in golden/.
// TX_UPDATE_GOLDEN=1 rewrites the expected files (review the diff before committing).
#include <cstdlib>
#include <fstream>

#include "solver_fixture.h"

namespace solvertest {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string t;
  for (const auto& l : lines) t += l + "\n";
  return t;
}

// Compares a listing with its golden file; on a difference the actual text is kept beside it.
void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = testutil::source_path("tests/solver/golden/" + name);
  const char* update = std::getenv("TX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string expected = testutil::read_file(path);
  if (expected != actual) std::ofstream(path + ".actual", std::ios::binary) << actual;
  EXPECT_EQ(expected, actual) << "listing differs from " << path << " (actual kept as .actual)";
}

class Golden : public SolverTest {};

TEST_F(Golden, SlabSummaryAndSearch) {
  capture_listing();
  // A slab on a substrate with a little loss in the guide, two TE modes, every search line.
  stack({{0, 3.2}, {0.5, 3.5, 0.02}, {0, 3.0}});
  s->laycom.WVL = state::sp(0.83f);
  s->kasets.MN = 2;
  s->kasets.KGSS = 3;
  s->kasets.KOUS = 4;
  solver::PUTSIN(*s);
  solver::SEARCH(*s);
  expect_golden("slab_te.ot", joined(listing()));
}

TEST_F(Golden, RootFinderIterationRows) {
  // One TE mode with every root-finder row, and the least the search itself prints.
  stack({{0, 3.2}, {0.5, 3.5}, {0, 3.2}});
  s->laycom.WVL = state::sp(0.83f);
  s->kasets.KOUS = 1;
  s->kasets.KOUZ = 4;
  s->kasets.KGSS = 3;
  solver::PUTSIN(*s);
  capture_listing();
  solver::SEARCH(*s);
  expect_golden("iterations_te.ot", joined(listing()));
}

TEST_F(Golden, ClosedAndNonEigenBoundariesTm) {
  capture_listing();
  // TM, a closed first boundary and a second one without eigen condition, given permittivities.
  stack({{0, 1.0}, {0.8, 1.0}, {0, 1.0}});
  s->qeffir.PEROPT = 0;
  s->laycom.PER(1) = 2.0;
  s->laycom.PER(2) = 11.5;
  s->laycom.PEI(2) = -0.25;
  s->laycom.PER(3) = 1.0;
  s->laycom.WVL = 1.3;
  auto& b = s->bdycon;
  b.KPOL = 2;
  b.KBC1 = 2;
  b.YB1 = cplx(0.5, -0.25);
  b.KBC2 = 0;
  b.KBD2 = 1;
  s->kasets.KASE = 7;
  solver::PUTSIN(*s);
  b.KBC1 = 3;
  b.KBC2 = 1;
  b.KBD1 = 1;
  b.ZB1 = cplx(0.0, 0.0);
  solver::PUTSIN(*s);
  expect_golden("closed_tm.ot", joined(listing()));
}

}  // namespace
}  // namespace solvertest
