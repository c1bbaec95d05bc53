// The alloy index models and the quantum-well and graded blocks, called on their own.
#include "modes/materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Real index of one model (NaN where it gives none).
double index_of(int code, double x, double y, double wvl) {
  // alloy_index reports through its range field whether n can be used; anything other than kOk
  // becomes NaN here, so a comparison against a finite expected index fails instead of reading a
  // meaningless n.
  const modes::Model m = modes::alloy_index(code, x, y, wvl);
  return m.range == modes::ModelRange::kOk ? m.n : std::nan("");
}

// Fixed indices to four decimals, checked within 5e-5; the second composition y is held at 0 in
// every case because these codes are given only x and a wavelength.
TEST(MaterialModels, WorkedValues) {
  const struct {
    int code;
    double x, wvl, want;
  } cases[] = {
      {0, 0.3, 0.83, 3.4415}, {0, 0.0, 0.9, 3.5996},  {2, 0.3, 0.83, 3.4672},
      {1, 0.0, 0.9, 3.5942},  {1, 0.3, 0.83, 3.4303}, {1, 1.0, 0.9, 2.9461},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(index_of(c.code, c.x, 0.0, c.wvl), c.want, 5e-5)
        << "code " << c.code << " x=" << c.x << " wvl=" << c.wvl;
  }
}

// The two-term shape written out with plain double coefficients.
double two_term_ref(double E, double A, double B, double E0, double ED) {
  // f(c) = (2 - sqrt(1 + c) - sqrt(1 - c)) / c^2 is NaN for c above 1 (sqrt of a negative) and 0/0
  // at c = 0; for example c = 0.5 gives (2 - 1.22474 - 0.70711) / 0.25 = 0.27259.
  auto f = [](double c) { return (2 - std::sqrt(1 + c) - std::sqrt(1 - c)) / (c * c); };
  // A negative argument to the outer sqrt also gives NaN, which the isfinite assertion in the loop
  // below turns into a failure before any comparison.
  return std::sqrt(A * (f(E / E0) + 0.5 * std::pow(E0 / ED, 1.5) * f(E / ED)) + B);
}

// Interpolates between four corner values: a at (x, y) = (1, 1), b at (1, 0), c at (0, 1), d at
// (0, 0); for x = 0.3, y = 0.4 the weights are 0.12, 0.18, 0.28 and 0.42, summing to 1.
double bilinear(double x, double y, double a, double b, double c, double d) {
  return a * x * y + b * x * (1 - y) + c * (1 - x) * y + d * (1 - x) * (1 - y);
}

// Each code against its formula evaluated independently; the models use single-precision
// coefficients, so agreement is to about 1e-6.
TEST(MaterialModels, EveryCodeMatchesItsFormula) {
  using Ref = std::function<double(double E, double x, double y)>;
  // Each case pairs a code and composition with a lambda that recomputes the model in double from
  // the photon energy E; a lambda leaves unnamed the arguments its model does not use.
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
         // The reference E0 is a smooth quadratic about x = 0.45; at x = 0.6 that term adds 1.147
         // * 0.0225 = 0.0258.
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
         // The three fractions sum to 1: with x = 0.3 and y = 0.2, z = 0.5, and A, B and the E0
         // offset are each linear in x, y and z.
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
         // At x = 0.4, E0 = -0.173 + 1.6056 - 0.22688 = 1.2057, and at 2.5 um E = 0.496, so E / E0
         // is about 0.41; at x = 0 this E0 is negative, the range case tested further down.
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
         // A single-oscillator form rather than two_term_ref; it stays finite only while E < E0,
         // and here E = 1.24 / 0.67 = 1.851 against E0 = 3.70.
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
    // The photon energy is 1.24 / wavelength; the 2e-6 tolerance allows for the single-precision
    // coefficients inside the models.
    const double want = c.ref(1.24 / c.wvl, c.x, c.y);
    ASSERT_TRUE(std::isfinite(want)) << c.code;
    EXPECT_NEAR(index_of(c.code, c.x, c.y, c.wvl), want, 2e-6) << "code " << c.code;
  }
}

TEST(MaterialModels, CompositionsAModelDoesNotUseAreIgnored) {
  // Every code in this list is given the same x with y at 0 and at 0.8; the two indices must be
  // bit-identical.
  for (int code : {0, 1, 2, 70, 80, 90, 91, 100}) {
    const double n = index_of(code, 0.9, 0.0, 1.55);
    ASSERT_TRUE(std::isfinite(n)) << code;
    EXPECT_EQ(n, index_of(code, 0.9, 0.8, 1.55)) << code;
  }
  // Code 10 is the reverse: its formula uses only y, so x from 0 to 0.9 must not change it.
  EXPECT_EQ(index_of(10, 0.0, 0.5, 1.55), index_of(10, 0.9, 0.5, 1.55));
}

TEST(MaterialModels, Code2IsContinuousAtTheBendOfItsGap) {
  // Points 1e-9 either side of 0.45 must agree with the value at 0.45 within 1e-8.
  const double below = index_of(2, 0.45 - 1e-9, 0, 0.83);
  const double at = index_of(2, 0.45, 0, 0.83);
  const double above = index_of(2, 0.45 + 1e-9, 0, 0.83);
  EXPECT_NEAR(below, at, 1e-8);
  EXPECT_NEAR(above, at, 1e-8);
}

// Code 1 below its fundamental gap has no absorption: n is the root of the real part
// alone, so the index rises smoothly towards the gap.
TEST(MaterialModels, Code1IsSmoothBelowTheGap) {
  // prev starts at 0 so the first point passes; the wavelength falls from 1.3 to 0.88 in steps of
  // 0.02, raising the photon energy, and each index must exceed the one before.
  double prev = 0;
  for (double wvl = 1.3; wvl >= 0.88; wvl -= 0.02) {
    const double n = index_of(1, 0.0, 0, wvl);
    EXPECT_GT(n, prev) << wvl;
    prev = n;
  }
}

// Outside a model's range the index is a range value, never a number; the name table and
// the codes agree.
TEST(MaterialModels, RangeErrorsAreValues) {
  const struct {
    int code;
    double x, y, wvl;
    modes::ModelRange range;
  } cases[] = {
      {0, 0.0, 0.0, 0.85, modes::ModelRange::kEnergy},         // photon energy above E0
      {0, 0.0, 0.0, -0.9, modes::ModelRange::kEnergy},         // no photon energy at all
      {1, 0.0, 0.0, 0.0, modes::ModelRange::kEnergy},          // zero wavelength
      {50, 0.0, 0.0, 1.55, modes::ModelRange::kEnergy},        // E0 negative at x = 0
      {80, 0.0, 0.0, 0.30, modes::ModelRange::kEnergy},        // above the oscillator
      {70, 5.0, 0.0, 1.55, modes::ModelRange::kPermittivity},  // A < 0 outside 0..1
      {5, 0.3, 0.0, 0.83, modes::ModelRange::kUnknown},
  };
  for (const auto& c : cases) {
    const modes::Model m = modes::alloy_index(c.code, c.x, c.y, c.wvl);
    EXPECT_EQ(m.range, c.range) << c.code << " " << c.wvl;
    // Every failing range also has a nonempty message for display.
    EXPECT_FALSE(modes::range_message(m.range).empty());
  }
  // Each listed model's name maps back to its code, and each listed code is known to alloy_index
  // at a common test point.
  for (const modes::AlloyModel& a : modes::alloy_models()) {
    EXPECT_EQ(modes::alloy_code(a.name), a.code) << a.name;
    EXPECT_NE(modes::alloy_index(a.code, 0.3, 0.5, 2.0).range, modes::ModelRange::kUnknown);
  }
  // alloy_code accepts a model's name or its number written as text; an unknown name gives a
  // result that tests false.
  EXPECT_EQ(modes::alloy_models().size(), 14u);
  EXPECT_EQ(modes::alloy_code("algaas"), 0);
  EXPECT_EQ(modes::alloy_code("91"), 91);
  EXPECT_FALSE(modes::alloy_code("unobtainium"));
}

// The full dielectric function absorbs above its gap: a complex index with Im > 0 (loss);
// below the gap, and in every other model, the index is real.
TEST(MaterialModels, ComplexIndexAboveTheGapOfTheFullModel) {
  const modes::Model above = modes::alloy_index(1, 0.0, 0, 0.80);  // GaAs above 1.42 eV
  ASSERT_EQ(above.range, modes::ModelRange::kOk);
  // The real part of the complex index is the same value as n; below the gap at 0.95 um the
  // imaginary part is exactly zero, and code 0 gives n with a zero imaginary part.
  EXPECT_EQ(above.index.real(), above.n);
  EXPECT_GT(above.index.imag(), 0.01);
  EXPECT_EQ(modes::alloy_index(1, 0.0, 0, 0.95).index.imag(), 0);
  EXPECT_EQ(modes::alloy_index(0, 0.3, 0, 0.83).index, modes::cplx(index_of(0, 0.3, 0, 0.83), 0));
}

TEST(Blocks, WellsAndBarriers) {
  // Three wells alternate with three barriers, a well first, each layer's eps the square of its
  // index, for example 3.6 * 3.6 = 12.96; a count of 0 gives no layers.
  const auto b = modes::well_block(3, 3.6, 0.008, 3.4, 0.01);
  ASSERT_EQ(b.size(), 6u);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const bool well = i % 2 == 0;
    EXPECT_EQ(b[i].thickness, well ? 0.008 : 0.01);
    EXPECT_EQ(b[i].eps, modes::cplx(well ? 3.6 * 3.6 : 3.4 * 3.4, 0));
  }
  EXPECT_TRUE(modes::well_block(0, 3.6, 0.008, 3.4, 0.01).empty());
}

// A graded layer is a staircase of equal steps between its end indices, half slices at the
// ends, the whole width kept.
TEST(Blocks, GradedLayerIsAStaircase) {
  for (int slices : {1, 2, 16}) {
    // With 2 slices the layers are 0.05, 0.1 and 0.05 um thick with indices 3.2, 3.35 and 3.5; 0
    // slices gives no layers.
    const auto g = modes::graded_layer(3.2, 3.5, 0.2, slices);
    ASSERT_EQ(g.size(), static_cast<std::size_t>(slices + 1));
    double width = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
      width += g[i].thickness;
      const double n = std::sqrt(g[i].eps.real());
      EXPECT_NEAR(n, 3.2 + 0.3 * static_cast<double>(i) / slices, 1e-12) << slices << " " << i;
    }
    EXPECT_NEAR(width, 0.2, 1e-15);
    EXPECT_DOUBLE_EQ(g.front().thickness, 0.1 / slices);
  }
  EXPECT_TRUE(modes::graded_layer(3.2, 3.5, 0.2, 0).empty());
}

}  // namespace
