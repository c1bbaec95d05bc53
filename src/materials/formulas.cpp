// The nine dispersion formulas, with wavelengths in micrometres:
//   1 Sellmeier          n^2 - 1 = C1 + sum C[i] l^2 / (l^2 - C[i+1]^2)      i = 2, 4, .. 16
//   2 Sellmeier-2        n^2 - 1 = C1 + sum C[i] l^2 / (l^2 - C[i+1])
//   3 polynomial         n^2     = C1 + sum C[i] l^C[i+1]
//   4 RefractiveIndex.INFO
//                        n^2     = C1 + C2 l^C3 / (l^2 - C4^C5) + C6 l^C7 / (l^2 - C8^C9)
//                                     + sum C[i] l^C[i+1]                    i = 10, 12, 14, 16
//   5 Cauchy             n       = C1 + sum C[i] l^C[i+1]                    i = 2, 4, .. 10
//   6 gases              n - 1   = C1 + sum C[i] / (C[i+1] - l^-2)           i = 2, 4, .. 10
//   7 Herzberger         n       = C1 + C2 / (l^2 - 0.028) + C3 / (l^2 - 0.028)^2
//                                     + C4 l^2 + C5 l^4 + C6 l^6
//   8 Retro              (n^2 - 1) / (n^2 + 2) = C1 + C2 l^2 / (l^2 - C3) + C4 l^2
//   9 Exotic             n^2     = C1 + C2 / (l^2 - C3) + C4 (l - C5) / ((l - C5)^2 + C6)
#include "materials/formulas.h"

#include <cmath>
#include <limits>

namespace materials {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// C(i), 1-based; 0 past the coefficients given.
struct Coefficients {
  const std::vector<double>& c;
  double operator()(int i) const {
    return i >= 1 && static_cast<std::size_t>(i) <= c.size() ? c[static_cast<std::size_t>(i - 1)]
                                                             : 0.0;
  }
};

double root_of_square(double n2) { return n2 >= 0 ? std::sqrt(n2) : kNaN; }

}  // namespace

int formula_coefficients(int type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
      return 17;
    case 5:
    case 6:
      return 11;
    case 7:
    case 9:
      return 6;
    case 8:
      return 4;
    default:
      return 0;
  }
}

double formula_index(int type, const std::vector<double>& coefficients, double l) {
  const Coefficients C{coefficients};
  const double l2 = l * l;
  double r = 0;
  switch (type) {
    case 1:
      r = 1 + C(1);
      for (int i = 2; i <= 16; i += 2) r += C(i) * l2 / (l2 - C(i + 1) * C(i + 1));
      return root_of_square(r);
    case 2:
      r = 1 + C(1);
      for (int i = 2; i <= 16; i += 2) r += C(i) * l2 / (l2 - C(i + 1));
      return root_of_square(r);
    case 3:
      r = C(1);
      for (int i = 2; i <= 16; i += 2) r += C(i) * std::pow(l, C(i + 1));
      return root_of_square(r);
    case 4:
      r = C(1) + C(2) * std::pow(l, C(3)) / (l2 - std::pow(C(4), C(5))) +
          C(6) * std::pow(l, C(7)) / (l2 - std::pow(C(8), C(9)));
      for (int i = 10; i <= 16; i += 2) r += C(i) * std::pow(l, C(i + 1));
      return root_of_square(r);
    case 5:
      r = C(1);
      for (int i = 2; i <= 10; i += 2) r += C(i) * std::pow(l, C(i + 1));
      return r;
    case 6:
      r = 1 + C(1);
      for (int i = 2; i <= 10; i += 2) r += C(i) / (C(i + 1) - 1 / l2);
      return r;
    case 7: {
      const double d = l2 - 0.028;
      return C(1) + C(2) / d + C(3) / (d * d) + C(4) * l2 + C(5) * l2 * l2 + C(6) * l2 * l2 * l2;
    }
    case 8: {
      const double a = C(1) + C(2) * l2 / (l2 - C(3)) + C(4) * l2;
      return root_of_square((1 + 2 * a) / (1 - a));
    }
    case 9: {
      const double d = l - C(5);
      return root_of_square(C(1) + C(2) / (l2 - C(3)) + C(4) * d / (d * d + C(6)));
    }
    default:
      return kNaN;
  }
}

}  // namespace materials
