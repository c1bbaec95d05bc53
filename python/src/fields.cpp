// The field functions of a mode: its field at any x, the confinement factors of its layers, its
// far field and its half-power widths, all from the core's closed-form field of the mode.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bind.h"
#include "modes/farfield.h"
#include "modes/integrals.h"
#include "modes/leaky.h"
#include "modes/modefield.h"
#include "modes/width.h"

namespace py = pybind11;

namespace tarnix98py {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
// Returned by the width functions when a pattern has no half-power points, and for leaky modes,
// rather than raising.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The closed-form field of a mode and the factor that scales it to a unit integral of |FY|^2,
// with its phase turned so that FY is real and positive at the boundary where it is largest.
// A leaky mode's field grows into an outer layer: its integrals run over the stack and
// StackField's reach (six decay lengths) of each such layer.
struct Field {
  // The field as mode_field gives it, unscaled; field() copies it to stretch a leaky mode's outer
  // reach.
  modes::StackField boundary;
  modes::Profile profile;
  modes::LayerIntegrals integrals;
  // Multiplies every raw field value: it turns the phase and normalizes in one factor, so callers
  // apply it once per point (or its squared magnitude to an intensity).
  modes::cplx scale;
};

// Raises for a mode that did not converge, so every field function below fails before doing any
// work on such a mode.
Field field_of(const ModeRef& r) {
  if (!r.mode().converged)
    throw py::value_error("mode " + std::to_string(r.index) + " did not converge: it has no field");
  const modes::StackField f =
      modes::mode_field(modes::on_sheet(r.solved->stack, r.mode()), r.mode().qz);
  // The integrals are filled in only after out.profile exists, since they are taken over it.
  Field out{f, modes::Profile(f), {}, 0.0};
  out.integrals = modes::layer_integrals(out.profile, false);
  // Looks at the boundary values fy[1] to fy[layers-1] only; the strict > keeps the first of equal
  // magnitudes.
  modes::cplx peak = 0;
  for (std::size_t m = 1; m < static_cast<std::size_t>(f.layers); ++m)
    if (std::abs(f.fy[m]) > std::abs(peak)) peak = f.fy[m];
  // The negated test also catches a NaN total; a zero peak would make the phase factor divide by
  // zero.
  if (!(out.integrals.total > 0) || !std::isfinite(out.integrals.total) || peak == 0.0)
    throw py::value_error("mode " + std::to_string(r.index) + " has no finite field");
  // Example: peak = 2i and total = 4 give scale = (-2i)/2/2 = -0.5i, so peak * scale = 1, which is
  // real and positive, and the scaled |FY|^2 integrates to 4 * 0.25 = 1.
  out.scale = std::conj(peak) / std::abs(peak) / std::sqrt(out.integrals.total);
  return out;
}

// Turns a Python number or sequence into finite doubles; a scalar has ndim 0 and size 1, so it
// becomes a one-element vector.
std::vector<double> doubles(py::handle h, const char* what) {
  py::array_t<double, py::array::c_style | py::array::forcecast> a;
  try {
    // A failed conversion may either throw or return an empty handle; catching the throw sends
    // both cases to the single type_error below.
    a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  } catch (const py::error_already_set&) {
  }
  if (!a || a.ndim() > 1)
    throw py::type_error(std::string(what) + " must be a number or a one-dimensional array");
  // The c_style flag makes the buffer contiguous, which is what this pointer range needs.
  std::vector<double> v(a.data(), a.data() + a.size());
  for (double d : v)
    if (!std::isfinite(d)) throw py::value_error(std::string(what) + " must be finite numbers");
  return v;
}

// The far-field intensity of a profile at every angle (radians), the field scaled to unit
// integral: |G|^2 |T(k0 sin theta)|^2, G the obliquity factor of nbar (none when nbar <= 0).
modes::FarField far_field(const ModeRef& r, const Field& f, double nbar) {
  const double k0 = 2 * kPi / r.solved->stack.wavelength;
  // With nbar <= 0, both nbar and beta_n are passed as 0, which leaves the obliquity factor out.
  const double beta_n = nbar > 0 ? r.mode().neff.real() / nbar : 0;
  return modes::FarField(f.profile, k0, 0.0, nbar > 0 ? nbar : 0.0, beta_n);
}

// The half-power width of the far field (degrees): a scan of every half degree and the angles
// the pattern needs between them, then the half-power points by root-finding on the pattern.
double far_width(const ModeRef& r, const Field& f, double nbar) {
  const modes::FarField ff = far_field(r, f, nbar);
  std::vector<double> x;
  const double step = 0.5 * kDeg;
  // 361 angles from -90 to 90 degrees in half-degree steps (i = -180 gives -180 * 0.5 degrees,
  // which is -pi/2).
  for (int i = -180; i <= 180; ++i) x.push_back(i * step);
  for (double t : ff.extra_scan(kPi / 2, step)) x.push_back(t);
  // The extra angles fall anywhere in the range, so the scan is sorted and exact duplicates are
  // dropped before the root-finding on neighbouring samples.
  std::sort(x.begin(), x.end());
  x.erase(std::unique(x.begin(), x.end()), x.end());
  const modes::Width w =
      modes::half_power_width([&](double t) { return ff.intensity(t); }, std::move(x), 1e-9);
  // The width comes back in radians; dividing by kDeg gives degrees.
  return w.status == modes::WidthStatus::kMeasured ? w.width / kDeg : kNaN;
}

}  // namespace

void bind_fields(py::class_<ModeRef>& mode) {
  mode.def(
      "field",
      [](const ModeRef& r, py::object xs) {
        // The positions are checked before field_of, so a bad x raises TypeError or ValueError
        // even for a mode that did not converge.
        const std::vector<double> x = doubles(xs, "x");
        const Field f = field_of(r);
        const modes::Stack& st = r.solved->stack;
        const bool tm = st.polarization == modes::Polarization::kTM;
        const double k0 = 2 * kPi / st.wavelength;
        const modes::cplx neff = r.mode().neff, i(0, 1);
        const auto n = static_cast<py::ssize_t>(x.size());
        py::array_t<modes::cplx> main(n), across(n), along(n);
        auto a = main.mutable_unchecked<1>(), b = across.mutable_unchecked<1>(),
             c = along.mutable_unchecked<1>();
        // A leaky mode's growing tail is given wherever asked: its outer pieces are stretched
        // to reach the x given (the scale stays that of the integrals over the window).
        modes::Profile stretched;
        // Only a leaky profile is rebuilt; a guided one stays f.profile. Outside every segment the
        // field is left at 0, so asking for x beyond a wall gives 0.
        if (r.mode().leaky && !x.empty()) {
          modes::StackField b = f.boundary;
          const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
          const int last = b.layers;
          // Reach is counted in decay lengths: the distance times |k|. Example: x[1] = 0, lo =
          // -10, |k[1]| = 0.5 gives about 5.001, which max() leaves below a larger existing reach.
          // The 0.0001 keeps the reach positive when k is 0, and the 1e-12 margin puts lo just
          // inside the segment.
          if (!b.wall_first)
            b.reach_first =
                std::max(b.reach_first, (b.x[1] - *lo) * (std::abs(b.k[1]) + 0.0001) * (1 + 1e-12));
          if (!b.wall_last)
            b.reach_last = std::max(
                b.reach_last, (*hi - b.x[last - 1]) * (std::abs(b.k[last]) + 0.0001) * (1 + 1e-12));
          stretched = modes::Profile(b);
        }
        // The stretched profile is used for values only; f.scale still comes from the unstretched
        // integrals, so the normalization matches confinement().
        const modes::Profile& p = r.mode().leaky ? stretched : f.profile;
        for (py::ssize_t k = 0; k < n; ++k) {
          const double xk = x[static_cast<std::size_t>(k)];
          modes::cplx v = 0, u = 0;
          int layer = 0;
          // A linear search in which the first segment containing x wins, so a point on a shared
          // boundary takes the earlier segment's layer.
          for (int s = 0; s < p.size(); ++s)
            if (xk >= p.segment(s).a && xk <= p.segment(s).b) {
              modes::field_at(p.segment(s), xk, v, u);
              layer = p.segment(s).layer;
              break;
            }
          v *= f.scale;
          u *= f.scale;
          // Segment layers are 1-based into st.layers; a point found in no segment keeps layer 0
          // and eps 1, which does not matter because its field there is 0.
          const modes::cplx eps =
              layer > 0 ? st.layers[static_cast<std::size_t>(layer - 1)].eps : modes::cplx(1);
          a(k) = v;
          if (!tm) {
            b(k) = -neff * v;     // Z0 Hx
            c(k) = u / (i * k0);  // Z0 Hz
          } else {
            b(k) = neff / eps * v;       // Ex
            // -u / (i k0 eps) equals i u / (k0 eps), since 1 / i = -i, which is the Ez given in
            // the docstring.
            c(k) = -u / (i * k0 * eps);  // Ez
          }
        }
        py::dict out;
        if (!tm) {
          out["Ey"] = main;
          out["Hx"] = across;
          out["Hz"] = along;
          // "E" and "Ey" (and "H" and "Hx") are the same array object, so writing into one changes
          // the other.
          out["E"] = main;
          out["H"] = across;
        } else {
          out["Hy"] = main;
          out["Ex"] = across;
          out["Ez"] = along;
          out["E"] = across;
          out["H"] = main;
        }
        return out;
      },
      py::arg("x"),
      R"doc(The field of the mode at positions x (um): a dict of complex numpy arrays.

TE: "Ey", "Hx", "Hz"; TM: "Hy", "Ex", "Ez"; also "E" and "H", the transverse components
(Ey and Hx in TE, Ex and Hy in TM). Magnetic fields are given times the impedance of free
space Z0, in the units of E. The field is scaled so that the integral of |Ey|^2 (TE) or
|Z0 Hy|^2 (TM) over x is 1 (per um), with its phase such that it is real and positive at the
layer boundary where it is largest. x = 0 is the boundary between layers[0] and layers[1];
beyond a wall the field is 0. A leaky mode's field grows without end into the outer layer it
radiates into: it is given at every x asked, scaled as over the window confinement() uses. With exp(i (beta z - omega t)): Z0 Hx = -n_eff Ey,
Z0 Hz = Ey' / (i k0); Ex = n_eff / eps Z0 Hy, Ez = i Z0 Hy' / (k0 eps).
)doc");

  mode.def(
      "confinement",
      [](const ModeRef& r, py::object layers, bool power) -> py::object {
        const Field f = field_of(r);
        const modes::Stack& st = r.solved->stack;
        const int n = static_cast<int>(st.layers.size());
        // The shares are indexed 1..n by layer, so layer l of the stack reads share[l + 1].
        std::vector<double> share = modes::shares(f.integrals);
        if (power) {
          // The power flow along the guide goes as Re(n_eff / eps) |Hy|^2 in TM.
          std::vector<double> weight(static_cast<std::size_t>(n) + 1);
          for (int j = 1; j <= n; ++j) {
            const modes::cplx eps = st.layers[static_cast<std::size_t>(j - 1)].eps;
            weight[static_cast<std::size_t>(j)] =
                st.polarization == modes::Polarization::kTM ? (r.mode().neff / eps).real() : 1.0;
          }
          share = modes::weighted_shares(f.integrals, weight);
        }
        auto one = [&](py::handle h) {
          // A bool is rejected before the index test, since Python's bool passes PyIndex_Check.
          if (PyBool_Check(h.ptr()) || !PyIndex_Check(h.ptr()))
            throw py::type_error("a layer is given by its number (0 = the first layer)");
          int l = h.cast<int>();
          if (l < -n || l >= n)
            throw py::value_error("no layer " + std::to_string(l) + " in a stack of " +
                                  std::to_string(n) + " layers");
          // Example: with n = 6, l = -1 becomes 5 and reads share[6], the last layer's share.
          if (l < 0) l += n;
          return share[static_cast<std::size_t>(l + 1)];
        };
        if (layers.is_none()) {
          py::array_t<double> all(n);
          auto w = all.mutable_unchecked<1>();
          for (int l = 0; l < n; ++l) w(l) = share[static_cast<std::size_t>(l + 1)];
          return py::object(std::move(all));
        }
        // The single-number case must be tested before the iterable one; a string is iterable, but
        // its elements fail one() with a TypeError.
        if (PyIndex_Check(layers.ptr()) && !PyBool_Check(layers.ptr()))
          return py::float_(one(layers));
        if (!py::isinstance<py::iterable>(layers))
          throw py::type_error("layers must be a layer number or a list of them");
        double sum = 0;
        std::vector<int> seen;
        for (py::handle h : layers) {
          const double s = one(h);
          // one() has already range-checked h, so this only maps negative numbers onto their
          // positive layer. Example: with n = 6, -1 and 5 both become 5, and the second raises as
          // a duplicate.
          const int l = (h.cast<int>() + n) % n;
          if (std::find(seen.begin(), seen.end(), l) != seen.end())
            throw py::value_error("layer " + std::to_string(l) + " is given twice");
          seen.push_back(l);
          sum += s;
        }
        return py::float_(sum);
      },
      py::arg("layers") = py::none(), py::arg("power") = false,
      R"doc(The confinement factor: the share of the mode in the layers given.

confinement(layers=None, power=False)

layers  a layer number (0 = layers[0]; negative numbers count from the last layer) or a list
        of them: the sum of their shares; None: a numpy array of every layer's share
power   False: the share of |Ey|^2 (TE) or |Hy|^2 (TM), the deck program's GAMMA; True: the
        share of the power flow along the guide (Re(n_eff / eps) |Hy|^2 in TM, the deck's
        PGAMMA; the same as False in TE); a metal layer has a negative share

In closed form, the outer layers integrated to infinity: the shares of all layers add up to 1.
A layer beyond a wall has none. A leaky mode's field grows into the outer layer it radiates
into, so there the integral runs over a window only: six decay lengths 1 / |k| of that layer
(k its transverse wave number), the field's shares over the stack and that window.)doc");

  mode.def(
      "far_field",
      [](const ModeRef& r, py::object angles, double nbar, bool normalize) {
        const std::vector<double> deg = doubles(angles, "angles");
        for (double d : deg)
          if (std::fabs(d) > 90) throw py::value_error("angles lie between -90 and 90 degrees");
        if (!std::isfinite(nbar)) throw py::value_error("nbar must be finite");
        // A leaky mode is refused before field_of, so it raises this message even if it did not
        // converge.
        if (r.mode().leaky)
          throw py::value_error("mode " + std::to_string(r.index) +
                                " is leaky: its field grows into an outer layer and has no far "
                                "field here");
        const Field f = field_of(r);
        const modes::FarField ff = far_field(r, f, nbar);
        // The profile is unscaled, and intensity goes as the field squared, so the scale enters as
        // |scale|^2.
        const double scale = std::norm(f.scale);
        py::array_t<double> out(static_cast<py::ssize_t>(deg.size()));
        auto w = out.mutable_unchecked<1>();
        double top = 0;
        for (std::size_t k = 0; k < deg.size(); ++k) {
          const double v = ff.intensity(deg[k] * kDeg) * scale;
          w(static_cast<py::ssize_t>(k)) = v;
          top = std::max(top, v);
        }
        // An all-zero pattern, or an empty list of angles, is returned as it is instead of being
        // divided by zero.
        if (normalize && top > 0)
          for (std::size_t k = 0; k < deg.size(); ++k) w(static_cast<py::ssize_t>(k)) /= top;
        return out;
      },
      py::arg("angles"), py::arg("nbar") = 0.0, py::arg("normalize") = true,
      R"doc(The far-field intensity of the mode at the angles given (degrees, -90 to 90).

far_field(angles, nbar=0, normalize=True) -> numpy array

|G(theta)|^2 |T(k0 sin theta)|^2, T the exact Fourier integral of the whole field (its outer
layers to infinity) over x: T(q) = integral of Ey(x) (TE) or Z0 Hy(x) (TM) exp(i q x) dx, the
field scaled as field() gives it. nbar > 0 adds the obliquity factor of a facet of index nbar
(the deck's NBARFF, 3.45 there by default): G = 2 cos(theta) (r + n_eff / nbar) /
(cos(theta) + r), r = sqrt(nbar^2 - sin^2 theta); nbar <= 0 leaves it out (G = 1).
normalize: divided by the largest value at the angles given (as the program's .ff files).)doc");

  mode.def_property_readonly(
      "fwhm_near",
      [](const ModeRef& r) {
        const Field f = field_of(r);
        // No scale is applied: a half-power width does not change when the whole field is
        // multiplied by a constant.
        const modes::Width w = modes::near_width(f.profile, 1e-10);
        return w.status == modes::WidthStatus::kMeasured ? w.width : kNaN;
      },
      "Full width at half maximum of the near-field intensity |Ey|^2 (TE) or |Hy|^2 (TM), um "
      "(NaN where the pattern has no half-power points); the first rise above and the first fall "
      "below half, found by root-finding on the exact field.");

  mode.def_property_readonly(
      "fwhm_far",
      [](const ModeRef& r) { return r.mode().leaky ? kNaN : far_width(r, field_of(r), 0.0); },
      "Full width at half maximum of the far-field intensity, degrees, without the obliquity "
      "factor (far_field(angles) with nbar = 0); NaN where the pattern has no half-power points "
      "and for a leaky mode. "
      "far_width(nbar) gives it with the factor.");

  mode.def(
      "far_width",
      [](const ModeRef& r, double nbar) {
        return r.mode().leaky ? kNaN : far_width(r, field_of(r), nbar);
      },
      py::arg("nbar") = 0.0,
      "Full width at half maximum of far_field(angles, nbar), degrees (NaN where none, and for a "
      "leaky mode).");
}

}  // namespace tarnix98py
