// The normalization weight of the guess methods' characteristic value.
#include "modes/matrix.h"

#include <algorithm>
#include <cmath>

namespace modes::matrix {

// Returns sqrt(4 / sum) when that is a normal, finite value; for example, four values of magnitude
// 1 give a sum of 4 and a weight of 1. Otherwise it divides each value by the largest real or
// imaginary part, big, and returns 2 / (big * sqrt(scaled)), which is the same weight because sum
// = big^2 * scaled. If big is zero or not finite, it returns 1.
double normalization_weight(const Boundaries& b) {
  const double sum = absq(b.sm1) + absq(b.sm2) + absq(b.sm3) + absq(b.sm4);
  if (sum == 0) return 1.0;
  if (std::isnormal(sum) && std::isfinite(4 / sum)) return std::sqrt(4 / sum);
  const cplx v[4] = {b.sm1, b.sm2, b.sm3, b.sm4};
  double big = 0;
  for (const cplx& z : v) big = std::max({big, std::fabs(z.real()), std::fabs(z.imag())});
  if (big == 0 || !std::isfinite(big)) return 1.0;
  double scaled = 0;
  for (const cplx& z : v) scaled += absq(z / big);
  return 2 / (big * std::sqrt(scaled));
}

}  // namespace modes::matrix
