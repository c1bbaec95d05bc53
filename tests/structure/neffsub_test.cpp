// NEFFSUB: the console messages of the deck program around the core's alloy models (the
// models themselves are tested in tests/modes/materials_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "structure/structure.h"

namespace {

// Index of one code through NEFFSUB, starting from `start`; console output in `said`.
double index_of(int code, double x, double y, double wvl, double start = -1.0,
                std::string* said = nullptr) {
  state::ScriptConsole con;
  state::Io io(con);
  double n = start;
  structure::NEFFSUB(io, code, x, y, wvl, n);
  if (said) *said = con.output();
  return n;
}

TEST(MaterialModels, UnknownCodeFallsBackToCode0) {
  std::string said;
  const double n = index_of(5, 0.3, 0.0, 0.83, -1.0, &said);
  EXPECT_EQ(n, index_of(0, 0.3, 0.0, 0.83));
  EXPECT_EQ(said, " >> Invalid Material System...\n");
}

// Outside the range of a model the index is left as it was and a line says why.
TEST(MaterialModels, OutOfRangeKeepsTheIndexAndSaysSo) {
  const struct {
    int code;
    double x, y, wvl;
    const char* said;
  } cases[] = {
      {0, 0.0, 0.0, 0.85, "  CHI RANGE ERROR!\n"},  // photon energy above E0
      {0, 0.0, 0.0, -0.9, "  CHI RANGE ERROR!\n"},  // no photon energy at all
      {2, 0.0, 0.0, 0.80, "  CHI RANGE ERROR!\n"},  {10, 0.0, 0.0, 0.80, "  CHI RANGE ERROR!\n"},
      {50, 0.0, 0.0, 1.55, "  CHI RANGE ERROR!\n"},  // E0 negative at x = 0
      {80, 0.0, 0.0, 0.30, "  CHI RANGE ERROR!\n"},  // above the oscillator
      {70, 5.0, 0.0, 1.55, " EPSI RANGE ERROR!\n"},  // A < 0 outside 0..1
      {1, 0.0, 0.0, 0.0, "  CHI RANGE ERROR!\n"},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(index_of(c.code, c.x, c.y, c.wvl, 7.25, &said), 7.25) << c.code << " " << c.wvl;
    EXPECT_EQ(said, c.said) << c.code << " " << c.wvl;
  }
}

}  // namespace
