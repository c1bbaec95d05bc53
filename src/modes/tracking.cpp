// The assignment: the Hungarian method (Kuhn-Munkres with potentials, O(n^3)) on a square
// matrix padded so that leaving a mode unmatched costs 1 and a match costs 2 - overlap: the
// total is then rows + cols - (total overlap), so its minimum is the largest total overlap.
// Refused pairs cost more than leaving both unmatched, so they are never taken.
#include "modes/tracking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modes/quadrature.h"

namespace modes {

namespace {

// The integral over t >= 0 of (va e^{i ka t}) conj(vb e^{i kb t}): two fields that decay away
// from the point where they are va and vb (Im ka, Im kb > 0).
cplx tail_inner(cplx va, cplx ka, cplx vb, cplx kb) {
  const cplx q = ka - std::conj(kb);
  return va * std::conj(vb) * cplx(0, 1) / q;
}

// |ab|^2 / (aa bb) in [0, 1]; 0 when a norm is not positive and finite.
double normalised(cplx ab, double aa, double bb) {
  if (!(aa > 0) || !(bb > 0) || !std::isfinite(aa) || !std::isfinite(bb)) return 0;
  const double o = std::norm(ab) / (aa * bb);
  return std::isfinite(o) ? std::clamp(o, 0.0, 1.0) : 0;
}

// Field a moved by `da` along x (Profile::shifted without the copy: every end plus da) and
// field b where it stands.
struct Pair {
  const Profile& a;
  const Profile& b;
  double da = 0;
  double end_a(double x) const { return da == 0 ? x : x + da; }
};

// The boundaries of either field within their common range, sorted, each once (its finite ends
// included); empty when the fields do not meet.
std::vector<double> common_cuts(const Pair& p) {
  std::vector<double> cut;
  if (p.a.size() == 0 || p.b.size() == 0) return cut;
  const double lo = std::max(p.end_a(p.a.lo()), p.b.lo()),
               hi = std::min(p.end_a(p.a.hi()), p.b.hi());
  if (!(lo < hi)) return cut;
  std::vector<double> of[2];
  for (int n = 0; n < 2; ++n) {
    const Profile& f = n == 0 ? p.a : p.b;
    for (int i = 0; i < f.size(); ++i)
      for (double x : {f.segment(i).a, f.segment(i).b}) {
        if (n == 0) x = p.end_a(x);
        if (std::isfinite(x) && x >= lo && x <= hi) of[n].push_back(x);
      }
  }
  // The pieces of a profile lie in increasing x, so each list is sorted and a merge does;
  // anything else is sorted whole (the same cuts either way).
  cut.resize(of[0].size() + of[1].size());
  if (std::is_sorted(of[0].begin(), of[0].end()) && std::is_sorted(of[1].begin(), of[1].end())) {
    std::merge(of[0].begin(), of[0].end(), of[1].begin(), of[1].end(), cut.begin());
  } else {
    std::copy(of[1].begin(), of[1].end(), std::copy(of[0].begin(), of[0].end(), cut.begin()));
    std::sort(cut.begin(), cut.end());
  }
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  return cut;
}

// The pieces of a profile that hold the points of an increasing sequence: the first piece
// that reaches each. Where the pieces' ends increase (always, for a field of a stack) it steps
// along them; else it searches.
class PieceFinder {
 public:
  PieceFinder(const Profile& p, double shift) : p_(p), shift_(shift) {
    for (int i = 1; i < p.size() && sorted_; ++i) sorted_ = !(end(i) < end(i - 1));
  }
  const Segment& at(double x) {
    if (!sorted_) {
      int lo = 0, hi = p_.size() - 1;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (end(mid) < x)
          lo = mid + 1;
        else
          hi = mid;
      }
      return p_.segment(lo);
    }
    while (i_ + 1 < p_.size() && end(i_) < x) ++i_;
    return p_.segment(i_);
  }

 private:
  double end(int i) const { return shift_ == 0 ? p_.segment(i).b : p_.segment(i).b + shift_; }
  const Profile& p_;
  double shift_;
  bool sorted_ = true;
  int i_ = 0;
};

// The stretches between consecutive cuts, each with the piece of either field there and the
// number of Gauss sub-intervals it takes: (|k_a| + |k_b|) h <= 1 each, at least 1, at most 4096.
// Calls each(c, d, piece of a, piece of b, sub-intervals).
template <class Each>
void each_stretch(const Pair& p, const std::vector<double>& cut, Each each) {
  PieceFinder in_a(p.a, p.da), in_b(p.b, 0);
  for (std::size_t i = 0; i + 1 < cut.size(); ++i) {
    const double c = cut[i], d = cut[i + 1], h = d - c;
    if (!(h > 0)) continue;
    const Segment &sa = in_a.at(0.5 * (c + d)), &sb = in_b.at(0.5 * (c + d));
    const double scale = (std::abs(sa.k) + std::abs(sb.k)) * h;
    const int n =
        std::isfinite(scale) ? static_cast<int>(std::clamp(std::ceil(scale), 1.0, 4096.0)) : 4096;
    each(c, d, sa, sb, n);
  }
}

// The sub-intervals field_inner(a moved by da, b) takes.
long long pieces(const Pair& p) {
  long long n = 0;
  each_stretch(p, common_cuts(p),
               [&n](double, double, const Segment&, const Segment&, int k) { n += k; });
  return n;
}

}  // namespace

cplx field_inner(const Profile& a, const Profile& b) {
  const std::vector<double> cut = common_cuts({a, b});
  if (cut.empty()) return 0.0;
  cplx sum = 0.0;
  // Beyond the outermost boundaries both fields are tails: exact.
  if (!std::isfinite(std::max(a.lo(), b.lo()))) {
    const double c = cut.front();
    const Segment &sa = a.segment(0), &sb = b.segment(0);
    sum += tail_inner(value(sa, c), sa.k, value(sb, c), sb.k);
  }
  if (!std::isfinite(std::min(a.hi(), b.hi()))) {
    const double c = cut.back();
    const Segment &sa = a.segment(a.size() - 1), &sb = b.segment(b.size() - 1);
    sum += tail_inner(value(sa, c), sa.k, value(sb, c), sb.k);
  }
  each_stretch(
      {a, b}, cut, [&sum](double c, double d, const Segment& sa, const Segment& sb, int n) {
        const double h = d - c;
        auto f = [&](double x) { return value(sa, x) * std::conj(value(sb, x)); };
        for (int k = 0; k < n; ++k) {
          const double x0 = k == 0 ? c : c + h * k / n, x1 = k + 1 == n ? d : c + h * (k + 1) / n;
          sum += gauss10(f, x0, x1);
        }
      });
  return sum;
}

long long field_inner_pieces(const Profile& a, const Profile& b) { return pieces({a, b}); }

double field_overlap(const Profile& a, const Profile& b) {
  return normalised(field_inner(a, b), field_inner(a, a).real(), field_inner(b, b).real());
}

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

namespace {

// The moves a field is compared at: where it stands (0), and moved as the inner boundary
// nearest its field moved from one stack to the other (the boundary where |FY| is largest, the
// first of equals): a sweep of a layer's thickness moves every boundary beyond that layer, and
// the guide beyond it and its modes with them. Only that one move, however many boundaries
// moved (a mirror stack's period swept moves every one differently): each pair is compared at
// most twice. Stacks of different shape are compared where they stand.
std::vector<double> moves(const Profile& from, const Profile& to) {
  std::vector<double> out{0.0};
  if (from.size() != to.size()) return out;
  int peak = 0;
  double top = -1;
  for (int i = 1; i < from.size(); ++i) {
    const Segment& s = from.segment(i);
    if (!std::isfinite(s.a)) continue;
    const double v = std::abs(value(s, s.a));
    if (v > top) {
      top = v;
      peak = i;
    }
  }
  if (peak == 0) return out;
  const double d = to.segment(peak).a - from.segment(peak).a;
  if (std::isfinite(d) && std::fabs(d) > 1e-12 * (1 + std::fabs(to.segment(peak).a)))
    out.push_back(d);
  return out;
}

// The finite pieces of q of some length that lie apart from each other, taken in order: each
// holds at least one stretch of any comparison that covers it.
long long apart_pieces(const Profile& q) {
  long long n = 0;
  double end = -HUGE_VAL;
  for (int i = 0; i < q.size(); ++i) {
    const Segment& s = q.segment(i);
    if (std::isfinite(s.a) && std::isfinite(s.b) && s.b > s.a && s.a >= end) {
      ++n;
      end = s.b;
    }
  }
  return n;
}

}  // namespace

long long FieldTracker::work_of(const std::vector<Field>& fields, long long limit) const {
  // The assignment's square side is the mode count of both points.
  const double side = static_cast<double>(last_.size() + fields.size());
  if (!last_.empty() && !fields.empty() && side * side * side / 1000 > static_cast<double>(limit))
    return limit + 1;
  long long w =
      last_.empty() || fields.empty() ? 0 : static_cast<long long>(side * side * side / 1000);
  for (const Field& f : fields) {
    w += 1 + f.profile.size() / 32 + field_inner_pieces(f.profile, f.profile);
    if (w > limit) return w;
  }
  // Each pair as next compares it: where it stands and moved as its peak's boundary moved
  // (counted without moving it); each comparison also walks (and a move copies) both fields'
  // pieces, a 64th each.
  for (const Field& p : last_)
    for (const Field& f : fields) {
      if (p.polarization != f.polarization) continue;
      const long long walk = (p.profile.size() + f.profile.size()) / 64;
      const std::vector<double> shifts = moves(p.profile, f.profile);
      // Two fields that reach infinity on both sides meet on every finite piece of either, so
      // each comparison takes at least as many sub-intervals: enough to know a point with many
      // moves is over the limit without counting them.
      auto whole = [](const Profile& q) { return std::isinf(q.lo()) && std::isinf(q.hi()); };
      if (whole(p.profile) && whole(f.profile)) {
        const long long least =
            1 + walk + std::max(apart_pieces(p.profile), apart_pieces(f.profile));
        if (static_cast<double>(w) + static_cast<double>(least) * shifts.size() >
            static_cast<double>(limit))
          return limit + 1;
      }
      for (double d : shifts) {
        w += 1 + walk + pieces({p.profile, f.profile, d});
        if (w > limit) return w;
      }
    }
  return w;
}

std::vector<int> FieldTracker::next(std::vector<Field> fields, double min_overlap) {
  work_ = work_of(fields, kTrackWorkMax);
  if (work_ > kTrackWorkMax) {
    // Not one integral: the point's modes are new, and the next point is compared with none.
    last_.clear();
    last_norm_.clear();
    return tracker_.next({}, static_cast<int>(fields.size()), min_overlap);
  }
  // Each field's own integral is taken once.
  std::vector<double> norm;
  for (const Field& f : fields) norm.push_back(field_inner(f.profile, f.profile).real());
  std::vector<std::vector<double>> overlap;
  if (!fields.empty())
    for (std::size_t i = 0; i < last_.size(); ++i) {
      overlap.emplace_back();
      for (std::size_t j = 0; j < fields.size(); ++j) {
        // A mode is compared where it stands and moved with each block of layers that moved
        // (a lower cladding swept in thickness carries the guide and its modes); the best
        // overlap counts.
        double best = 0;
        if (last_[i].polarization == fields[j].polarization)
          for (double d : moves(last_[i].profile, fields[j].profile)) {
            const Profile moved = d == 0 ? last_[i].profile : last_[i].profile.shifted(d);
            best = std::max(
                best, normalised(field_inner(moved, fields[j].profile), last_norm_[i], norm[j]));
          }
        overlap.back().push_back(best);
      }
    }
  const std::vector<int> ids = tracker_.next(overlap, static_cast<int>(fields.size()), min_overlap);
  last_ = std::move(fields);
  last_norm_ = std::move(norm);
  return ids;
}

}  // namespace modes
