// Materials by name from the refractive-index database (src/materials): a database folder and the
// pages found in it, each a callable of the wavelength. The pure Python part chooses the folder
// (argument, TARNIX98_MATDB, the pages installed with the package, the bundled ones) and keeps
// one Database per folder, so each page is read once.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>

#include "bind.h"
#include "materials/library.h"

namespace py = pybind11;

namespace tarnix98py {

namespace {

struct Database {
  materials::Library library;
};

// A page of the database as a Python object: what was asked for, and the page it stands for.
struct MaterialPage {
  std::string asked;
  materials::Material material;
};

// The database's errors as ValueError, with the library's message (it names the page, its
// range or the closest names).
[[noreturn]] void raise(const materials::Error& e) { throw py::value_error(e.what()); }

std::complex<double> index_at(const MaterialPage& p, double um) {
  if (!std::isfinite(um) || um <= 0)
    throw py::value_error("the wavelength must be a positive number of micrometres, not " +
                          std::string(py::str(py::float_(um))));
  try {
    const materials::Index i = p.material.index(um);
    return {i.n, i.k};
  } catch (const materials::Error& e) {
    raise(e);
  }
}

}  // namespace

void bind_database(py::module_& m) {
  m.def(
      "_bundled_database", [] { return materials::bundled_root().string(); },
      "The folder of the pages bundled with the program's sources.");

  py::class_<Database>(m, "_Database")
      .def(py::init([](const std::string& root) {
             if (!materials::is_database(root))
               throw py::value_error("no refractive-index database in " + root +
                                     " (neither it nor its folder database/ holds "
                                     "catalog-nk.yml)");
             return Database{materials::Library(root)};
           }),
           py::arg("root"))
      .def_property_readonly("root", [](const Database& d) { return d.library.root().string(); })
      .def(
          "find",
          [](Database& d, const std::string& name) {
            try {
              return MaterialPage{name, d.library.find(name)};
            } catch (const materials::Error& e) {
              raise(e);
            }
          },
          py::arg("name"));

  py::class_<MaterialPage>(m, "Material", R"doc(A page of the refractive-index database.

m = tarnix98.material("Au"); m(1.55) -> complex n + ik (k > 0 absorbs)

Calling it with a wavelength in micrometres (a number or a numpy array) gives the complex index
there; outside the page's range it raises ValueError naming the page and its range (never an
extrapolated value). A Material can stand for a layer's index in Stack: the stack takes it at
its own wavelength.)doc")
      .def(
          "__call__", [](const MaterialPage& p, double um) { return index_at(p, um); },
          py::arg("wavelength"))
      .def(
          "__call__",
          [](const MaterialPage& p, py::array_t<double, py::array::forcecast> um) {
            py::array_t<std::complex<double>> out(um.request().shape);
            const double* in = um.data();
            std::complex<double>* w = out.mutable_data();
            for (py::ssize_t i = 0; i < um.size(); ++i) w[i] = index_at(p, in[i]);
            return out;
          },
          py::arg("wavelength"))
      .def_property_readonly(
          "name", [](const MaterialPage& p) { return p.asked; },
          "The name or page path it was asked by.")
      .def_property_readonly(
          "page", [](const MaterialPage& p) { return p.material.path; },
          "The page path in the database: shelf/book/page (or the page file).")
      .def_property_readonly(
          "file", [](const MaterialPage& p) { return p.material.file; },
          "The page file, relative to the database's data folder.")
      .def_property_readonly(
          "range",
          [](const MaterialPage& p) {
            const materials::Range r = p.material.page->range();
            return std::pair{r.lo, r.hi};
          },
          "(lo, hi): the wavelengths in micrometres where the page gives an index.")
      .def_property_readonly(
          "references", [](const MaterialPage& p) { return p.material.page->references(); },
          "The page's REFERENCES.")
      .def_property_readonly(
          "comments", [](const MaterialPage& p) { return p.material.page->comments(); },
          "The page's COMMENTS.")
      .def_property_readonly(
          "types", [](const MaterialPage& p) { return p.material.page->types(); },
          "The page's data types in order ('formula 2', 'tabulated k', ...).")
      .def("__repr__", [](const MaterialPage& p) {
        const materials::Range r = p.material.page->range();
        return "<tarnix98.Material " + p.material.path + ": " + materials::range_text(r) + ">";
      });
}

}  // namespace tarnix98py
