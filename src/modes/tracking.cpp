// The assignment: the Hungarian method (Kuhn-Munkres with potentials, O(n^3)) on a square
// matrix padded so that leaving a mode unmatched costs 1 and a match costs 2 - overlap: the
// total is then rows + cols - (total overlap), so its minimum is the largest total overlap.
// Refused pairs cost more than leaving both unmatched, so they are never taken.
#include "modes/tracking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modes {

std::vector<int> match_modes(const std::vector<std::vector<double>>& overlap, double min_overlap) {
  const int rows = static_cast<int>(overlap.size());
  const int cols = rows ? static_cast<int>(overlap.front().size()) : 0;
  std::vector<int> out(static_cast<std::size_t>(cols), -1);
  if (rows == 0 || cols == 0) return out;
  // Square of size rows + cols: row i may take column j (cost 2 - overlap, or 5 where
  // refused) or its own dummy column cols + i (cost 1: unmatched); column j its dummy row.
  const int n = rows + cols;
  auto cost = [&](int i, int j) -> double {
    if (i < rows && j < cols) {
      const double o = overlap[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      return std::isfinite(o) && o >= min_overlap ? 2 - o : 5;
    }
    if (i < rows) return j - cols == i ? 1 : 5;  // row i left unmatched
    if (j < cols) return i - rows == j ? 1 : 5;  // column j left unmatched
    return 0;                                    // dummy with dummy
  };
  // Potentials u, v; p[j] = row assigned to column j (1-based, 0 = none).
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(static_cast<std::size_t>(n + 1), 0), v(static_cast<std::size_t>(n + 1), 0);
  std::vector<int> p(static_cast<std::size_t>(n + 1), 0), way(static_cast<std::size_t>(n + 1), 0);
  for (int i = 1; i <= n; ++i) {
    p[0] = i;
    int j0 = 0;
    std::vector<double> minv(static_cast<std::size_t>(n + 1), inf);
    std::vector<char> used(static_cast<std::size_t>(n + 1), 0);
    do {
      used[static_cast<std::size_t>(j0)] = 1;
      const int i0 = p[static_cast<std::size_t>(j0)];
      double delta = inf;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[static_cast<std::size_t>(j)]) continue;
        const double cur =
            cost(i0 - 1, j - 1) - u[static_cast<std::size_t>(i0)] - v[static_cast<std::size_t>(j)];
        if (cur < minv[static_cast<std::size_t>(j)]) {
          minv[static_cast<std::size_t>(j)] = cur;
          way[static_cast<std::size_t>(j)] = j0;
        }
        if (minv[static_cast<std::size_t>(j)] < delta) {
          delta = minv[static_cast<std::size_t>(j)];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (used[static_cast<std::size_t>(j)]) {
          u[static_cast<std::size_t>(p[static_cast<std::size_t>(j)])] += delta;
          v[static_cast<std::size_t>(j)] -= delta;
        } else {
          minv[static_cast<std::size_t>(j)] -= delta;
        }
      }
      j0 = j1;
    } while (p[static_cast<std::size_t>(j0)] != 0);
    do {
      const int j1 = way[static_cast<std::size_t>(j0)];
      p[static_cast<std::size_t>(j0)] = p[static_cast<std::size_t>(j1)];
      j0 = j1;
    } while (j0);
  }
  for (int j = 1; j <= cols; ++j) {
    const int i = p[static_cast<std::size_t>(j)] - 1;
    if (i < rows && cost(i, j - 1) < 5) out[static_cast<std::size_t>(j - 1)] = i;
  }
  return out;
}

std::vector<int> ModeTracker::next(const std::vector<std::vector<double>>& overlap, int count,
                                   double min_overlap) {
  std::vector<int> ids(static_cast<std::size_t>(std::max(count, 0)), -1);
  if (!overlap.empty() && static_cast<int>(overlap.size()) == static_cast<int>(last_.size())) {
    const std::vector<int> m = match_modes(overlap, min_overlap);
    for (std::size_t j = 0; j < ids.size() && j < m.size(); ++j)
      if (m[j] >= 0) ids[j] = last_[static_cast<std::size_t>(m[j])];
  }
  for (int& id : ids)
    if (id < 0) id = issued_++;
  last_ = ids;
  return ids;
}

}  // namespace modes
