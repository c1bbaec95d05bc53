// Every guided mode of a stack, certified: what to ask for and what comes back.
#pragma once

#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "modes/region.h"
#include "modes/stack.h"
#include "modes/zeros.h"

namespace modes {

struct Options {
  // The highest `max_modes` modes only (0: every mode). The whole region is still counted.
  int max_modes = 0;
  // A window of Re n_eff within the guided region (the region is clipped to it).
  double neff_min = 0;
  double neff_max = std::numeric_limits<double>::infinity();
  // A mode is converged when its error estimate e meets e^2 <= (|QZ|^4 + 1) tolerance^2.
  double tolerance = 1e-8;
  int max_iterations = 30;  // polishing steps of each root, in each precision
  // Evaluations of the characteristic function the search may spend; 0: 500 000 plus 300 per
  // mode counted, at most 4 000 000.
  long budget = 0;
  // Asked every 64 evaluations; true ends the search at once (Status::kStopped).
  std::function<bool()> stop;
};

enum class Status {
  kCertified,  // every mode of the region found, and the count of the region is certain
  kUncertain,  // fewer modes found than counted, or the count is not certain
  kBudget,     // the budget of evaluations was spent (not certified)
  kStopped,    // the stop request ended the search (not certified)
  kInvalid,    // the stack or the options cannot be solved; the message says why
};

// One mode. QZ = (beta / k0)^2 = n_eff^2; Im n_eff > 0 is a loss, < 0 a gain.
struct Mode {
  cplx qz;
  cplx neff;           // sqrt(QZ), Re > 0
  double error = 0;    // estimated distance of qz from the true root
  int iterations = 0;  // polishing steps
  bool converged = false;
  bool real = false;      // shown to be exactly real (a lossless stack between open sides)
  bool leaky = false;     // a leaky mode (leaky_modes): its field grows into an outer layer
  double wavelength = 0;  // of the stack, micrometres

  // Power attenuation coefficient 2 k0 Im n_eff, per centimetre (negative: gain).
  double loss_per_cm() const;
  // The same in dB per centimetre.
  double loss_db_per_cm() const;
};

struct Result {
  Status status = Status::kInvalid;
  std::string message;      // why the status is not kCertified (empty when it is)
  std::vector<Mode> modes;  // by falling Re n_eff: order 0 first
  int counted = 0;          // zeros in the region, by the argument principle on its boundary
  long evaluations = 0;     // of the characteristic function
  // The rectangle of the QZ plane searched.
  double re_lo = 0, re_hi = 0, im_lo = 0, im_hi = 0;

  bool certified() const { return status == Status::kCertified; }
  int found() const { return static_cast<int>(modes.size()); }
};

// Every guided mode of a stack: the certified complete search of its guided region (see
// docs/api.md). Never throws; failures are the status and message of the result.
Result solve(const Stack& stack, const Options& options = {});

namespace detail {
// The modes, counts and status of a finished zero search, into `out`.
void fill_result(Result& out, const Zeros& z, double wavelength, bool leaky);
}  // namespace detail

// The stack in the normalized form of the mode equations: QN = eps, YN = 1 (TE) or 1 / eps
// (TM), phase thicknesses k0 d, and the sides' conditions. For a stack that check() accepts.
System system_of(const Stack& stack);

// The complete search of a system in its guided region, as solve() does it; for callers that
// build the system themselves (the deck program). `supported` is false for a frequency factor
// KC that is not real and positive (the region's energy identity needs a real one).
struct Guided {
  GuidedRegion region;
  Zeros zeros;
  bool supported = true;
};
Guided search_guided(const System& st, const ZeroOptions& o);

}  // namespace modes
