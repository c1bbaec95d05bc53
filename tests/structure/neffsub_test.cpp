#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "structure/materials.h"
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

TEST(MaterialModels, WorkedValues) {
  const struct {
    int code;
    double x, wvl, want;
  } cases[] = {
      {0, 0.3, 0.83, 3.4415}, {0, 0.0, 0.9, 3.5996},  {2, 0.3, 0.83, 3.4672},
      {1, 0.0, 0.9, 3.5942},  {1, 0.3, 0.83, 3.4303}, {1, 1.0, 0.9, 2.9461},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_NEAR(index_of(c.code, c.x, 0.0, c.wvl, -1.0, &said), c.want, 5e-5)
        << "code " << c.code << " x=" << c.x << " wvl=" << c.wvl;
    EXPECT_EQ(said, "");
  }
}

// The two-term shape written out with plain double coefficients.
double two_term_ref(double E, double A, double B, double E0, double ED) {
  auto f = [](double c) { return (2 - std::sqrt(1 + c) - std::sqrt(1 - c)) / (c * c); };
  return std::sqrt(A * (f(E / E0) + 0.5 * std::pow(E0 / ED, 1.5) * f(E / ED)) + B);
}

double bilinear(double x, double y, double a, double b, double c, double d) {
  return a * x * y + b * x * (1 - y) + c * (1 - x) * y + d * (1 - x) * (1 - y);
}

// Each code against its formula evaluated independently; the models use single-precision
// coefficients, so agreement is to about 1e-6.
TEST(MaterialModels, EveryCodeMatchesItsFormula) {
  using Ref = std::function<double(double E, double x, double y)>;
  const struct {
    int code;
    double x, y, wvl;
    Ref ref;
  } cases[] = {
      {0, 0.4, 0.0, 0.85,
       [](double, double x, double) {
         return two_term_ref(1.242 / 0.85, 6.3 + 19 * x, 9.4 - 10.2 * x,
                             1.425 + 1.155 * x + 0.37 * x * x, 1.765 + 1.115 * x + 0.37 * x * x);
       }},
      {2, 0.6, 0.0, 0.8,
       [](double E, double x, double) {
         double E0 = 1.424 + 1.247 * x + 1.147 * (x - 0.45) * (x - 0.45);
         return two_term_ref(E, 6.64 + 16.92 * x, 9.2 - 9.22 * x, E0, E0 + 0.34 - 0.5 * x);
       }},
      {10, 0.9, 0.6, 1.55,
       [](double E, double, double y) {
         return two_term_ref(E, 8.4 - 3.4 * y, 6.6 + 3.4 * y, 1.35 - 0.72 * y + 0.12 * y * y,
                             1.466 - 0.557 * y + 0.129 * y * y);
       }},
      {20, 0.3, 0.2, 1.55,
       [](double E, double x, double y) {
         double z = 1 - x - y, E0 = 0.75 + 1.548 * x;
         return two_term_ref(E, 25.3 * x + 6.3 * y + 5.14 * z, -0.8 * x + 9.4 * y + 10.15 * z, E0,
                             E0 + 0.28 * x + 0.34 * y + 0.38 * z);
       }},
      {30, 0.3, 0.4, 1.55,
       [](double E, double x, double y) {
         double E0 = 0.885 + 2.33 * x - 1.231 * x * x;
         return two_term_ref(E, bilinear(x, y, 24.1, 59.68, 22.25, 4.05),
                             bilinear(x, y, -2.0, -9.53, 0.9, 12.66), E0,
                             E0 + bilinear(x, y, 0.07, 0.65, 0.08, 0.82));
       }},
      {40, 0.3, 0.4, 1.55,
       [](double E, double x, double y) {
         double E0 = 0.829 + 1.822 * x - 0.22 * x * x;
         return two_term_ref(E, bilinear(x, y, 25.3, 59.68, 6.3, 4.05),
                             bilinear(x, y, -0.8, -9.53, 9.4, 12.66), E0,
                             E0 + bilinear(x, y, 0.28, 0.65, 0.34, 0.82));
       }},
      {50, 0.4, 0.5, 2.5,
       [](double E, double x, double y) {
         double E0 = -0.173 + 4.014 * x - 1.418 * x * x;
         return two_term_ref(E, bilinear(x, y, 25.3, 59.68, 5.14, 7.91),
                             bilinear(x, y, -0.8, -9.53, 10.15, 13.07), E0,
                             E0 + bilinear(x, y, 0.28, 0.65, 0.38, 0.81));
       }},
      {60, 0.5, 0.3, 1.3,
       [](double E, double x, double y) {
         double E0 = 1.326 - 0.018 * x - 0.34 * x * x;
         return two_term_ref(E, bilinear(x, y, 22.25, 4.05, 8.4, 7.91),
                             bilinear(x, y, 0.9, 12.66, 6.6, 13.07), E0,
                             E0 + bilinear(x, y, 0.08, 0.82, 0.11, 0.81));
       }},
      {70, 0.5, 0.7, 1.55,
       [](double E, double x, double) {
         double E0 = 1.7 + 0.53 * x;
         return two_term_ref(E, 25.3 * x + 59.68 * (1 - x), -0.8 * x - 9.53 * (1 - x), E0,
                             E0 + 0.28 * x + 0.65 * (1 - x));
       }},
      {80, 0.5, 0.7, 0.67,
       [](double E, double x, double) {
         double E0 = 3.39 + 0.62 * x, Ed = 28.07 + 1.72 * x;
         return std::sqrt(1 + E0 * Ed / (E0 * E0 - E * E));
       }},
      {90, 0.5, 0.7, 2.0,
       [](double E, double x, double) {
         double E0 = 0.324 + 0.7 * x + 0.4 * x * x;
         return two_term_ref(E, 6.3 * x + 5.14 * (1 - x), 9.4 * x + 10.15 * (1 - x), E0,
                             E0 + 0.34 * x + 0.38 * (1 - x));
       }},
      {91, 0.5, 0.7, 2.0,
       [](double E, double x, double) {
         double E0 = 0.36 + 0.509 * x + 0.555 * x * x;
         return two_term_ref(E, 6.3 * x + 5.14 * (1 - x), 9.4 * x + 10.15 * (1 - x), E0,
                             E0 + 0.34 * x + 0.38 * (1 - x));
       }},
      {100, 0.5, 0.7, 0.7,
       [](double E, double x, double) {
         double E0 = 2.74 * x + 1.35 * (1 - x);
         return two_term_ref(E, 22.25 * x + 8.4 * (1 - x), 0.9 * x + 6.6 * (1 - x), E0,
                             E0 + 0.08 * x + 0.11 * (1 - x));
       }},
  };
  for (const auto& c : cases) {
    const double want = c.ref(1.24 / c.wvl, c.x, c.y);
    ASSERT_TRUE(std::isfinite(want)) << c.code;
    std::string said;
    EXPECT_NEAR(index_of(c.code, c.x, c.y, c.wvl, -1.0, &said), want, 2e-6) << "code " << c.code;
    EXPECT_EQ(said, "") << c.code;
  }
}

TEST(MaterialModels, CompositionsAModelDoesNotUseAreIgnored) {
  for (int code : {0, 1, 2, 70, 80, 90, 91, 100})
    EXPECT_EQ(index_of(code, 0.2, 0.0, 0.95), index_of(code, 0.2, 0.8, 0.95)) << code;
  EXPECT_EQ(index_of(10, 0.0, 0.5, 1.55), index_of(10, 0.9, 0.5, 1.55));
}

TEST(MaterialModels, Code2IsContinuousAtTheBendOfItsGap) {
  const double below = index_of(2, 0.45 - 1e-9, 0, 0.83);
  const double at = index_of(2, 0.45, 0, 0.83);
  const double above = index_of(2, 0.45 + 1e-9, 0, 0.83);
  EXPECT_NEAR(below, at, 1e-8);
  EXPECT_NEAR(above, at, 1e-8);
}

// Code 1 below its fundamental gap has no absorption: n is the root of the real part
// alone, so the index rises smoothly towards the gap.
TEST(MaterialModels, Code1IsSmoothBelowTheGap) {
  double prev = 0;
  for (double wvl = 1.3; wvl >= 0.88; wvl -= 0.02) {
    const double n = index_of(1, 0.0, 0, wvl);
    EXPECT_GT(n, prev) << wvl;
    prev = n;
  }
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
