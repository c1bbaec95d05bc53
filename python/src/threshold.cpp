// The threshold gain of a mode (the core's threshold search) and the mirror loss of a cavity.
#include "modes/threshold.h"

#include <pybind11/complex.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <vector>

#include "bind.h"

namespace py = pybind11;

namespace tarnix98py {

namespace {

// Exposes the core's threshold search to Python as tarnix98.threshold, the cavity mirror loss as
// tarnix98.mirror_loss, and a read-only Threshold class for the result. threshold turns its Python
// arguments into modes::ThresholdOptions: the gain layers (negative numbers counting from the
// end), a target from target_of, and max_gain. It prepares the stack for the polarization and runs
// modes::threshold with the interpreter lock released, with a stop hook for interrupts. It raises
// any caught interrupt before it looks at the result. ThresholdOut pairs the core's result with a
// copy of the caller's stack carrying the found gain, so Python can solve it for fields.
struct ThresholdOut {
  // The core's result; every property except stack and target reads from it.
  modes::Threshold th;
  Stack at;  // the stack with the threshold gain in its gain layers
  // The target handed to the core, kept so that Threshold.target reports it whatever the status.
  double target = 0;
};

// The target net modal gain: `target`, or the mirror loss of a cavity of length_um between
// facets r1 and r2 (0.32 each when not given, a cleaved semiconductor facet).
double target_of(py::object target, py::object length_um, py::object r1, py::object r2) {
  // Without a cavity length this is the plain-target form. A lone r1 or r2 is refused rather than
  // ignored, and no target at all gives 0, transparency.
  if (length_um.is_none()) {
    if (!r1.is_none() || !r2.is_none())
      throw py::value_error("r1 and r2 are the facets of a cavity: give its length_um too");
    return target.is_none() ? 0.0 : target.cast<double>();
  }
  // A cavity and an explicit target would be two targets; only one may be given.
  if (!target.is_none())
    throw py::value_error("give either target or a cavity (length_um, r1, r2), not both");
  const double l = length_um.cast<double>();
  // Example: length 300 um with both facets defaulted gives ln(1/(0.32·0.32)) / 600 um ≈ 2.279/600
  // per um ≈ 38 per cm.
  const double a = r1.is_none() ? 0.32 : r1.cast<double>();
  const double b = r2.is_none() ? 0.32 : r2.cast<double>();
  // Written as !(l > 0) so that NaN fails too (every comparison with NaN is false); isfinite
  // rejects infinity.
  if (!(l > 0) || !std::isfinite(l))
    throw py::value_error("the cavity length must be a positive number of micrometres");
  // r = 1 is allowed and contributes ln 1 = 0; r = 0 is excluded, since ln(1/0) has no finite
  // value. The same negated form rejects NaN.
  for (double r : {a, b})
    if (!(r > 0 && r <= 1)) throw py::value_error("a facet's power reflectivity lies in (0, 1]");
  return modes::mirror_loss_per_cm(l, a, b);
}

// Gives the strings documented on Threshold.status and used by __repr__.
const char* status_name(modes::ThresholdStatus s) {
  switch (s) {
    case modes::ThresholdStatus::kConverged:
      return "converged";
    case modes::ThresholdStatus::kNoThreshold:
      return "no threshold";
    case modes::ThresholdStatus::kModeLost:
      return "mode lost";
    case modes::ThresholdStatus::kUncertain:
      return "uncertain";
    case modes::ThresholdStatus::kInvalid:
      return "invalid";
  }
  // Reached only for a value that none of the cases names.
  return "invalid";
}

}  // namespace

void bind_threshold(py::module_& m) {
  py::class_<ThresholdOut>(m, "Threshold", R"doc(What tarnix98.threshold returns.

gain         the material gain of the gain layers at threshold, 1/cm
neff         the mode's n_eff there
modal_gain   its net modal gain -2 k0 Im n_eff there, 1/cm (the target when converged)
confinement  the gain layers' share of |E|^2 (TE) or |H|^2 (TM) there, the confinement factor
target       the net modal gain aimed at, 1/cm
converged    True when the net modal gain reaches the target at `gain`
status       'converged', 'no threshold' (not within max_gain), 'mode lost' (the mode left the
             guided region on the way), 'uncertain' (a search was not certified, or the steps
             did not converge)
message      why the status is not 'converged'
stack        the stack with that gain in the gain layers (tarnix98.solve it for fields)
searches, evaluations
             complete searches and characteristic-function evaluations spent)doc")
      .def_property_readonly("gain", [](const ThresholdOut& t) { return t.th.gain; })
      .def_property_readonly("neff", [](const ThresholdOut& t) { return t.th.mode.neff; })
      .def_property_readonly("modal_gain", [](const ThresholdOut& t) { return t.th.modal_gain; })
      .def_property_readonly("confinement", [](const ThresholdOut& t) { return t.th.confinement; })
      .def_property_readonly("target", [](const ThresholdOut& t) { return t.target; })
      .def_property_readonly("converged", [](const ThresholdOut& t) { return t.th.converged(); })
      .def_property_readonly("status",
                             [](const ThresholdOut& t) { return status_name(t.th.status); })
      .def_property_readonly("message", [](const ThresholdOut& t) { return t.th.message; })
      .def_property_readonly("searches", [](const ThresholdOut& t) { return t.th.searches; })
      .def_property_readonly("evaluations", [](const ThresholdOut& t) { return t.th.evaluations; })
      .def_property_readonly("stack", [](const ThresholdOut& t) { return t.at; })
      .def("__repr__", [](const ThresholdOut& t) {
        // py::str of a Python float prints it the way Python does (e.g. 1234.5) instead of with
        // C++'s fixed digits.
        return "<tarnix98.Threshold " + std::string(status_name(t.th.status)) + ": gain " +
               std::string(py::str(py::float_(t.th.gain))) + "/cm>";
      });

  m.def(
      "threshold",
      [](const Stack& s, py::object layers, int mode, py::object target, py::object length_um,
         py::object r1, py::object r2, const std::string& pol, double max_gain) {
        // The search runs on the prepared stack w->stack, but the stack returned to Python is
        // built from the caller's s.st.
        const std::shared_ptr<Solved> w = prepare(s, to_pol(pol));
        // n lets negative layer numbers count from the end, as in Python. With n = 5, -1 becomes 4
        // and -5 becomes 0, while -6 stays -6 and is left for the core to refuse as a bad option.
        const int n = static_cast<int>(s.st.layers.size());
        modes::ThresholdOptions o;
        auto layer = [&](py::handle h) {
          // Python's bool is an int subclass with __index__, so True would otherwise pass as layer
          // 1. Floats and strings fail PyIndex_Check.
          if (PyBool_Check(h.ptr()) || !PyIndex_Check(h.ptr()))
            throw py::type_error("a gain layer is given by its number (0 = the first layer)");
          const int l = h.cast<int>();
          o.layers.push_back(l < 0 && l >= -n ? l + n : l);
        };
        // A single index-like value (an int or any object with __index__) is one layer; otherwise
        // each element of an iterable is checked. A string is iterable, but its one-character
        // elements fail PyIndex_Check, so it ends in a TypeError.
        if (PyIndex_Check(layers.ptr()))
          layer(layers);
        else if (py::isinstance<py::iterable>(layers))
          for (py::handle h : layers) layer(h);
        else
          throw py::type_error("layers must be a layer number or a list of them");
        // A negative mode is not checked here; the core's kInvalid refusal below turns it into a
        // ValueError.
        o.mode = mode;
        // May throw ValueError before any search starts.
        o.target = target_of(target, length_um, r1, r2);
        o.max_gain = max_gain;
        Interrupt interrupt;
        // The stop hook is polled by the search while the interpreter lock is released; that is
        // how Ctrl-C can end it.
        o.search.stop = interrupt.stop(true);
        ThresholdOut out;
        {
          // Released only around the core call. Everything inside it is a C++ value, so no Python
          // object is touched without the lock.
          py::gil_scoped_release release;
          out.th = modes::threshold(w->stack, o);
        }
        // Runs before the status check, so an interrupted search surfaces as the interrupt and not
        // as whatever status the search stopped with.
        interrupt.raise();
        // The core checks the options before any search: its refusal is a bad input.
        if (out.th.status == modes::ThresholdStatus::kInvalid)
          throw py::value_error(out.th.message);
        // Built even when the search did not converge; the stack then carries whatever gain the
        // core returned.
        out.at.st = modes::with_gain(s.st, o.layers, out.th.gain);
        out.target = o.target;
        return out;
      },
      py::arg("stack"), py::arg("layers"), py::kw_only(), py::arg("mode") = 0,
      py::arg("target") = py::none(), py::arg("length_um") = py::none(), py::arg("r1") = py::none(),
      py::arg("r2") = py::none(), py::arg("pol") = "TE", py::arg("max_gain") = 1e5,
      R"doc(The threshold gain of a mode: the material gain of the gain layers at which its net
modal gain reaches a target.

threshold(stack, layers, *, mode=0, target=0, length_um=None, r1=None, r2=None, pol="TE",
          max_gain=1e5) -> Threshold

layers    the gain layers: a layer number or a list of them (0 = layers[0]); a gain g (1/cm,
          power) turns each one's index n + i kappa into n + i (kappa - g / (2 k0))
mode      the mode's order at zero gain (0: the fundamental)
target    the net modal gain to reach, 1/cm: 0 (the default) for transparency of the guide
length_um, r1, r2
          or a Fabry-Perot cavity: its length in um and its facets' power reflectivities
          (0.32 each when not given); the target is then its mirror loss
          ln(1 / (r1 r2)) / (2 length), as the deck's THRESH CAVL=, R1=, R2=
max_gain  no threshold is looked for beyond this gain (1/cm)

Each step is a certified complete search of the stack with that gain; the mode is followed from
zero gain. Runs without the interpreter lock; Ctrl-C stops it. ValueError for bad options (a
layer that is not in the stack or listed twice, a negative mode, a target that is not a number,
max_gain <= 0, a cavity without a positive length or with a reflectivity outside (0, 1], both a
target and a cavity).)doc");

  m.def(
      "mirror_loss",
      [](double length, double r1, double r2) {
        // The same checks and messages as target_of, but here all three values are required and
        // nothing is defaulted.
        if (!(length > 0) || !std::isfinite(length))
          throw py::value_error("the cavity length must be a positive number of micrometres");
        for (double r : {r1, r2})
          if (!(r > 0 && r <= 1))
            throw py::value_error("a facet's power reflectivity lies in (0, 1]");
        return modes::mirror_loss_per_cm(length, r1, r2);
      },
      py::arg("length"), py::arg("r1"), py::arg("r2"),
      "Mirror loss ln(1 / (r1 r2)) / (2 length) of a Fabry-Perot cavity, 1/cm; the length in um, "
      "r1 and r2 the facets' power reflectivities.");
}

}  // namespace tarnix98py
