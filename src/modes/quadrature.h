// Ten-point Gauss-Legendre rule, for integrands that vary little over a piece (a thin layer).
#pragma once

namespace modes {

// Nodes on [-1, 1] (positive half; the rule is symmetric) and their weights. Exact for
// polynomials up to degree 19; for a field of |k| h <= 1 times a phase of |q| h <= 1.2 the
// error is below 1e-20 of the integral's scale.
constexpr double kGaussNodes[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244,
                                   0.8650633666889845, 0.9739065285171717};
constexpr double kGaussWeights[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820,
                                     0.1494513491505806, 0.0666713443086881};

// The integral of f over [a, b].
template <class F>
auto gauss10(F&& f, double a, double b) {
  const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
  auto sum = kGaussWeights[0] * (f(mid - half * kGaussNodes[0]) + f(mid + half * kGaussNodes[0]));
  for (int i = 1; i < 5; ++i)
    sum += kGaussWeights[i] * (f(mid - half * kGaussNodes[i]) + f(mid + half * kGaussNodes[i]));
  return half * sum;
}

}  // namespace modes
