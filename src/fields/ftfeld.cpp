// Near field, far field and their widths from the samples of one field solution.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "fields/internal.h"
#include "modes/farfield.h"
#include "modes/width.h"
#include "output/format.h"

namespace fields {

namespace {

constexpr double kRtoDeg = 57.29577950560105;
constexpr int kMaxAngles = 363;

using output::Line;

// Phase in degrees; 0 for a value whose magnitude is zero in single precision.
double phase_deg(state::cplx e) {
  // |e| is at least the larger part, and a part of 2^-140 or more is no zero as a float.
  const double part = std::max(std::fabs(e.real()), std::fabs(e.imag()));
  if (!(part >= 0x1p-140) && static_cast<float>(std::abs(e)) == 0.0f) return 0;
  return std::atan2(e.imag(), e.real()) * kRtoDeg;
}

// Items of one file line, 12 columns each, separated by TABs, into row.
const std::string& tab_row(std::string& row, std::initializer_list<double> values) {
  row.clear();
  output::append_ES_row<12, 4>(row, '\t', values);
  return row;
}

std::string tab_header(std::initializer_list<const char*> names) {
  std::string row;
  for (const char* n : names) {
    if (!row.empty()) row += '\t';
    output::append_A(row, 12, n);
  }
  return row;
}

// Listing line of a width: the measured value (prefix, value, unit), or why there is none.
std::string width_line(WidthStatus st, double w, const char* prefix, const char* unit,
                       const std::string& what, const char* range) {
  switch (st) {
    case WidthStatus::kMeasured:
      return Line().A(prefix).E(12, 6, w).A(unit).str();
    case WidthStatus::kTooFewSamples:
      return " NO FWHP OF THE " + what + ": FEWER THAN 2 SAMPLES.";
    case WidthStatus::kNotFinite:
      return " NO FWHP OF THE " + what + ": " + (*range ? "SAMPLES" : "FIELD") + " NOT FINITE.";
    case WidthStatus::kNoHalfPower:
      break;
  }
  // An empty range: the exact pattern over the whole field.
  return " NO FWHP OF THE " + what + ": THE INTENSITY DOES NOT FALL TO HALF ITS PEAK ON BOTH " +
         "SIDES" + (*range ? std::string(" WITHIN THE ") + range : std::string()) + ".";
}

WidthStatus status_of(const modes::Width& w) {
  switch (w.status) {
    case modes::WidthStatus::kMeasured:
      return WidthStatus::kMeasured;
    case modes::WidthStatus::kNotFinite:
      return WidthStatus::kNotFinite;
    case modes::WidthStatus::kNoHalfPower:
      break;
  }
  return WidthStatus::kNoHalfPower;
}

// Root-finding tolerances of the exact widths: positions (XU) and angles (radians).
constexpr double kNearTolerance = 1e-10;
constexpr double kFarTolerance = 1e-9;

// The far-field width on the exact pattern. The asked angles (degrees) with their intensities
// (normalized by scale) are the scan, with the angles the pattern needs beside them where it
// can change faster than their step.
double exact_far_width(const modes::FarField& ff, int n, const double* angles_deg,
                       const double* values, double scale, double dtheta_deg, WidthStatus& status) {
  std::vector<double> x, y;
  for (int i = 0; i < n; ++i) {
    x.push_back(angles_deg[i] / kRtoDeg);
    y.push_back(values[i] * scale);
  }
  const double top = n > 0 ? std::fabs(x.front()) : 0;
  std::vector<double> extra = ff.extra_scan(top, dtheta_deg / kRtoDeg);
  if (!extra.empty()) {
    std::vector<std::pair<double, double>> all;
    for (std::size_t i = 0; i < x.size(); ++i) all.emplace_back(x[i], y[i]);
    for (double t : extra) all.emplace_back(t, ff.intensity(t));
    std::sort(all.begin(), all.end());
    x.clear();
    y.clear();
    for (const auto& [t, v] : all) {
      if (!x.empty() && t == x.back()) continue;
      x.push_back(t);
      y.push_back(v);
    }
  }
  const modes::Width w = modes::half_power_width([&](double t) { return ff.intensity(t); },
                                                 std::move(x), kFarTolerance, std::move(y));
  status = status_of(w);
  return w.status == modes::WidthStatus::kMeasured ? w.width * kRtoDeg
                                                   : std::numeric_limits<double>::quiet_NaN();
}

// Integral of f over the positions of grid; 0 when the integration fails (reported).
double integral(state::State& s, Int4Grid& grid, const double* f) {
  if (grid.fail() != 0) {
    PFAIL(s, grid.fail());
    return 0;
  }
  return grid.integrate(f);
}

}  // namespace

void NRMLZF(state::State& s, Samples& S, int N) {
  auto& ft = s.fourtr;
  if (N <= 3) return;
  Int4Grid grid;
  grid.set(ft.XXFT.data(), N);
  double a = integral(s, grid, S.data());
  // A failed integration, a zero integral or a negative quotient leaves the samples as they are.
  if (a == 0) return;
  const double q = s.qeffir.PFIELD / a;
  if (!(q >= 0) || !std::isfinite(q)) return;
  a = std::sqrt(q);
  for (int i = 1; i <= N; ++i) {
    ft.FYXFT(i) *= a;
    S(i) = std::norm(ft.FYXFT(i));
  }
  // No check integral: its value was never used, and on these positions it cannot fail.
}

void FTFELD(state::State& s, const modes::Profile* exact, modes::Phases* phases) {
  auto& ft = s.fourtr;
  auto& io = s.io;
  const bool listing_on = s.fileflag.MODOUT > 0;
  if (ft.PRINTF != 0) state::listing(s, "1");

  // Merge samples that coincide (the end of one layer and the start of the next).
  Samples S;
  const int icnt = std::clamp(ft.ICNT, 0, 520);
  const double tol = 0.0001 * ft.DX;
  double p = 1e30;
  int n = 0;
  for (int i = 1; i <= icnt; ++i) {
    if (n > 0 && std::fabs(ft.XXFT(i) - p) < tol) {
      ft.FYXFT(n) = ft.FYXFT(i);
    } else {
      ++n;
      ft.XXFT(n) = ft.XXFT(i);
      ft.FYXFT(n) = ft.FYXFT(i);
      p = ft.XXFT(i);
    }
    S(n) = std::norm(ft.FYXFT(n));
  }

  // A sample that is not finite (a field carried over a range too long for the arithmetic)
  // leaves the solution without widths and far field; the listing says so.
  int bad = 0;
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(ft.FYXFT(i).real()) || !std::isfinite(ft.FYXFT(i).imag())) ++bad;
  if (bad > 0 && listing_on) {
    state::listing(s, "");
    state::listing(s, " *** WARNING ...  " + std::to_string(bad) + " OF " + std::to_string(n) +
                          " FIELD SAMPLES ARE NOT FINITE (NaN OR INFINITY).");
  }

  NRMLZF(s, S, n);

  // The near-field width: on the exact intensity when the field is known in closed form,
  // otherwise between the samples.
  WidthStatus near;
  if (exact != nullptr) {
    const modes::Width w = modes::near_width(*exact, kNearTolerance);
    near = status_of(w);
    s.fulwid.FWHPN =
        near == WidthStatus::kMeasured ? w.width : std::numeric_limits<double>::quiet_NaN();
  } else {
    near = WIDTH(n, ft.XXFT.data(), S.data(), s.fulwid.FWHPN);
  }
  if (listing_on) {
    state::listing(s, "");
    state::listing(s, width_line(near, s.fulwid.FWHPN, " FWHP OF THE NEAR FIELD IS  ", " MICRONS",
                                 "NEAR FIELD", exact != nullptr ? "" : "SAMPLES"));
  }

  // Near-field block.
  auto& nf = io.unit(5);
  if (s.fileflag.NFOUT > 0 && nf.is_open()) {
    if (s.outflag.CRICKET) nf.line("*");
    nf.line(tab_header({"XXFT", "NFINT", "PHASE", "NFREAL", "NFIMAG"}));
    std::string row;
    for (int i = 1; i <= n; ++i) {
      const state::cplx e = ft.FYXFT(i);
      nf.line(tab_row(row, {ft.XXFT(i), std::norm(e), phase_deg(e), e.real(), e.imag()}));
    }
  }

  // Far field.
  int nf_angles = 0;
  std::array<double, kMaxAngles + 1> ffield{}, ffphas{}, thetaa{};  // 1-based
  if (s.plot.IFFPLT != 0) {
    const auto& lc = s.laycom;
    double pzero;
    if (lc.KXTL == 0) {
      const int last = std::clamp(lc.LN - 1, 1, state::layer_capacity(s));
      pzero = lc.XL(1) + (lc.XL(last) - lc.XL(1)) / 2;
    } else {
      double sum = 0;
      for (int l = 2; l <= std::min(lc.LN - 1, state::layer_capacity(s)); ++l) sum += lc.TL(l);
      pzero = sum / 2;
    }
    Samples xft, re, im;
    for (int i = 1; i <= n; ++i) {
      xft(i) = ft.XXFT(i) - pzero;
      re(i) = ft.FYXFT(i).real();
      im(i) = ft.FYXFT(i).imag();
    }
    if (exact == nullptr && (n < 4 || bad > 0)) {
      // Asked for but not computed: no width of an earlier solution stands for this one.
      s.fulwid.FWHPF = std::numeric_limits<double>::quiet_NaN();
      state::listing(s, bad > 0 ? " ---FIELD SAMPLES NOT FINITE, NO FAR FIELD CALCULATION"
                                : " ---NOT ENOUGH POINTS FOR FAR FIELD CALCULATION");
    } else {
      const int ntheta = std::clamp(ft.NTHETA, 0, 180);
      const int nc = ntheta + 1;
      nf_angles = 2 * ntheta + 1;
      // Obliquity factor. A far-field index below 1 takes the principal complex root of
      // NBAR2 - sin^2; an index of 0 or less leaves the factor out (1 at every angle).
      const double nbar = ft.NBARFF;
      const bool oblique = nbar > 0 && lc.KO != 0;
      const double btak0n = oblique ? (s.matsys.WZ / (lc.KO * nbar)).real() : 0;
      auto g2 = [&](double c, double sn) {
        return oblique ? modes::obliquity2(nbar, btak0n, c, sn) : 1.0;
      };
      double ffmax = 0;
      if (exact != nullptr) {
        // The Fourier integral of the whole field at each angle, exactly, by the core; the
        // obliquity factor as for the samples. The modes of a point share their boundaries,
        // and so the phases there.
        const modes::FarPattern fp =
            modes::far_pattern(*exact, lc.KO, ntheta, ft.DTHETA / kRtoDeg, pzero,
                               oblique ? nbar : 0.0, btak0n, phases);
        for (int i = 0; i < nf_angles; ++i) {
          ffield[i + 1] = fp.intensity[static_cast<std::size_t>(i)];
          ffphas[i + 1] = fp.phase_deg[static_cast<std::size_t>(i)];
        }
        ffmax = fp.largest;
      } else {
        Int4Grid grid;
        grid.set(xft.data(), n);
        const double b1 = integral(s, grid, re.data());
        const double b2 = integral(s, grid, im.data());
        const double g0sq = oblique ? std::pow(2 * (nbar + btak0n) / (nbar + 1), 2) : 1.0;
        ffield[nc] = (b1 * b1 + b2 * b2) * g0sq;
        ffphas[nc] = std::atan2(b2, b1) * kRtoDeg;
        ffmax = ffield[nc];
        const double step = ft.DTHETA / kRtoDeg;
        double theta = 0;
        // The four integrals of an angle, of re cos, re sin, im cos and im sin, as sums of the
        // method's weights times the integrands; the weights times re and im are taken once.
        Samples wre, wim;
        if (grid.fail() == 0) {
          grid.weights(wre.data());
          for (int i = 1; i <= n; ++i) {
            wim(i) = wre(i) * im(i);
            wre(i) *= re(i);
          }
        }
        PhasorGrid phasor;
        phasor.set(xft.data(), n);
        // The angles first, then the four integrals of all of them.
        std::array<double, kMaxAngles> sines, cosines, kx;
        for (int ith = 1; ith <= ntheta; ++ith) {
          theta += step;
          sines[ith - 1] = std::sin(theta);
          cosines[ith - 1] = std::cos(theta);
          kx[ith - 1] = lc.KO * sines[ith - 1];
        }
        std::array<double, 4 * kMaxAngles> sums;
        if (grid.fail() == 0) {
          phasor.sums(ntheta, kx.data(), wre.data(), wim.data(), sums.data());
        } else {
          std::fill_n(sums.begin(), 4 * ntheta, 0.0);
          for (int k = 0; k < 4 * ntheta; ++k) PFAIL(s, grid.fail());
        }
        for (int ith = 1; ith <= ntheta; ++ith) {
          const double sn = sines[ith - 1], c = cosines[ith - 1];
          const double* a = sums.data() + 4 * (ith - 1);
          const double a1 = a[0], a2 = a[1], a3 = a[2], a4 = a[3];
          const double gsq = g2(c, sn);
          auto put = [&](int idx, double u, double v) {
            ffield[idx] = (u * u + v * v) * gsq;
            ffphas[idx] = (u == 0 && v == 0) ? 0 : std::atan2(u, v) * kRtoDeg;
            ffmax = std::max(ffmax, ffield[idx]);
          };
          put(nc + ith, a2 + a3, a1 - a4);
          put(nc - ith, -a2 + a3, a1 + a4);
        }
      }

      // Normalize to the peak (a far field of zero stays zero) and set the angles.
      double th = -ntheta * ft.DTHETA;
      for (int i = 1; i <= nf_angles; ++i) {
        if (std::fabs(th) < 0.0001 * ft.DTHETA) th = 0;
        thetaa[i] = th;
        if (ffmax > 0) ffield[i] /= ffmax;
        th += ft.DTHETA;
      }
      auto& ff = io.unit(6);
      if (s.fileflag.FFOUT > 0 && ff.is_open()) {
        if (s.outflag.CRICKET) ff.line("*");
        ff.line(tab_header({"THETA", "FFIELD", "FFPHASE"}));
        std::string row;
        for (int i = 1; i <= nf_angles; ++i)
          ff.line(tab_row(row, {thetaa[i], ffield[i], ffphas[i]}));
      }
      WidthStatus far;
      if (exact != nullptr) {
        const modes::FarField pattern(*exact, lc.KO, pzero, oblique ? nbar : 0.0, btak0n);
        s.fulwid.FWHPF = exact_far_width(pattern, nf_angles, thetaa.data() + 1, ffield.data() + 1,
                                         ffmax, ft.DTHETA, far);
      } else {
        far = WIDTH(nf_angles, thetaa.data() + 1, ffield.data() + 1, s.fulwid.FWHPF);
      }
      if (listing_on) {
        state::listing(s, "");
        state::listing(s, width_line(far, s.fulwid.FWHPF, " FWHP OF THE FAR FIELD IS ", "  DEGREES",
                                     "FAR FIELD", "ANGLES"));
      }
    }
  }

  // Listing table of both patterns.
  if (ft.PRINTF != 0 && listing_on) {
    const std::string dashes = " " + std::string(96, '-');
    state::listing(s, dashes);
    state::listing(s, Line()
                          .A(" ")
                          .T(7)
                          .A("X COORD.")
                          .T(23)
                          .A("NF REAL")
                          .T(37)
                          .A("NF IMAG.")
                          .T(51)
                          .A("NF INTENSITY")
                          .T(67)
                          .A("THETA")
                          .T(75)
                          .A("FF INTENSITY"));
    state::listing(s, Line().A("+").T(110).A("PHASE"));
    state::listing(s, dashes);
    for (int i = 1; i <= std::max(n, nf_angles); ++i) {
      if (i <= n) {
        const state::cplx e = ft.FYXFT(i);
        state::listing(s, Line()
                              .A(" ")
                              .I(4, i)
                              .A(" X=")
                              .X(2)
                              .F(7, 3, ft.XXFT(i))
                              .X(3)
                              .A("(")
                              .E(13, 6, e.real())
                              .A(",")
                              .E(13, 6, e.imag())
                              .A(")")
                              .X(2)
                              .E(13, 6, std::norm(e)));
        state::listing(s, Line().A(" ").T(107).F(8, 3, phase_deg(e)));
      } else {
        state::listing(s, "");
      }
      if (i <= nf_angles)
        state::listing(s, Line().A(" ").T(67).F(7, 3, thetaa[i]).X(2).E(13, 6, ffield[i]));
    }
    state::listing(s, "1");
  }
}

}  // namespace fields
