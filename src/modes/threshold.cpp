// The threshold gain: a root in the material gain of a set of layers, found by secant steps
// (Illinois steps once the root is bracketed) with a certified complete search at each gain.
#include "modes/threshold.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "modes/field.h"
#include "modes/integrals.h"
#include "modes/modefield.h"

namespace modes {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kHalvingsMax = 20;  // intermediate gains tried to follow the mode unambiguously
constexpr int kOrdersBelow = 2;   // orders located below the followed mode's present one
constexpr double kWindow = 0.25;  // half-width of a step's window of Re n_eff, in zero-gain gaps

std::string per_cm(double g) {
  char b[40];
  const auto end = std::to_chars(b, b + sizeof b, g, std::chars_format::general, 6).ptr;
  return std::string(b, end) + " /cm";
}

struct Solved {
  double g = 0;
  Mode mode;
  double h = 0;  // net modal gain minus the target, 1/cm
};

class Search {
 public:
  Search(const Stack& s, const ThresholdOptions& o, Threshold& out) : s_(s), o_(o), out_(out) {}

  // The mode at gain g, followed from the gains already solved; false (out_ set) on failure.
  bool at(double g, Solved& p, int depth = 0) {
    if (out_.searches >= o_.max_searches) {
      fail(ThresholdStatus::kUncertain,
           "the threshold did not converge in " + std::to_string(o_.max_searches) + " searches");
      return false;
    }
    if (!pts_.empty() && windowed(g, p)) return true;
    if (out_.searches >= o_.max_searches) {
      fail(ThresholdStatus::kUncertain,
           "the threshold did not converge in " + std::to_string(o_.max_searches) + " searches");
      return false;
    }
    Options so = o_.search;
    // Only the modes down to a few orders below the followed one are located (the whole
    // region is still counted and certified); they are all the following can need.
    if (so.max_modes == 0)
      so.max_modes = static_cast<int>(
          std::min<long long>(INT_MAX, 1LL + o_.mode + kOrdersBelow + (pts_.empty() ? 0 : shift_)));
    const Result r = solve(with_gain(s_, o_.layers, g), so);
    ++out_.searches;
    out_.evaluations += r.evaluations;
    if (!r.certified()) {
      fail(ThresholdStatus::kUncertain, "the search at a gain of " + per_cm(g) + ": " + r.message);
      return false;
    }
    int pick = -1;
    if (pts_.empty()) {
      if (o_.mode >= r.found()) {
        fail(ThresholdStatus::kModeLost, "no mode of order " + std::to_string(o_.mode) +
                                             " at zero gain (" + std::to_string(r.found()) +
                                             " modes)");
        return false;
      }
      pick = o_.mode;
      for (int i = 0; i < r.found(); ++i)
        if (i != pick)
          gap_ = std::min(gap_, std::abs(r.modes[static_cast<std::size_t>(i)].neff -
                                         r.modes[static_cast<std::size_t>(pick)].neff));
    } else {
      // The nearest mode to the prediction is taken when no other lies within four times
      // its distance; otherwise a gain halfway to the nearest solved one is solved first.
      const cplx pred = predict(g);
      double best = HUGE_VAL, second = HUGE_VAL;
      for (int i = 0; i < r.found(); ++i) {
        const double d = std::abs(r.modes[static_cast<std::size_t>(i)].neff - pred);
        if (d < best) {
          second = best;
          best = d;
          pick = i;
        } else {
          second = std::min(second, d);
        }
      }
      if (pick < 0 || !(4 * best <= second)) {
        const double near = nearest(g).g;
        if (depth < kHalvingsMax && std::fabs(g - near) > 0) {
          Solved mid;
          if (!at(0.5 * (g + near), mid, depth + 1)) return false;
          return at(g, p, depth + 1);
        }
        if (pick < 0) {
          fail(ThresholdStatus::kModeLost,
               "the mode left the guided region at a gain of " + per_cm(g));
          return false;
        }
      }
    }
    p.g = g;
    shift_ = std::max(0, pick - o_.mode);  // the mode's order now, above its order at zero gain
    p.mode = r.modes[static_cast<std::size_t>(pick)];
    p.h = -p.mode.loss_per_cm() - o_.target;
    pts_.push_back(p);
    return true;
  }

  // The distance in n_eff from the mode to its nearest neighbour at zero gain.
  double gap() const { return gap_; }

  // The mode at gain g from a certified search of a window of Re n_eff around its prediction
  // only (the steps after zero gain): taken when the nearest mode to the prediction lies
  // within a quarter of the window's half-width of it, so that the disk of four times its
  // distance lies inside the window, whose every mode was found; and no other found mode is
  // in that disk. Then no mode anywhere is nearer than four times its distance, as the full
  // search would require. False otherwise: the full search decides.
  bool windowed(double g, Solved& p) {
    const Options& given = o_.search;
    if (!std::isfinite(gap_) || given.neff_min > 0 || std::isfinite(given.neff_max)) return false;
    const cplx pred = predict(g);
    const double w = kWindow * gap_;
    Options so = given;
    so.max_modes = 0;
    so.neff_min = std::max(pred.real() - w, 0.5 * pred.real());
    so.neff_max = pred.real() + w;
    const Result r = solve(with_gain(s_, o_.layers, g), so);
    ++out_.searches;
    out_.evaluations += r.evaluations;
    if (!r.certified()) return false;
    int pick = -1;
    double best = HUGE_VAL, second = HUGE_VAL;
    for (int i = 0; i < r.found(); ++i) {
      const double d = std::abs(r.modes[static_cast<std::size_t>(i)].neff - pred);
      if (d < best) {
        second = best;
        best = d;
        pick = i;
      } else {
        second = std::min(second, d);
      }
    }
    const double rr = 4 * best, lo = so.neff_min, hi = so.neff_max;
    // Re QZ = a^2 - b^2 of every n_eff = a + ib within rr of the prediction lies in the window.
    const double top = pred.real() + rr, bottom = pred.real() - rr;
    const bool inside = pick >= 0 && rr <= second && top * top <= hi * hi && bottom > 0 &&
                        bottom * bottom - std::pow(std::fabs(pred.imag()) + rr, 2) >= lo * lo;
    if (!inside) return false;
    p.g = g;
    p.mode = r.modes[static_cast<std::size_t>(pick)];
    p.h = -p.mode.loss_per_cm() - o_.target;
    pts_.push_back(p);
    return true;
  }

  void fail(ThresholdStatus st, std::string why) {
    if (out_.status != ThresholdStatus::kInvalid) return;  // the first failure stands
    out_.status = st;
    out_.message = std::move(why);
  }

  void done(const Solved& p, ThresholdStatus st) {
    out_.gain = p.g;
    out_.mode = p.mode;
    out_.modal_gain = -p.mode.loss_per_cm();
    const Profile field(mode_field(with_gain(s_, o_.layers, p.g), p.mode.qz));
    const std::vector<double> share = shares(layer_integrals(field, false));
    out_.confinement = 0;
    for (int l : o_.layers)
      if (static_cast<std::size_t>(l) + 1 < share.size())
        out_.confinement += share[static_cast<std::size_t>(l) + 1];
    if (st == ThresholdStatus::kConverged) {
      out_.status = st;
      out_.message.clear();
    }
  }

 private:
  const Solved& nearest(double g) const {
    return *std::min_element(pts_.begin(), pts_.end(), [&](const Solved& a, const Solved& b) {
      return std::fabs(a.g - g) < std::fabs(b.g - g);
    });
  }
  // n_eff at g, linear in g through the two solved gains nearest to it.
  cplx predict(double g) const {
    const Solved& a = nearest(g);
    const Solved* b = nullptr;
    for (const Solved& q : pts_)
      if (q.g != a.g && (!b || std::fabs(q.g - g) < std::fabs(b->g - g))) b = &q;
    if (!b) return a.mode.neff;
    return a.mode.neff + (b->mode.neff - a.mode.neff) * ((g - a.g) / (b->g - a.g));
  }

  const Stack& s_;
  const ThresholdOptions& o_;
  Threshold& out_;
  std::vector<Solved> pts_;
  double gap_ = HUGE_VAL;
  int shift_ = 0;
};

std::string check_options(const Stack& s, const ThresholdOptions& o) {
  if (o.layers.empty()) return "no gain layer given";
  std::set<int> seen;
  for (int i : o.layers) {
    if (i < 0 || i >= static_cast<int>(s.layers.size()))
      return "gain layer " + std::to_string(i) + " is not a layer of the stack (0.." +
             std::to_string(s.layers.size() - 1) + ")";
    if (!seen.insert(i).second) return "gain layer " + std::to_string(i) + " is listed twice";
  }
  if (o.mode < 0) return "the mode order is negative";
  if (!std::isfinite(o.target)) return "the target modal gain is not a number";
  if (!(o.max_gain > 0) || !std::isfinite(o.max_gain)) return "the largest gain must be positive";
  if (!(o.tolerance > 0)) return "the tolerance must be positive";
  if (o.max_searches < 2) return "at least two searches are needed";
  return {};
}

}  // namespace

double mirror_loss_per_cm(double length_um, double r1, double r2) {
  return std::log(1 / (r1 * r2)) / (2 * length_um) * 1e4;
}

Stack with_gain(const Stack& stack, const std::vector<int>& layers, double g) {
  Stack t = stack;
  const double dk = g * stack.wavelength / (4 * kPi * 1e4);  // g = 2 k0 dkappa, k0 in 1/cm
  for (int i : layers) {
    Layer& y = t.layers[static_cast<std::size_t>(i)];
    const cplx n = std::sqrt(y.eps) - cplx(0, dk);
    y.eps = n * n;
  }
  return t;
}

Threshold threshold(const Stack& stack, const ThresholdOptions& o) {
  Threshold out;
  std::string why = check(stack);
  if (why.empty()) why = check_options(stack, o);
  if (!why.empty()) {
    out.message = why;
    return out;
  }
  Search s(stack, o, out);
  Solved p0, p1;
  if (!s.at(0, p0)) return out;
  if (p0.h == 0) {
    s.done(p0, ThresholdStatus::kConverged);
    return out;
  }
  // First step as if the whole mode saw the gain (the secant then learns the real share), but
  // no larger than moves n_eff a tenth of the way to its nearest neighbour even then: the
  // mode is followed by the straight line through the gains solved, which needs two.
  const double k0 = 2 * kPi / stack.wavelength * 1e4;  // 1/cm
  const double small = std::max(0.1 * s.gap() * 2 * k0, 1e-6);
  double g1 = std::clamp(-p0.h, -std::min(o.max_gain, small), std::min(o.max_gain, small));
  if (!s.at(g1, p1)) return out;
  Solved lo, hi;  // a bracket once the signs differ: h(lo) < 0 < h(hi)
  bool bracket = false;
  int kept = 0;  // Illinois: the same end kept this many times in a row
  auto take = [&](const Solved& p) {
    if (p.h < 0)
      lo = p;
    else
      hi = p;
  };
  if ((p0.h < 0) != (p1.h < 0)) {
    bracket = true;
    take(p0);
    take(p1);
  }
  for (;;) {
    if (p1.h == 0) {
      s.done(p1, ThresholdStatus::kConverged);
      return out;
    }
    double g;
    if (bracket) {
      double hl = lo.h, hh = hi.h;
      if (kept >= 2) (p1.h < 0 ? hh : hl) *= 0.5;  // the end kept twice counts half
      g = lo.g - hl * (hi.g - lo.g) / (hh - hl);
    } else {
      const double slope = (p1.h - p0.h) / (p1.g - p0.g);
      g = slope > 0 && std::isfinite(slope) ? p1.g - p1.h / slope : p1.g + 2 * (p1.g - p0.g);
      if (std::fabs(g) > o.max_gain) {
        const double edge = std::copysign(o.max_gain, g);
        if (p1.g == edge) {
          s.done(p1, ThresholdStatus::kNoThreshold);
          out.status = ThresholdStatus::kNoThreshold;
          out.message = "the target is not reached within a gain of " + per_cm(o.max_gain) +
                        " (net modal gain " + per_cm(out.modal_gain) + " there)";
          return out;
        }
        g = edge;
      }
    }
    if (std::fabs(g - p1.g) <= o.tolerance * std::max(std::fabs(p1.g), 1.0)) {
      s.done(p1, ThresholdStatus::kConverged);
      return out;
    }
    Solved p;
    if (!s.at(g, p)) return out;
    if (bracket) {
      const bool same = (p.h < 0) == (p1.h < 0);
      kept = same ? kept + 1 : 0;
      take(p);
    } else if ((p.h < 0) != (p1.h < 0)) {
      bracket = true;
      take(p1);
      take(p);
    }
    p0 = p1;
    p1 = p;
  }
}

}  // namespace modes
