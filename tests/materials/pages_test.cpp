// The page reader against values computed here from the pages' published coefficients and
// rows, its ranges, and the faults it reports with file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "materials/library.h"
#include "materials/thrown.h"
#include "support/testutil.h"

namespace {

using materials::Error;
using materials::Index;
using materials::Library;
using materials::Page;
using materials_test::kind_thrown;

// Builds the path of a page in the library's bundled database under the source tree, so these
// cases read the same files the program ships.
std::string bundled(const std::string& file) {
  return testutil::source_path("materials/refractiveindex/database/data/" + file);
}

// Pages kept beside the tests; the formula types 3, 8 and 9 are checked on these.
std::string fixture(const std::string& file) {
  return testutil::source_path("tests/materials/pages/" + file);
}

double sq(double x) { return x * x; }

// Each formula type on a page that uses it, against the formula written out here with the
// coefficients the page publishes.
TEST(Formulas, EachTypeOnAPageThatUsesIt) {
  // The type is what the page's first DATA entry must declare, n is the formula written out with
  // the page's coefficients, and um1, um2 are the wavelengths in micrometres where the two are
  // compared.
  const struct {
    int type;
    std::string file;
    std::function<double(double)> n;
    double um1, um2;
  } cases[] = {
      {1, bundled("main/SiO2/nk/Malitson.yml"),
       [](double l) {
         // Type 1 squares each published pole before subtracting it from the squared wavelength,
         // while type 2 below subtracts the published values as they stand.
         const double l2 = l * l;
         return std::sqrt(1 + 0.6961663 * l2 / (l2 - sq(0.0684043)) +
                          0.4079426 * l2 / (l2 - sq(0.1162414)) +
                          0.8974794 * l2 / (l2 - sq(9.896161)));
       },
       0.6328, 1.55},
      {2, bundled("main/LiNbO3/nk/Zelmon-e.yml"),
       [](double l) {
         const double l2 = l * l;
         return std::sqrt(1 + 2.9804 * l2 / (l2 - 0.02047) + 0.5981 * l2 / (l2 - 0.0666) +
                          8.9543 * l2 / (l2 - 416.08));
       },
       0.5, 1.55},
      {3, fixture("main/BeAl6O10/nk/Pestryakov-alpha.yml"),
       [](double l) { return std::sqrt(2.986556 + 0.01828907 / (l * l) - 0.01445419 * l * l); },
       0.5, 1.0},
      {4, bundled("main/TiO2/nk/Devore-o.yml"),
       [](double l) { return std::sqrt(5.913 + 0.2441 / (l * l - 0.0803)); }, 0.6328, 1.5},
      {5, bundled("main/HfO2/nk/Al-Kuhaili.yml"),
       [](double l) { return 1.875 + 6.28e-3 / (l * l) + 5.80e-4 / std::pow(l, 4); }, 0.3, 1.55},
      {6, bundled("other/mixed gases/air/nk/Ciddor.yml"),
       [](double l) {
         // Type 6 is a sum over inverse squared wavelength added to 1, with no square root.
         return 1 + 0.05792105 / (238.0185 - 1 / (l * l)) + 0.00167917 / (57.362 - 1 / (l * l));
       },
       0.6328, 1.55},
      {7, bundled("main/Si/nk/Edwards.yml"),
       [](double l) {
         // Type 7 is written in d = l^2 - 0.028, with both inverse powers of d and plain even
         // powers of l.
         const double d = l * l - 0.028;
         return 3.41983 + 0.159906 / d - 0.123109 / (d * d) + 1.26878e-6 * l * l -
                1.95104e-9 * std::pow(l, 4);
       },
       3.0, 10.6},
      {8, fixture("main/AgBr/nk/Schroter.yml"),
       [](double l) {
         const double l2 = l * l;
         // Type 8 gives a quantity a, and n follows from (1 + 2a) / (1 - a), the inversion of the
         // Lorentz-Lorenz relation.
         const double a = 0.452505 + 0.09939 * l2 / (l2 - 0.070537) - 0.000150 * l2;
         return std::sqrt((1 + 2 * a) / (1 - a));
       },
       0.5, 0.6328},
      {9, fixture("organic/CH4N2O - urea/nk/Rosker-e.yml"),
       [](double l) {
         // Type 9 adds a resonance term in d = l - 1.52 under the square root.
         const double d = l - 1.52;
         return std::sqrt(2.51527 + 0.0240 / (l * l - 0.0300) + 0.020 * d / (d * d + 0.8771));
       },
       0.4, 1.06},
  };
  for (const auto& c : cases) {
    // The same path serves as file and name, so any message would name the file itself.
    const Page p = Page::read(c.file, c.file);
    // ASSERT ends the test, so a page of another type is never compared against the wrong formula.
    ASSERT_EQ(p.types().front(), "formula " + std::to_string(c.type));
    for (double um : {c.um1, c.um2}) {
      const Index i = p.index(um);
      // The tolerance is relative: one part in 10^12 of the expected index.
      EXPECT_NEAR(i.n, c.n(um), 1e-12 * c.n(um)) << "formula " << c.type << " at " << um;
      EXPECT_EQ(i.k, 0.0) << "a formula page without k data is lossless";
    }
  }
}

// Published values the formulas must reproduce (Malitson's fused silica, Luke's nitride).
TEST(Formulas, PublishedIndicesOfSilicaAndNitride) {
  Library lib;
  const struct {
    const char* name;
    double um, n;
  } cases[] = {
      {"main/SiO2/Malitson", 0.6328, 1.45702},
      {"main/SiO2/Malitson", 1.55, 1.44402},
      {"main/Si3N4/Luke", 1.55, 1.99628},
  };
  for (const auto& c : cases) {
    const double l2 = c.um * c.um;
    // The nitride case takes its own formula by name; every other case uses the silica one.
    const double reference =
        std::string(c.name) == "main/Si3N4/Luke"
            ? std::sqrt(1 + 3.0249 * l2 / (l2 - sq(0.1353406)) + 40314 * l2 / (l2 - sq(1239.842)))
            : std::sqrt(1 + 0.6961663 * l2 / (l2 - sq(0.0684043)) +
                        0.4079426 * l2 / (l2 - sq(0.1162414)) +
                        0.8974794 * l2 / (l2 - sq(9.896161)));
    const Index i = lib.find(c.name).index(c.um);
    // The first check ties the reader to the formula; the second ties both to the published
    // five-decimal values, so 5e-6 covers their rounding.
    EXPECT_NEAR(i.n, reference, 1e-12) << c.name << " at " << c.um;
    EXPECT_NEAR(i.n, c.n, 5e-6) << c.name << " at " << c.um;
    EXPECT_EQ(i.k, 0.0);
  }
}

// Tabulated metals: on a row, and between rows linearly in wavelength (rows copied from the
// pages: Johnson and Christy 1972).
TEST(Tables, GoldAndSilverOnAndBetweenRows) {
  // Straight-line interpolation in wavelength: for Au at 1.0 um the fraction is (1.0 - 0.984) /
  // (1.088 - 0.984) = 0.1538, so n = 0.22 + 0.1538 * 0.05 = 0.2277.
  auto between = [](double um, double w0, double v0, double w1, double v1) {
    return v0 + (um - w0) / (w1 - w0) * (v1 - v0);
  };
  Library lib;
  const struct {
    const char* name;
    double um, n, k;
  } cases[] = {
      {"Au", 0.6168, 0.21, 3.272},
      {"Au", 1.0, between(1.0, 0.9840, 0.22, 1.0880, 0.27),
       between(1.0, 0.9840, 6.350, 1.0880, 7.150)},
      {"Au", 1.55, between(1.55, 1.3930, 0.43, 1.6100, 0.56),
       between(1.55, 1.3930, 9.519, 1.6100, 11.21)},
      {"Ag", 0.6168, 0.06, 4.152},
      {"Ag", 0.85, between(0.85, 0.8211, 0.04, 0.8920, 0.04),
       between(0.85, 0.8211, 5.727, 0.8920, 6.312)},
      {"Ag", 1.55, between(1.55, 1.3930, 0.13, 1.6100, 0.15),
       between(1.55, 1.3930, 10.10, 1.6100, 11.85)},
  };
  for (const auto& c : cases) {
    const materials::Material m = lib.find(c.name);
    // The bare element names resolve to the Johnson pages.
    EXPECT_EQ(m.path, std::string("main/") + c.name + "/Johnson");
    const Index i = m.index(c.um);
    EXPECT_NEAR(i.n, c.n, 1e-12) << c.name << " at " << c.um;
    EXPECT_NEAR(i.k, c.k, 1e-12) << c.name << " at " << c.um;
  }
}

// Outside a page's range is an error naming the page and its range; within one part in a
// million of an end (a deck's single-precision wavelength) the end counts.
TEST(Ranges, OutsideIsAnErrorNamingPageAndRange) {
  Library lib;
  const materials::Material au = lib.find("Au");
  std::string m;
  // Above, below, zero, negative and NaN wavelengths each raise a range error whose message names
  // the page and its range.
  for (double um : {2.5, 0.1, 0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(kind_thrown([&] { au.index(um); }, m), Error::Kind::Range) << um;
    EXPECT_NE(m.find("main/Au/Johnson"), std::string::npos) << m;
    EXPECT_NE(m.find("0.1879-1.937 um"), std::string::npos) << m;
  }
  // 5e-7 past an end is within one part in a million, so the end row answers exactly (k 13.78 at
  // 1.937); 2e-6 past it is refused.
  EXPECT_EQ(au.index(1.937 * (1 + 5e-7)).k, 13.78);
  EXPECT_EQ(au.index(0.1879 * (1 - 5e-7)).n, 1.28);
  EXPECT_EQ(kind_thrown([&] { au.index(1.937 * (1 + 2e-6)); }, m), Error::Kind::Range);
}

// A page with a formula for n and a table for k answers where both are given; the message
// names both ranges.
TEST(Ranges, FormulaForNAndTableForK) {
  // Arguments are the page text, the file name for messages and the page name.
  const Page p = Page::parse(
      "DATA:\n"
      "  - type: formula 5\n"
      "    wavelength_range: 0.5 2.0\n"
      "    coefficients: 1.5 0.01 -2\n"
      "  - type: tabulated k\n"
      "    data: |\n"
      "        0.5 0.002\n"
      "        1.0 0.001\n",
      "mixed.yml", "mixed");
  const Index i = p.index(0.75);
  // Formula 5 reads 1.5 as the constant and 0.01, -2 as a factor and power, giving 1.5 + 0.01 /
  // l^2.
  EXPECT_NEAR(i.n, 1.5 + 0.01 / (0.75 * 0.75), 1e-15);
  // At 0.75, halfway between the rows 0.5 and 1.0, k is halfway between 0.002 and 0.001.
  EXPECT_NEAR(i.k, 0.0015, 1e-15);
  std::string m;
  // 1.5 is inside the formula's range but past the k table, so no wavelength there has both.
  EXPECT_EQ(kind_thrown([&] { p.index(1.5); }, m), Error::Kind::Range);
  EXPECT_NE(m.find("gives n for 0.5-2 um and k for 0.5-1 um"), std::string::npos) << m;
}

// What the database holds besides plain pages: rows out of order, a wavelength given twice,
// k alone, the nonlinear index, and n given twice (the first entry counts).
TEST(Pages, TheDatabaseIrregularities) {
  // Rows are sorted by wavelength before use, giving 0.5, 1.0, 2.0, 2.0, 3.0.
  const Page unsorted = Page::parse(
      "DATA:\n  - type: tabulated nk\n    data: |\n        1.0 2.0 0.1\n        0.5 1.0 0.3\n"
      "        2.0 4.0 0.0\n        2.0 5.0 0.2\n        3.0 6.0 0.4\n",
      "u.yml", "u");
  EXPECT_NEAR(unsorted.index(0.75).n, 1.5, 1e-15);
  // Approaching 2.0 from below the first of its two rows counts (n 4.0), so 1.5 gives 2.0 + 0.5 *
  // 2.0 = 3.0.
  EXPECT_NEAR(unsorted.index(1.5).n, 3.0, 1e-15);
  EXPECT_EQ(unsorted.index(2.0).n, 5.0);  // the later of two rows at one wavelength
  // Above 2.0 the later row counts (k 0.2), so 2.5 gives (0.2 + 0.4) / 2 = 0.3.
  EXPECT_NEAR(unsorted.index(2.5).k, 0.3, 1e-15);

  std::string m;
  const Page k_only =
      Page::parse("DATA:\n  - type: tabulated k\n    data: 1.0 0.5\n", "k.yml", "k");
  // A page of k alone is read without fault; only asking it for an index fails.
  EXPECT_EQ(kind_thrown([&] { k_only.index(1.0); }, m), Error::Kind::Index);
  EXPECT_NE(m.find("gives k only"), std::string::npos) << m;
  const Page n2 =
      Page::parse("DATA:\n  - type: tabulated n2\n    data: 1.0 3e-20\n", "n2.yml", "n2");
  EXPECT_TRUE(n2.nonlinear_only());
  EXPECT_EQ(kind_thrown([&] { n2.index(1.0); }, m), Error::Kind::Index);

  const Page twice = Page::parse(
      "DATA:\n  - type: formula 5\n    wavelength_range: 0.5 1.5\n    coefficients: 1.5\n"
      "  - type: tabulated nk\n    data: |\n        0.5 9 0.01\n        1.5 9 0.03\n",
      "t.yml", "t");
  // n comes from the first entry, the formula, so the table's 9 is ignored, while k is
  // interpolated from the table: 0.02 at 1.0.
  EXPECT_EQ(twice.index(1.0).n, 1.5);
  EXPECT_NEAR(twice.index(1.0).k, 0.02, 1e-15);
}

// Faults of a page file: the message names the file and the line the fault is on.
TEST(Pages, MalformedPagesNameFileAndLine) {
  const std::string head = "# a page\nREFERENCES: |\n    someone\nDATA:\n";
  const struct {
    std::string body;
    int line;
    const char* says;
  } cases[] = {
      {"  - type: tabulated nk\n    data: |\n        0.5 1 0\n        0.6 1,2 0\n", 8, "\"1,2\""},
      {"  - type: tabulated nk\n    data: |\n        0.5 1 0\n\n        0.7 1\n", 9, "3 numbers"},
      {"  - type: tabulated n\n    data: |\n        0 1.5\n", 7, "above 0"},
      {"  - type: tabulated n\n    data: |\n        0.5 inf\n", 7, "\"inf\""},
      {"  - type: tabulated nk\n    data:\n", 5, "without its data"},
      {"  - type: formula 7\n    wavelength_range: 1 2\n    coefficients: 1 2 3 4 5 6 7\n", 7,
       "1 to 6 coefficients"},
      {"  - type: formula 1\n    wavelength_range: 2\n    coefficients: 1\n", 6,
       "wavelength_range"},
      {"  - type: formula 1\n    wavelength_range: 2 1\n    coefficients: 1\n", 6, "not a range"},
      {"  - type: formula 1\n    wavelength_range: 1 2\n    coefficients: 1 x\n", 7, "\"x\""},
      {"  - type: formula 10\n", 5, "unknown data type \"formula 10\""},
      {"  - type: tabulated\n", 5, "unknown data type"},
      {"  - type: [formula, 1]\n", 5, "type is not text"},
      {"  - type: tabulated n\n    data: |\n        0.5 1.5\n  - [oops\n", 9, "not valid YAML"},
      {"  - just text\n", 5, "not a map"},
      {"  []\n", 5, "no DATA entries"},
  };
  for (const auto& c : cases) {
    std::string m;
    EXPECT_EQ(kind_thrown([&] { Page::parse(head + c.body, "dir/page.yml", "page"); }, m),
              Error::Kind::Page)
        << c.body;
    // A case with no line would expect the file name alone before the message.
    const std::string where =
        c.line > 0 ? "dir/page.yml, line " + std::to_string(c.line) + ": " : "dir/page.yml: ";
    // rfind at position 0 tests that the message starts with the file and line.
    EXPECT_EQ(m.rfind(where, 0), 0u) << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
  }
}

}  // namespace
