// Mode matching against every assignment tried by brute force, and identities along sweeps.
#include "modes/tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double>>;

// The largest total overlap over all partial matchings, by trying every injection of the
// smaller side into the larger (pairs below min count as unmatched).
double best_total(const Matrix& o, double min) {
  const std::size_t rows = o.size(), cols = o.front().size();
  std::vector<int> perm(std::max(rows, cols));
  std::iota(perm.begin(), perm.end(), 0);
  double best = 0;
  do {
    double total = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t j = static_cast<std::size_t>(perm[i]);
      if (j < cols && o[i][j] >= min) total += o[i][j];
    }
    best = std::max(best, total);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

TEST(Tracking, AssignmentHasTheLargestTotalOverlap) {
  std::uint64_t seed = 12345;
  auto uniform = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t rows = 1 + trial % 6, cols = 1 + (trial / 6) % 6;
    Matrix o(rows, std::vector<double>(cols));
    for (auto& r : o)
      for (double& x : r) x = uniform();
    const std::vector<int> m = modes::match_modes(o, 0.5);
    ASSERT_EQ(m.size(), cols);
    double total = 0;
    std::vector<int> taken;
    for (std::size_t j = 0; j < cols; ++j) {
      if (m[j] < 0) continue;
      EXPECT_GE(o[static_cast<std::size_t>(m[j])][j], 0.5);
      total += o[static_cast<std::size_t>(m[j])][j];
      taken.push_back(m[j]);
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_TRUE(std::adjacent_find(taken.begin(), taken.end()) == taken.end()) << "a row twice";
    EXPECT_NEAR(total, best_total(o, 0.5), 1e-12) << "trial " << trial;
  }
}

TEST(Tracking, NotGreedy) {
  // Greedy would give row 0 its best column (0.95) and leave row 1 with 0.1 (refused):
  // total 0.95. The assignment takes 0.9 + 0.9.
  const Matrix o = {{0.95, 0.9}, {0.9, 0.1}};
  EXPECT_EQ(modes::match_modes(o), (std::vector<int>{1, 0}));
}

TEST(Tracking, IdentitiesThroughACrossingAndModesThatComeAndGo) {
  modes::ModeTracker t;
  EXPECT_EQ(t.next({}, 2), (std::vector<int>{0, 1}));
  // The two modes change order (a crossing): each keeps its identity.
  EXPECT_EQ(t.next({{0.02, 0.99}, {0.98, 0.01}}, 2), (std::vector<int>{1, 0}));
  // A third mode appears above cut-off: a new identity; the others keep theirs.
  EXPECT_EQ(t.next({{0.97, 0.0, 0.03}, {0.0, 0.99, 0.0}}, 3), (std::vector<int>{1, 0, 2}));
  // Mode 0 goes; a field of another shape is not taken for it.
  EXPECT_EQ(t.next({{0.98, 0.0}, {0.1, 0.2}, {0.0, 0.99}}, 2), (std::vector<int>{1, 2}));
  // A point without modes, then modes again: all new.
  EXPECT_EQ(t.next({}, 0), (std::vector<int>{}));
  EXPECT_EQ(t.next({}, 1), (std::vector<int>{3}));
}

}  // namespace
