// A planar waveguide as a user describes it: wavelength, layers, what lies beyond the outer
// layers, polarisation. Plain values: copy them, change them, solve many at once.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "modes/system.h"

namespace modes {

enum class Polarization { kTE, kTM };

// One layer. Its thickness is in micrometres (not used for the two outer layers); its
// material is a relative permittivity, eps = (n + i kappa)^2, where kappa > 0 absorbs and
// kappa < 0 amplifies (Im eps > 0 absorbs).
struct Layer {
  double thickness = 0;
  cplx eps{1, 0};

  // A layer of complex refractive index n + i kappa.
  static Layer index(cplx n, double thickness = 0) { return {thickness, n * n}; }
};

// What ends the stack on one side. An open side is the outer layer itself, semi-infinite; a
// wall replaces it at the outer boundary of the first (last) finite layer, and the outer layer's
// material is then not used.
struct Boundary {
  enum class Kind {
    kOpen,           // the semi-infinite outer layer
    kElectricWall,   // a perfect electric conductor: tangential E = 0
    kMagneticWall,   // a perfect magnetic conductor: tangential H = 0
    kImpedanceWall,  // tangential E = Zs H x n (n into the wall): power enters when Re Zs > 0
  };
  Kind kind = Kind::kOpen;
  // The wall's surface impedance over the impedance of free space (kImpedanceWall): 0 is an
  // electric wall, a large value approaches a magnetic wall.
  cplx impedance{0, 0};
  // The sheet of the outer square root r = sqrt(QZ - eps) of an open side: r is taken in the
  // half-plane Re(r conj(branch)) >= 0. 1, the default, is the decaying field of the guided
  // modes, with the cut of r along QZ < eps on the real axis; -1 the other sheet (fields
  // that grow away from the stack: leaky modes); other directions turn the cut.
  cplx branch{1, 0};

  static Boundary open() { return {}; }
  static Boundary electric_wall() { return {Kind::kElectricWall, {0, 0}, {1, 0}}; }
  static Boundary magnetic_wall() { return {Kind::kMagneticWall, {0, 0}, {1, 0}}; }
  static Boundary impedance_wall(cplx zs) { return {Kind::kImpedanceWall, zs, {1, 0}}; }
};

// A planar stack along x. layers.front() and layers.back() are the outer layers; x = 0 is
// the boundary between layers[0] and layers[1], and x grows through the stack.
struct Stack {
  double wavelength = 1;  // in vacuum, micrometres
  Polarization polarization = Polarization::kTE;
  std::vector<Layer> layers;  // at least two (a single interface)
  Boundary first, last;       // beyond layers.front() and beyond layers.back()
};

// Why a stack cannot be solved, or an empty text when it can: a wavelength that is not
// positive and finite, fewer than two layers, a thickness that is negative or not finite, a
// permittivity that is not finite or, in a TM stack, zero (no wave impedance), an impedance or
// branch that is not finite, a zero branch. The outer layer beyond a wall is not looked at.
std::string check(const Stack& stack);

}  // namespace modes
