// The compiled part of the Python module tarnix98: stacks, the certified mode search, the alloy
// models. A thin layer over the physics core (tx_modes): values in, values out; every input is
// checked here, before anything runs, so that a bad one raises ValueError or TypeError and never
// reaches the solver.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bind.h"
#include "modes/leaky.h"
#include "modes/materials.h"
#include "modes/modefield.h"
#include "modes/solve.h"
#include "modes/tracking.h"

namespace py = pybind11;

namespace tarnix98py {

namespace {

// A Python number (int, float, complex, a numpy scalar) as a complex value, or TypeError; `what`
// names it in the message.
std::string type_name(py::handle h) { return py::str(h.get_type().attr("__name__")); }

// Floats, including float subclasses, take the fast path. Everything else that Python can turn
// into a complex goes through PyComplex_AsCComplex. That covers int, objects with __index__, and
// numpy scalars that offer __float__ or __complex__. Anything else raises TypeError naming `what`
// and the object's type, e.g. "layer 2's index must be a number, not str".
modes::cplx to_complex(py::handle h, const std::string& what) {
  PyObject* o = h.ptr();
  if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  // bool is a subclass of int, so PyLong_Check alone would let True through as 1. It is refused
  // first, so True as an index or impedance raises TypeError.
  if (!PyBool_Check(o) && (PyComplex_Check(o) || PyLong_Check(o) || PyIndex_Check(o) ||
                           py::hasattr(h, "__float__") || py::hasattr(h, "__complex__"))) {
    // PyComplex_AsCComplex signals failure only through the error indicator, for example when a
    // __complex__ or __float__ method raises. The check below re-raises that Python exception
    // unchanged instead of returning a bogus value.
    const Py_complex c = PyComplex_AsCComplex(o);
    if (PyErr_Occurred()) throw py::error_already_set();
    return {c.real, c.imag};
  }
  throw py::type_error(what + " must be a number, not " + type_name(h));
}

// Like to_complex, but only real values pass. A complex number is refused even when its imaginary
// part is zero, so 1+0j as a thickness raises TypeError. Bools are refused the same way as in
// to_complex.
double to_real(py::handle h, const std::string& what) {
  PyObject* o = h.ptr();
  if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  if (!PyBool_Check(o) && !PyComplex_Check(o) &&
      (PyLong_Check(o) || PyIndex_Check(o) || py::hasattr(h, "__float__"))) {
    // PyFloat_AsDouble returns -1.0 both on failure and for a real -1.0, so only the error
    // indicator tells them apart. A raising __float__ propagates as its own exception.
    const double v = PyFloat_AsDouble(o);
    if (PyErr_Occurred()) throw py::error_already_set();
    return v;
  }
  throw py::type_error(what + " must be a real number, not " + type_name(h));
}

// True only when both parts are finite. A NaN or an infinity in either the real or the imaginary
// part makes the value non-finite.
bool finite(modes::cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// A side of the stack from what Python gave: "open", "electric", "magnetic", or a complex
// surface impedance (an impedance wall).
modes::Boundary to_boundary(py::handle h, const char* side) {
  // Prefix for every message about this side, e.g. "first side", giving "the first side's surface
  // impedance is not finite".
  const std::string what = std::string(side) + " side";
  // None is the Python-side default for first and last, and it means an open end.
  if (h.is_none()) return modes::Boundary::open();
  if (py::isinstance<py::str>(h)) {
    std::string s = h.cast<std::string>();
    // Lowercased so that "Open" or "ELECTRIC" are accepted. The cast to unsigned char keeps
    // std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "open") return modes::Boundary::open();
    if (s == "electric") return modes::Boundary::electric_wall();
    if (s == "magnetic") return modes::Boundary::magnetic_wall();
    // The message quotes the string as the caller wrote it, not the lowercased copy.
    throw py::value_error("the " + what + " must be 'open', 'electric', 'magnetic' or a complex " +
                          "surface impedance, not '" + h.cast<std::string>() + "'");
  }
  // Any non-string, non-None value is taken as a surface impedance. A plain real number becomes zs
  // with a zero imaginary part, and a bool or other non-number raises TypeError via to_complex.
  const modes::cplx zs = to_complex(h, "the " + what + "'s surface impedance");
  if (!finite(zs)) throw py::value_error("the " + what + "'s surface impedance is not finite");
  return modes::Boundary::impedance_wall(zs);
}

// Inverse of to_boundary for the Stack getters and repr. An impedance wall reports only
// "impedance", not its zs value.
std::string boundary_name(const modes::Boundary& b) {
  switch (b.kind) {
    case modes::Boundary::Kind::kOpen:
      return "open";
    case modes::Boundary::Kind::kElectricWall:
      return "electric";
    case modes::Boundary::Kind::kMagneticWall:
      return "magnetic";
    case modes::Boundary::Kind::kImpedanceWall:
      return "impedance";
  }
  // Reached only if kind holds a value outside the four enumerators handled above.
  return "open";
}

// Maps the core's status to the strings Result.status returns.
const char* status_name(modes::Status s) {
  switch (s) {
    case modes::Status::kCertified:
      return "certified";
    case modes::Status::kUncertain:
      return "uncertain";
    case modes::Status::kBudget:
      return "budget";
    case modes::Status::kStopped:
      return "stopped";
    case modes::Status::kInvalid:
      return "invalid";
  }
  // Reached only for a status value outside the five handled above.
  return "invalid";
}

}  // namespace

// Case-insensitive, so "te" and "Tm" are accepted. The error message echoes the caller's original
// spelling.
modes::Polarization to_pol(const std::string& pol) {
  std::string s = pol;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  if (s == "TE") return modes::Polarization::kTE;
  if (s == "TM") return modes::Polarization::kTM;
  throw py::value_error("pol must be 'TE' or 'TM', not '" + pol + "'");
}

// Set to the importing thread's id when the module initialises.
std::thread::id g_main_thread;

// Builds the stop callback that the core polls during a search. Every worker first reads the
// shared flag without the GIL, so once any interrupt is recorded all threads stop cheaply. Only
// the calling worker, and only when main_ is set, takes the GIL and runs PyErr_CheckSignals. That
// call runs Python's signal handlers, so Ctrl-C shows up there as a pending KeyboardInterrupt.
// Workers built with caller false never touch the GIL.
std::function<bool()> Interrupt::stop(bool caller) {
  return [this, caller] {
    if (hit_.load(std::memory_order_relaxed)) return true;
    if (!caller || !main_) return false;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      // PyErr_Fetch moves the pending exception out of the interpreter into the three members and
      // clears the indicator. That way the exception survives the GIL being released again until
      // raise() hands it back.
      PyErr_Fetch(&type_, &value_, &trace_);
      hit_ = true;
    }
    // Returns true from the first signal onward. Later calls take the early exit at the top.
    return hit_.load();
  };
}

// Does nothing when no signal was caught. Otherwise PyErr_Restore gives the stored exception back
// to the interpreter, taking over the references fetched in stop. error_already_set then lets
// pybind11 propagate it, e.g. as KeyboardInterrupt. It needs the GIL, which run_all holds again by
// the time it calls this.
void Interrupt::raise() {
  if (!hit_) return;
  PyErr_Restore(type_, value_, trace_);
  throw py::error_already_set();
}

// A layer's index: a number, a material name or page path of the refractive-index database
// ("Au", "main/Si3N4/Luke"), or a callable of the wavelength in micrometres (a Material, a
// function), taken at the stack's wavelength.
modes::cplx layer_index(py::handle h, double wavelength, const std::string& name) {
  // Starts as the object itself, so a plain number goes straight to to_complex below.
  py::object value = py::reinterpret_borrow<py::object>(h);
  try {
    // A string is looked up through the Python package's material function, imported at call time.
    // What that returns is then called with the wavelength.
    if (py::isinstance<py::str>(h))
      value = py::module_::import("tarnix98").attr("material")(h)(wavelength);
    else if (PyCallable_Check(h.ptr()) && !py::hasattr(h, "__float__") &&
             !py::hasattr(h, "__complex__"))
      value = py::reinterpret_borrow<py::object>(h)(wavelength);
  } catch (py::error_already_set& e) {
    // Only ValueError is reworded, with the layer's name in front, e.g. "layer 1's material: …".
    // Any other exception from the lookup or the call propagates unchanged.
    if (!e.matches(PyExc_ValueError)) throw;
    throw py::value_error(name + "'s material: " + std::string(py::str(e.value())));
  }
  // Whatever the lookup or callable produced must still be a number. A callable returning a string
  // raises TypeError that names "layer i's index".
  return to_complex(value, name + "'s index");
}

// Validates everything in a fixed order and builds the core stack. The order is: wavelength, then
// the shape of layers, then each layer's index and thickness, then the two boundaries, and last
// the core's own check. The first bad value found raises.
Stack make_stack(double wavelength, py::handle layers, py::handle first, py::handle last) {
  Stack out;
  // isfinite is needed as well as the sign test, because NaN <= 0 is false and would otherwise
  // pass.
  if (!std::isfinite(wavelength) || wavelength <= 0)
    throw py::value_error("the wavelength must be a positive number of micrometres, not " +
                          std::string(py::str(py::float_(wavelength))));
  out.st.wavelength = wavelength;
  // A str is itself a Python sequence, so it is refused explicitly rather than being read as a
  // list of characters.
  if (py::isinstance<py::str>(layers) || !py::isinstance<py::sequence>(layers))
    throw py::type_error("layers must be a list of (index, thickness) pairs");
  const auto seq = py::reinterpret_borrow<py::sequence>(layers);
  const std::size_t n = seq.size();
  // An empty list and a one-layer list get different messages; both are refused.
  if (n == 0) throw py::value_error("the stack is empty: give at least its two outer layers");
  if (n < 2) throw py::value_error("a stack needs at least two layers (the outer ones), not one");
  out.st.layers.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = "layer " + std::to_string(i);
    py::handle item = seq[i];
    // Each item may be a tuple or a list of length two. A string of length two is refused like any
    // other non-pair.
    if (py::isinstance<py::str>(item) || !py::isinstance<py::sequence>(item) || py::len(item) != 2)
      throw py::type_error(name + " must be a pair (index, thickness)");
    const auto pair = py::reinterpret_borrow<py::sequence>(item);
    // The index is resolved, possibly by a database lookup or a callable, before the thickness is
    // looked at. A bad material is therefore reported before a bad thickness of the same layer.
    const modes::cplx index = layer_index(pair[0], wavelength, name);
    if (!finite(index)) throw py::value_error(name + "'s index is not a finite number");
    // Only the first and the last layer are outer. With exactly two layers both are outer and the
    // stack has no finite layer.
    const bool outer = i == 0 || i + 1 == n;
    py::handle t = pair[1];
    // Outer layers are stored with thickness 0. The getters report None or inf for them instead of
    // this stored value.
    double thickness = 0;
    if (outer) {
      if (!t.is_none())
        throw py::value_error(name +
                              " is an outer (semi-infinite) layer: its thickness must be "
                              "None");
    } else {
      if (t.is_none())
        throw py::value_error(name + " lies inside the stack: it needs a thickness (um)");
      thickness = to_real(t, name + "'s thickness");
      // to_real passes inf and NaN through, e.g. float("nan"), so they are caught here. A
      // thickness of exactly 0 is allowed.
      if (!std::isfinite(thickness) || thickness < 0)
        throw py::value_error(name + "'s thickness must be a finite number >= 0 um, not " +
                              std::string(py::str(py::float_(thickness))));
    }
    // The layer stores eps; the Stack getters read the index back as sqrt(eps).
    out.st.layers.push_back(modes::Layer::index(index, thickness));
  }
  // The boundaries are parsed only after every layer has passed, so layer errors are reported
  // first.
  out.st.first = to_boundary(first, "first");
  out.st.last = to_boundary(last, "last");
  // What the core would still refuse (a zero index is refused in TM only, at solve time).
  const std::string why = modes::check(out.st);
  // check returns an empty string when the stack is acceptable. Any non-empty reason becomes the
  // ValueError text.
  if (!why.empty()) throw py::value_error(why);
  return out;
}

// What a search is asked: the guided region, and the leaky window below it when asked.
struct Search {
  // Options of the guided search: the mode limit, the n_eff window, the tolerance, the budget and,
  // once run_all sets it, the stop hook.
  modes::Options guided;
  // When false, window is left default-constructed and never used by run_all.
  bool leaky = false;
  // The leaky window: its largest |Im n_eff|, its lower Re n_eff, and a nested search whose
  // tolerance and budget copy the guided ones.
  modes::LeakyOptions window;
};

// The comparisons are negated so that NaN fails them. A NaN neff_min fails `>= 0`, and a NaN
// neff_max fails `neff_min <= neff_max`. neff_max may be inf, which is the Python default. Equal
// bounds are allowed, while neff_min 2 with neff_max 1.5 raises.
modes::Options make_options(int max_modes, double neff_min, double neff_max, double tolerance,
                            long budget) {
  if (max_modes < 0) throw py::value_error("max_modes must be >= 0 (0: every mode)");
  if (!(neff_min >= 0)) throw py::value_error("neff_min must be a number >= 0");
  if (!(neff_min <= neff_max))
    throw py::value_error("the window of n_eff is empty (neff_min above neff_max, or NaN)");
  // Infinite tolerance is refused as well as zero, negative and NaN.
  if (!(tolerance > 0) || !std::isfinite(tolerance))
    throw py::value_error("tolerance must be a positive finite number");
  // 0 is kept as given: per the message, the core then takes the budget from the count of the
  // region.
  if (budget < 0) throw py::value_error("budget must be >= 0 (0: from the count of the region)");
  modes::Options o;
  o.max_modes = max_modes;
  o.neff_min = neff_min;
  o.neff_max = neff_max;
  o.tolerance = tolerance;
  o.budget = budget;
  return o;
}

Search make_search(int max_modes, double neff_min, double neff_max, double tolerance, long budget,
                   bool leaky, double leaky_im, double leaky_min) {
  // The leaky arguments are only checked when leaky is true. With leaky false, even a NaN leaky_im
  // is ignored.
  Search out{make_options(max_modes, neff_min, neff_max, tolerance, budget), leaky, {}};
  if (!leaky) return out;
  if (!(leaky_im > 0) || !std::isfinite(leaky_im))
    throw py::value_error("leaky_im must be a positive finite number (the largest |Im n_eff|)");
  if (!(leaky_min >= 0) || !std::isfinite(leaky_min))
    throw py::value_error("leaky_min must be a finite number >= 0 (0: the lower outer index)");
  out.window.im_max = leaky_im;
  out.window.neff_min = leaky_min;
  // The leaky search shares the guided tolerance and budget. Its stop hook is installed later, per
  // worker, in run_all.
  out.window.search.tolerance = tolerance;
  out.window.search.budget = budget;
  return out;
}

// Copies the stack into a fresh Solved and sets the polarization. It then re-runs the core check,
// because some refusals depend on the polarization, such as a zero index in TM. The result is a
// shared_ptr so that every Mode handed out can keep it alive.
std::shared_ptr<Solved> prepare(const Stack& s, modes::Polarization pol) {
  auto out = std::make_shared<Solved>();
  out->stack = s.st;
  out->stack.polarization = pol;
  const std::string why = modes::check(out->stack);
  if (!why.empty()) throw py::value_error(why);
  return out;
}

namespace {

// Solves every prepared stack on `threads` threads with the GIL released; the calling thread
// takes part and looks for Ctrl-C (Interrupt).
void run_all(std::vector<std::shared_ptr<Solved>>& work, const Search& base, int threads) {
  // Shared work counter. Each worker claims the next index with next++, so each stack is solved by
  // exactly one thread.
  std::atomic<std::size_t> next{0};
  // One Interrupt for the whole run, shared by every worker through its stop callback.
  Interrupt interrupt;
  auto worker = [&](bool caller) {
    // Each worker copies the options so it can install its own stop callback; only the caller's
    // callback polls for signals.
    Search o = base;
    // The guided search and the leaky search receive the same callback, so Ctrl-C stops either.
    o.guided.stop = o.window.search.stop = interrupt.stop(caller);
    // Once an interrupt is recorded, workers stop claiming stacks. Stacks not yet claimed keep an
    // unset result, but raise() below then throws, so no partial set reaches Python.
    for (std::size_t i; (i = next++) < work.size() && !interrupt.hit();)
      work[i]->result = o.leaky ? modes::solve_with_leaky(work[i]->stack, o.guided, o.window)
                                : modes::solve(work[i]->stack, o.guided);
  };
  {
    // The GIL stays released while the pool runs. Only the caller's stop callback re-acquires it
    // briefly to check signals.
    py::gil_scoped_release release;
    std::vector<std::thread> pool;
    // Extra threads are at most one less than the number of stacks, since the caller also works.
    // With threads 4 and 10 stacks that is 3 extra plus the caller. With threads 4 and one stack
    // there are none. With no stacks the count is -1 and no thread starts.
    const int extra = std::min<int>(threads, static_cast<int>(work.size())) - 1;
    for (int t = 0; t < extra; ++t) pool.emplace_back(worker, false);
    // The calling thread works through the queue itself, then joins the others.
    worker(true);
    for (std::thread& t : pool) t.join();
  }
  // Runs after the release scope has ended, so the GIL is held. It re-raises a caught Ctrl-C, or
  // does nothing.
  interrupt.raise();
}

}  // namespace

// One stack on one thread: the caller alone solves it and polls for Ctrl-C.
std::shared_ptr<Solved> solve_one(const Stack& s, modes::Polarization pol, const Search& o) {
  std::vector<std::shared_ptr<Solved>> work{prepare(s, pol)};
  run_all(work, o, 1);
  return work[0];
}

// Every stack is prepared, and so checked for this polarization, before any solving starts. A
// stack the core refuses therefore raises before any work is done. threads below 1 is raised to 1.
std::vector<std::shared_ptr<Solved>> solve_many(const std::vector<const Stack*>& stacks,
                                                modes::Polarization pol, const Search& o,
                                                int threads) {
  std::vector<std::shared_ptr<Solved>> work;
  work.reserve(stacks.size());
  for (const Stack* s : stacks) work.push_back(prepare(*s, pol));
  run_all(work, o, std::max(1, threads));
  return work;
}

// Formats like Python's str(float), e.g. 0.5 gives "0.5", for the error messages.
std::string number(double v) { return py::str(py::float_(v)); }

const char* pol_name(modes::Polarization p) { return p == modes::Polarization::kTE ? "TE" : "TM"; }

// Copies each mode's neff, in result order, into a new one-dimensional complex numpy array of the
// same length as modes. mutable_unchecked writes without bounds checks, which the loop's range
// keeps in bounds.
py::array_t<modes::cplx> neff_array(const Solved& s) {
  py::array_t<modes::cplx> a(static_cast<py::ssize_t>(s.result.modes.size()));
  auto w = a.mutable_unchecked<1>();
  for (std::size_t i = 0; i < s.result.modes.size(); ++i)
    w(static_cast<py::ssize_t>(i)) = s.result.modes[i].neff;
  return a;
}

}  // namespace tarnix98py

using namespace tarnix98py;

PYBIND11_MODULE(_core, m) {
  // Records the thread that imports the module.
  g_main_thread = std::this_thread::get_id();
  m.doc() = "The compiled part of tarnix98 (import tarnix98, not this).";
  // TX_VERSION and TX_PROGRAM_PATH are macros that must be defined when this file is compiled.
  m.attr("__version__") = TX_VERSION;
  m.attr("_program") = TX_PROGRAM_PATH;

  py::class_<Stack>(m, "Stack",
                    R"doc(A planar waveguide: a wavelength and a list of layers, bottom up.

Stack(wavelength, layers, first="open", last="open")

wavelength  vacuum wavelength in micrometres (> 0).
layers      a list of (index, thickness) pairs, at least two. The index is a real or complex
            refractive index n + i kappa (kappa > 0 absorbs, kappa < 0 amplifies), a
            material name or page path of the refractive-index database ("Au",
            "main/Si3N4/Luke"; see tarnix98.material), or a callable of the wavelength in
            micrometres (a tarnix98.Material, a function), taken at this wavelength; the
            thickness is in micrometres (>= 0). The first and the last layer are the outer,
            semi-infinite layers: their thickness is None. x = 0 lies at the boundary
            between layers[0] and layers[1] and grows through the stack.
first, last what ends the stack below layers[0] and above layers[-1]:
            "open"      the outer layer itself, semi-infinite (the default);
            "electric"  a perfect electric wall (tangential E = 0) at the outer boundary of
                        the first (last) finite layer; the outer layer is then not used;
            "magnetic"  a perfect magnetic wall (tangential H = 0) there;
            a complex number zs: an impedance wall, tangential E = zs Z0 (H x n) with n
                        pointing into the wall (Re zs >= 0 is passive).

A Stack is a value: it never changes once built. Bad input raises ValueError (a negative or
NaN thickness, a NaN index, a wavelength <= 0, fewer than two layers) or TypeError (a layer
that is not an (index, thickness) pair, a value that is not a number).
tarnix98.well_block and tarnix98.graded_layer give quantum-well blocks and graded layers as
lists of layers to splice in; tarnix98.material gives alloy indices and the pages of the
refractive-index database by name.)doc")
      .def(py::init([](double wavelength, py::object layers, py::object first, py::object last) {
             // wavelength is converted to a double by pybind11. layers, first and last stay Python
             // objects, so make_stack can give its own ValueError and TypeError messages.
             return make_stack(wavelength, layers, first, last);
           }),
           py::arg("wavelength"), py::arg("layers"), py::arg("first") = py::none(),
           py::arg("last") = py::none())
      .def_property_readonly(
          "wavelength", [](const Stack& s) { return s.st.wavelength; },
          "Vacuum wavelength, micrometres.")
      .def_property_readonly(
          "layers",
          [](const Stack& s) {
            // Rebuilds the (index, thickness) pairs the constructor takes. Outer layers give None,
            // matching what the constructor demands of them.
            py::list out;
            const std::size_t n = s.st.layers.size();
            for (std::size_t i = 0; i < n; ++i) {
              const modes::Layer& y = s.st.layers[i];
              const bool outer = i == 0 || i + 1 == n;
              out.append(
                  py::make_tuple(std::sqrt(y.eps), outer ? py::object(py::none())
                                                         : py::object(py::float_(y.thickness))));
            }
            return out;
          },
          "The layers as (complex index, thickness in um or None) pairs.")
      .def_property_readonly(
          "index",
          [](const Stack& s) {
            // One complex entry per layer, outer layers included, taken as sqrt of the stored eps.
            py::array_t<modes::cplx> a(static_cast<py::ssize_t>(s.st.layers.size()));
            auto w = a.mutable_unchecked<1>();
            for (std::size_t i = 0; i < s.st.layers.size(); ++i)
              w(static_cast<py::ssize_t>(i)) = std::sqrt(s.st.layers[i].eps);
            return a;
          },
          "Complex index of every layer (numpy array).")
      .def_property_readonly(
          "thickness",
          [](const Stack& s) {
            // Outer layers report inf here, while the layers property reports None; the stored
            // thickness of 0 is never shown.
            const std::size_t n = s.st.layers.size();
            py::array_t<double> a(static_cast<py::ssize_t>(n));
            auto w = a.mutable_unchecked<1>();
            for (std::size_t i = 0; i < n; ++i)
              w(static_cast<py::ssize_t>(i)) = i == 0 || i + 1 == n
                                                   ? std::numeric_limits<double>::infinity()
                                                   : s.st.layers[i].thickness;
            return a;
          },
          "Thickness of every layer in um (numpy array; inf for the outer layers).")
      .def_property_readonly(
          "first", [](const Stack& s) { return boundary_name(s.st.first); },
          "What ends the stack below layers[0]: 'open', 'electric', 'magnetic' or 'impedance'.")
      .def_property_readonly(
          "last", [](const Stack& s) { return boundary_name(s.st.last); },
          "What ends the stack above layers[-1].")
      .def("__len__", [](const Stack& s) { return s.st.layers.size(); })
      .def("__repr__", [](const Stack& s) {
        // The repr summarises the stack, e.g. "Stack(wavelength=1.55, 3 layers, first='open',
        // last='open')", listing no indices.
        return "Stack(wavelength=" + std::string(py::repr(py::float_(s.st.wavelength))) + ", " +
               std::to_string(s.st.layers.size()) + " layers, first='" + boundary_name(s.st.first) +
               "', last='" + boundary_name(s.st.last) + "')";
      });

  // Held by shared_ptr so that the ModeRef objects from Result.modes share ownership of the solved
  // data.
  py::class_<Solved, std::shared_ptr<Solved>>(
      m, "Result", R"doc(What tarnix98.solve returns: the modes of one stack in one polarization.

neff         complex effective index of every mode found, highest Re first (numpy array)
modes        the modes (tarnix98.Mode), in the same order (mode 0 is the fundamental)
certified    True when every mode of the guided region (and of the leaky window, with
             leaky=True) was found and the count is certain; check it before you trust a mode set
counted      modes in the region (and the leaky window), by the argument principle
found        modes found (len(neff))
status       'certified', 'uncertain' (fewer found than counted, or the count not certain),
             'budget' (the evaluation budget ran out), 'stopped' (Ctrl-C)
message      why the status is not 'certified' (empty when it is)
evaluations  evaluations of the characteristic function the search spent
region       (Re lo, Re hi, Im lo, Im hi): the rectangle of the n_eff^2 plane searched
stack, pol   what was solved)doc")
      .def_property_readonly(
          "neff", [](const Solved& s) { return neff_array(s); },
          "Complex effective index of every mode, highest Re first (numpy complex128 array).")
      .def_property_readonly(
          "modes",
          [](const std::shared_ptr<Solved>& s) {
            // Each ModeRef stores the shared_ptr and the mode's index, so a Mode stays valid after
            // its Result is dropped in Python.
            py::list out;
            for (int i = 0; i < s->result.found(); ++i) out.append(ModeRef{s, i});
            return out;
          },
          "The modes (tarnix98.Mode), highest Re n_eff first.")
      .def_property_readonly(
          "status", [](const Solved& s) { return status_name(s.result.status); },
          "'certified', 'uncertain', 'budget' or 'stopped'.")
      .def_property_readonly(
          "certified", [](const Solved& s) { return s.result.certified(); },
          "True when every mode of the guided region was found and the count is certain.")
      .def_property_readonly(
          "counted", [](const Solved& s) { return s.result.counted; },
          "Modes in the guided region, by the argument principle.")
      .def_property_readonly(
          "found", [](const Solved& s) { return s.result.found(); }, "Modes found.")
      .def_property_readonly(
          "message", [](const Solved& s) { return s.result.message; },
          "Why the status is not 'certified' (empty when it is).")
      .def_property_readonly(
          "evaluations", [](const Solved& s) { return s.result.evaluations; },
          "Evaluations of the characteristic function the search spent.")
      .def_property_readonly(
          "region",
          [](const Solved& s) {
            const modes::Result& r = s.result;
            // The searched rectangle, in the order Re lo, Re hi, Im lo, Im hi.
            return py::make_tuple(r.re_lo, r.re_hi, r.im_lo, r.im_hi);
          },
          "The rectangle of the n_eff^2 plane searched: (Re lo, Re hi, Im lo, Im hi).")
      .def_property_readonly(
          "stack", [](const Solved& s) { return Stack{s.stack}; }, "The stack solved.")
      .def_property_readonly(
          "pol", [](const Solved& s) { return pol_name(s.stack.polarization); }, "'TE' or 'TM'.")
      .def("__len__", [](const Solved& s) { return s.result.modes.size(); })
      .def("__repr__", [](const Solved& s) {
        // The repr is e.g. "<tarnix98.Result TE: 3 modes found, 3 counted, certified>".
        return "<tarnix98.Result " + std::string(pol_name(s.stack.polarization)) + ": " +
               std::to_string(s.result.found()) + " modes found, " +
               std::to_string(s.result.counted) + " counted, " + status_name(s.result.status) + ">";
      });

  // Kept as a named class object so bind_fields can add more members to Mode.
  py::class_<ModeRef> mode(m, "Mode", R"doc(One mode of a solved stack (an element of Result.modes).

neff            complex effective index n_eff = beta / k0; Im n_eff > 0 is a loss
qz              n_eff^2
order           0 for the mode of highest Re n_eff, 1 for the next, ...
pol             'TE' or 'TM'
loss_per_cm     modal power loss 2 k0 Im n_eff in 1/cm (negative: net modal gain)
loss_db_per_cm  the same in dB/cm (4.343 times loss_per_cm)
error           estimated distance of qz from the true root
converged       the polishing met the tolerance
iterations      polishing steps
kind            'guided', or 'leaky' (solve(..., leaky=True)): its loss is the leakage loss)doc");
  mode.def_property_readonly(
          "neff", [](const ModeRef& r) { return r.mode().neff; }, "Complex effective index.")
      .def_property_readonly(
          "qz", [](const ModeRef& r) { return r.mode().qz; }, "n_eff squared.")
      .def_property_readonly(
          "order", [](const ModeRef& r) { return r.index; }, "0 for the fundamental mode.")
      .def_property_readonly(
          "pol", [](const ModeRef& r) { return pol_name(r.solved->stack.polarization); },
          "'TE' or 'TM'.")
      .def_property_readonly(
          "loss_per_cm", [](const ModeRef& r) { return r.mode().loss_per_cm(); },
          "Modal power loss 2 k0 Im n_eff in 1/cm; negative: gain.")
      .def_property_readonly(
          "loss_db_per_cm", [](const ModeRef& r) { return r.mode().loss_db_per_cm(); },
          "Modal power loss in dB/cm; negative: gain.")
      .def_property_readonly(
          "error", [](const ModeRef& r) { return r.mode().error; },
          "Estimated distance of qz from the true root.")
      .def_property_readonly(
          "converged", [](const ModeRef& r) { return r.mode().converged; },
          "The polishing met the tolerance.")
      .def_property_readonly(
          "iterations", [](const ModeRef& r) { return r.mode().iterations; }, "Polishing steps.")
      .def_property_readonly(
          "kind", [](const ModeRef& r) { return r.mode().leaky ? "leaky" : "guided"; },
          "'guided', or 'leaky' for a mode whose field grows into an outer layer "
          "(solve(..., leaky=True)).")
      .def("__repr__", [](const ModeRef& r) {
        // The polarization and the order are joined with no space, e.g. "<tarnix98.Mode TE0
        // n_eff=(3.2+0.001j)>".
        const modes::Mode& md = r.mode();
        return "<tarnix98.Mode " + std::string(pol_name(r.solved->stack.polarization)) +
               std::to_string(r.index) + " n_eff=" + std::string(py::repr(py::cast(md.neff))) + ">";
      });

  // The remaining bindings declared in bind.h are added to the Mode class and to the module.
  bind_fields(mode);
  bind_threshold(m);
  bind_database(m);

  m.def(
      "solve",
      [](const Stack& s, const std::string& pol, int max_modes, double neff_min, double neff_max,
         double tolerance, long budget, bool leaky, double leaky_im, double leaky_min) {
        // Options are validated before the polarization, so a bad option is reported ahead of a
        // bad pol.
        const Search o = make_search(max_modes, neff_min, neff_max, tolerance, budget, leaky,
                                     leaky_im, leaky_min);
        return solve_one(s, to_pol(pol), o);
      },
      py::arg("stack"), py::arg("pol") = "TE", py::arg("max_modes") = 0, py::arg("neff_min") = 0.0,
      py::arg("neff_max") = std::numeric_limits<double>::infinity(), py::arg("tolerance") = 1e-8,
      py::arg("budget") = 0, py::arg("leaky") = false, py::arg("leaky_im") = 0.1,
      py::arg("leaky_min") = 0.0,
      R"doc(Every guided mode of a stack, by the certified complete search.

solve(stack, pol="TE", max_modes=0, neff_min=0, neff_max=inf, tolerance=1e-8, budget=0,
      leaky=False, leaky_im=0.1, leaky_min=0)

stack      a tarnix98.Stack
pol        "TE" or "TM"
max_modes  the highest max_modes modes only (0: every mode); the region is still counted
neff_min, neff_max
           a window of Re n_eff within the guided region
tolerance  a mode is converged when its error e meets e^2 <= (|n_eff|^8 + 1) tolerance^2
budget     evaluations of the characteristic function the search may spend (0: from the count
           of the region)
leaky      also find every leaky mode (m.kind == "leaky") in the window below the higher outer
           index: Re n_eff down to the lower outer index (or leaky_min when given, where both
           outer fields then radiate), |Im n_eff| up to leaky_im; counted and certified like
           the guided ones, listed after them. Their loss_db_per_cm is the leakage loss

Returns a tarnix98.Result: res.neff (highest Re first), res.modes, res.certified, res.counted,
res.found. The guided region is the strip of n_eff between the largest index of the outer layers
and the largest index of the stack; every zero of the characteristic function there is found and
counted by the argument principle, so res.certified means no mode was missed.

The search runs without the global interpreter lock: threads solve different stacks at once
(tarnix98.sweep, or a concurrent.futures.ThreadPoolExecutor). Ctrl-C stops it
(KeyboardInterrupt). A stack the search cannot take (a zero index in TM) and bad options raise
ValueError before anything runs.)doc");

  m.def(
      "_solve_many",
      [](py::sequence stacks, const std::string& pol, int max_modes, double neff_min,
         double neff_max, double tolerance, long budget, int threads, bool leaky, double leaky_im,
         double leaky_min) {
        // Same order of checks as solve, then threads. All of it happens before any stack is
        // touched.
        const Search o = make_search(max_modes, neff_min, neff_max, tolerance, budget, leaky,
                                     leaky_im, leaky_min);
        const modes::Polarization p = to_pol(pol);
        if (threads < 1) throw py::value_error("threads must be >= 1");
        std::vector<const Stack*> list;
        list.reserve(stacks.size());
        for (std::size_t i = 0; i < stacks.size(); ++i) {
          py::handle h = stacks[i];
          // The message is worded for a sweep, naming the point and the function that produced the
          // item.
          if (!py::isinstance<Stack>(h))
            throw py::type_error("point " + std::to_string(i) +
                                 ": the function must return a tarnix98.Stack, not " +
                                 type_name(h));
          // Raw pointers to the Python-owned stacks. solve_many only reads them in prepare, which
          // copies each stack before the GIL is released.
          list.push_back(&h.cast<const Stack&>());
        }
        return solve_many(list, p, o, threads);
      },
      py::arg("stacks"), py::arg("pol"), py::arg("max_modes"), py::arg("neff_min"),
      py::arg("neff_max"), py::arg("tolerance"), py::arg("budget"), py::arg("threads"),
      py::arg("leaky") = false, py::arg("leaky_im") = 0.1, py::arg("leaky_min") = 0.0);

  // Identities of the modes of consecutive results (tarnix98.sweep(..., track=True)): for each
  // result, each mode's identity, -1 for a mode that did not converge (it has no field).
  m.def(
      "_track",
      [](py::sequence results) {
        // The results are converted while the GIL is held. An item that is not a Result raises a
        // pybind11 cast error here.
        std::vector<std::shared_ptr<const Solved>> list;
        for (std::size_t i = 0; i < results.size(); ++i)
          list.push_back(results[i].cast<std::shared_ptr<Solved>>());
        std::vector<std::vector<int>> out;
        // From here on no Python object is touched. The GIL is taken back when the lambda returns
        // and the lists are converted.
        py::gil_scoped_release release;
        // One tracker spans the whole sequence, so identities carry from each result to the next.
        modes::FieldTracker tracker;
        for (const auto& s : list) {
          std::vector<modes::FieldTracker::Field> now;
          // Only converged modes get a field profile, tagged with the polarization as an int.
          for (const modes::Mode& md : s->result.modes)
            if (md.converged)
              now.push_back(
                  {static_cast<int>(s->stack.polarization),
                   modes::Profile(modes::mode_field(modes::on_sheet(s->stack, md), md.qz))});
          // The identities come back in the same order as `now`, which holds the converged modes
          // only.
          const std::vector<int> ids = tracker.next(std::move(now));
          out.emplace_back();
          std::size_t k = 0;
          // k walks the identities of converged modes only. For converged flags [true, false,
          // true] and ids [a, b], the row is [a, -1, b].
          for (const modes::Mode& md : s->result.modes)
            out.back().push_back(md.converged ? ids[k++] : -1);
        }
        return out;
      },
      py::arg("results"));

  // For the benchmark: processor seconds of this thread per call of the core's solve on this
  // stack, from C++, with nothing of Python in the loop (what tarnix98.solve adds is the
  // difference).
  m.def("_time_solve", [](const Stack& s, const std::string& pol, int reps) {
    // prepare checks the stack for this polarization. The loop then calls solve with the stack
    // alone, not with the options tarnix98.solve accepts.
    const std::shared_ptr<Solved> w = prepare(s, to_pol(pol));
    py::gil_scoped_release release;
    // CLOCK_THREAD_CPUTIME_ID counts processor time of this thread only, so other threads and
    // sleeping do not count.
    auto now = [] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const double t0 = now();
    // Each repetition overwrites the previous result.
    for (int i = 0; i < reps; ++i) w->result = modes::solve(w->stack);
    // The max guards the division. With reps of 0 or less, no solve runs and the time returned is
    // about 0.
    return (now() - t0) / std::max(1, reps);
  });

  m.def(
      "_alloy",
      [](const std::string& name, double x, double y, double wavelength) {
        // An empty optional means the name matches no model.
        const std::optional<int> code = modes::alloy_code(name);
        if (!code) {
          // Builds a comma-separated list of every model name for the message, e.g. "AlGaAs,
          // InGaAsP".
          std::string known;
          for (const modes::AlloyModel& a : modes::alloy_models())
            known += (known.empty() ? "" : ", ") + std::string(a.name);
          throw py::value_error("unknown material '" + name + "'; the alloy models are " + known);
        }
        // Checked after the name, so an unknown name is reported first.
        if (!std::isfinite(wavelength) || wavelength <= 0)
          throw py::value_error("the wavelength must be a positive number of micrometres");
        // Both bounds are inclusive. The negated test also refuses NaN, since every comparison
        // with NaN is false.
        for (const auto& [v, n] : {std::pair{x, "x"}, std::pair{y, "y"}})
          if (!(v >= 0 && v <= 1))
            throw py::value_error(std::string("the composition ") + n +
                                  " must lie between 0 and 1, not " + number(v));
        // The model reports a range status with its index. Anything but kOk raises, with
        // range_message saying why and the inputs given in the message.
        const modes::Model md = modes::alloy_index(*code, x, y, wavelength);
        if (md.range != modes::ModelRange::kOk)
          throw py::value_error(name + " at x = " + number(x) + ", y = " + number(y) + ", " +
                                number(wavelength) + " um: " + modes::range_message(md.range));
        return md.index;
      },
      py::arg("name"), py::kw_only(), py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("wavelength"),
      R"doc(The complex index of an alloy by its model's name (tarnix98.material with x=, y=).

_alloy(name, *, x=0, y=0, wavelength) -> complex

name        one of tarnix98.materials() (case does not matter), e.g. "AlGaAs", "InGaAsP"
x, y        the compositions the model takes (0 to 1; see materials() for their meaning)
wavelength  vacuum wavelength in micrometres

These are the models of the deck's MATSYS codes. Every model is real except "AlGaAs-2", the full
dielectric function, which absorbs above the gap (Im index > 0). ValueError for an unknown name,
a composition outside 0..1, or a point where the model gives no index (photon energy at or above
a gap it divides by, a permittivity that is not positive).)doc");

  m.def(
      "materials",
      [] {
        // One (name, alloy) pair per model known to the core.
        py::list out;
        for (const modes::AlloyModel& a : modes::alloy_models())
          out.append(py::make_tuple(a.name, a.alloy));
        return out;
      },
      "The alloy models tarnix98.material knows: a list of (name, what x and y are).");

  m.def(
      "graded_layer",
      [](py::object n_from, py::object n_to, double width, int slices) {
        // Graded layers take real indices only; a complex index raises TypeError through to_real.
        const double a = to_real(n_from, "n_from"), b = to_real(n_to, "n_to");
        if (!std::isfinite(a) || !std::isfinite(b))
          throw py::value_error("the indices of a graded layer must be finite");
        if (!std::isfinite(width) || width < 0)
          throw py::value_error("the width of a graded layer must be a finite number >= 0 um");
        // A width of 0 is allowed, but at least one slice is required.
        if (slices < 1) throw py::value_error("a graded layer needs at least one slice");
        py::list out;
        // The core builds the staircase, and each slice comes back as (sqrt(eps), thickness). Per
        // the docstring, width 1 with 4 slices gives 0.125 of n_from, three slices of 0.25 and
        // 0.125 of n_to, 1 in total. With one slice only the two half slices are produced.
        for (const modes::Layer& y : modes::graded_layer(a, b, width, slices))
          out.append(py::make_tuple(std::sqrt(y.eps), y.thickness));
        return out;
      },
      py::arg("n_from"), py::arg("n_to"), py::arg("width"), py::arg("slices"),
      R"doc(A graded layer as a staircase of layers, to splice into Stack's layer list.

graded_layer(n_from, n_to, width, slices) -> list of (index, thickness)

Half a slice of n_from, slices - 1 slices of width / slices with the indices in between (a
constant step), half a slice of n_to: the deck program's graded layers.)doc");
}
