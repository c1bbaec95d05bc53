// The sizes of the layer and mode arrays: grown as the deck asks, within the memory budget.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "state/state.h"

namespace state {

namespace {

// Calls f on every array with one element per layer. The layer count is the size of
// LAYCOM.TL, which comes last: when memory runs out part way, the arrays grown so far are
// larger than the count says, never smaller.
template <class F>
void each_layer_array(State& s, F f) {
  f(s.grin.well);
  f(s.qeffir.NREAL);
  f(s.qeffir.NLOSS);
  f(s.strct.QN);
  f(s.strct.YN);
  f(s.strct.TR);
  for (auto* a : {&s.matsys.WX, &s.matsys.YX, &s.matsys.YZ, &s.matsys.PH, &s.matsys.CL1,
                  &s.matsys.CL2, &s.matsys.CL3})
    f(*a);
  f(s.cgamma.MYCPXRAT);
  for (auto* a :
       {&s.input.INTL, &s.input.INNREAL, &s.input.INNLOSS, &s.input.INPER, &s.input.INPEI})
    f(*a);
  f(s.materials.page);
  for (auto* a : {&s.materials.n, &s.materials.k}) f(*a);
  for (auto* a : {&s.laycom.XL, &s.laycom.PER, &s.laycom.PEI}) f(*a);
  f(s.laycom.TL);
}

// The same for the arrays with one element per mode; MODSET.QZM, which gives the count,
// comes last.
template <class F>
void each_mode_array(State& s, F f) {
  f(s.qeffir.WZM);
  f(s.qeffir.GAMMA);
  f(s.modset.PHM);
  f(s.modset.KM);
  f(s.czecom.Z0);
  f(s.czecom.FM);
  f(s.czecom.KR);
  f(s.czecom.IT);
  f(s.cutoff.LCUTOF);
  f(s.cutoff.XCUTOF);
  f(s.modetab.fwhpn);
  f(s.modetab.fwhpf);
  f(s.modetab.qzerr);
  f(s.modetab.leaky);
  f(s.modset.QZM);
}

// Bytes of one layer's, one mode's and one (mode, layer) pair's elements.
struct Sizes {
  std::size_t layer = 0, mode = 0, pair = 0;
};

Sizes element_sizes(State& s) {
  Sizes z;
  each_layer_array(s, [&](auto& a) { z.layer += sizeof(*a.data()); });
  each_mode_array(s, [&](auto& a) { z.mode += sizeof(*a.data()); });
  z.pair = 2 * sizeof(double) + 2 * sizeof(cplx);  // RA, power, FYM, FZM
  return z;
}

// True when layers x modes arrays fit the budget.
bool fits(State& s, long long layers, long long modes) {
  const Sizes z = element_sizes(s);
  const long double bytes = static_cast<long double>(layers) * z.layer +
                            static_cast<long double>(modes) * z.mode +
                            static_cast<long double>(layers) * modes * z.pair;
  return bytes <= static_cast<long double>(memory_budget());
}

// Grows the (mode, layer) arrays; they may end larger than the counts when memory runs out.
void grow_pairs(State& s, int modes, int layers) {
  s.rat1.RA.grow(modes, layers);
  s.rat1.power.grow(modes, layers);
  s.mfield.FYM.grow(modes, layers);
  s.mfield.FZM.grow(modes, layers);
}

}  // namespace

std::size_t memory_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  std::size_t budget = pages > 0 && page > 0
                           ? static_cast<std::size_t>(pages) / 16 * static_cast<std::size_t>(page)
                           : std::size_t{256} << 20;
  // TARNIX98_MEMORY: a smaller budget in megabytes (a shared machine, a fuzzer).
  if (const char* mb = std::getenv("TARNIX98_MEMORY")) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(mb, &end, 10);
    if (end != mb && *end == '\0' && v > 0 && v < (budget >> 20))
      budget = static_cast<std::size_t>(v) << 20;
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      budget = std::min<std::size_t>(budget, static_cast<std::size_t>(r.rlim_cur / 4));
  }
  return budget;
}

bool grow_layers(State& s, long long n) {
  if (n <= layer_capacity(s)) return true;
  if (n > INT_MAX / 2 || !fits(s, n, mode_capacity(s))) return false;
  const int layers = static_cast<int>(n);
  try {
    grow_pairs(s, mode_capacity(s), layers);
    each_layer_array(s, [&](auto& a) { a.grow(layers); });
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.qeffir.LMAX = layers;
  return true;
}

bool grow_modes(State& s, long long n) {
  if (n <= mode_capacity(s)) return true;
  if (n > INT_MAX / 2 || !fits(s, layer_capacity(s), n)) return false;
  const int modes = static_cast<int>(n);
  try {
    grow_pairs(s, modes, layer_capacity(s));
    each_mode_array(s, [&](auto& a) { a.grow(modes); });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace state
