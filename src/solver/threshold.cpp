// THRESHOLD: the threshold gain of the THRESH card at one point, by the core's threshold search
// on the point's stack, with the confinement factor of the gain layers at threshold from the
// core's closed-form field. Reads the case set up by PUTSIN; writes s.thresh and the listing.
#include "modes/threshold.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "solver/internal.h"

namespace solver {

namespace {

using output::Line;

// The gain layers of the point (1..LN): LAYTH's range, or the quantum wells.
std::vector<int> gain_layers(const state::State& s, std::string& why) {
  // A positive LAYTH first layer selects that explicit range; otherwise the layers marked as
  // quantum wells are used.
  const state::Thresh& t = s.thresh;
  const int ln = s.laycom.LN;
  std::vector<int> out;
  if (t.first > 0) {
    // Only the upper end is checked against LN; an empty result with `why` set makes THRESHOLD
    // stop before any search.
    if (t.last > ln) {
      why = "LAYTH=" + std::to_string(t.first) + "-" + std::to_string(t.last) +
            " GOES PAST THE LAST LAYER OF THIS POINT'S STACK (" + std::to_string(ln) + ")";
      return {};
    }
    for (int l = t.first; l <= t.last; ++l) out.push_back(l);
    return out;
  }
  // The loop stops at the smaller of LN and the well array's size, so a shorter well array never
  // throws from its bounds check.
  for (int l = 1; l <= ln && l <= s.grin.well.size(); ++l)
    if (s.grin.well(l) != 0) out.push_back(l);
  if (out.empty()) why = "THIS POINT'S STACK HAS NO QUANTUM WELLS";
  return out;
}

// "3-5, 9" for layers 3, 4, 5 and 9.
std::string ranges(const std::vector<int>& v) {
  std::string r;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    if (!r.empty()) r += ", ";
    r += std::to_string(v[i]);
    if (j > i) r += "-" + std::to_string(v[j]);
    i = j + 1;
  }
  return r;
}

std::string upper(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

void write_block(state::State& s) {
  const state::Thresh& t = s.thresh;
  out_blank(s);
  out(s, Line()
             .A(" THRESHOLD GAIN (THRESH).  MODE MM=")
             .Ifit(3, t.mode)
             .A(",  GAIN LAYERS ")
             .A(t.layers.empty() ? std::string("NONE") : ranges(t.layers))
             .A("."));
  Line target;
  target.A(" TARGET NET MODAL GAIN=").F(12, 4, t.target).A(" /CM");
  // A positive cavity length turns the mirrors into the target loss; otherwise the target stays 0,
  // the guide's transparency.
  if (t.length > 0)
    target.A("  (MIRROR LOSS: CAVL=")
        .F(11, 3, t.length)
        .A(" UM, R1=")
        .F(7, 4, t.r1)
        .A(", R2=")
        .F(7, 4, t.r2)
        .A(")");
  else
    target.A("  (TRANSPARENCY OF THE GUIDE: NO CAVL)");
  out(s, target);
  // The gain line appears only for a converged search; the counts and the status line are written
  // either way.
  if (t.converged) {
    Line g;
    g.A(" G_TH=");
    put_fe(g, 14, 4, t.gain).A(" /CM   NEFF=(");
    put_cf(g, 12, 8, t.neff).A(")   GAMMA_TH=").E(13, 6, t.gamma).A("   MODAL GAIN=");
    put_fe(g, 12, 4, t.modal_gain).A(" /CM");
    out(s, g);
  }
  out(s, Line()
             .A(" COMPLETE SEARCHES=")
             .Ifit(3, t.searches)
             .A(",  FUNCTION EVALUATIONS=")
             .Ifit(9, t.evaluations)
             .A("."));
  out(s, t.converged ? " THRESHOLD CONVERGED." : " NO THRESHOLD: " + t.status + ".");
}

}  // namespace

bool core_stack(const state::State& s, modes::Stack& out, std::string& why) {
  const state::LAYCOM& lc = s.laycom;
  const state::BDYCON& b = s.bdycon;
  const state::STRUCT& st = s.strct;
  // Each rejection sets `why` and leaves `out` untouched, since `out` is only cleared after all
  // three checks pass.
  if (b.KBC1 >= 2 || b.KBC2 >= 2) {
    why = "A CLOSED SIDE (KBC1 OR KBC2 2 OR MORE)";
    return false;
  }
  if (st.KCC != cplx(1, 0) || st.KF != cplx(1, 0) || cplx(lc.PMR(1), lc.PMI(1)) != cplx(1, 0)) {
    why = "A FREQUENCY FACTOR OR PERMEABILITY OTHER THAN 1";
    return false;
  }
  if (s.qeffir.LXYOPT != 0) {
    why = "THE TWO-DIMENSIONAL OPTION";
    return false;
  }
  const int ln = st.LM;
  out = {};
  out.wavelength = lc.WVL;
  out.polarization = b.KPOL >= 2 ? modes::Polarization::kTM : modes::Polarization::kTE;
  for (int l = 1; l <= ln; ++l) {
    // The two outer layers are open half-spaces and get thickness 0; inner ones turn phase
    // thickness TR into length by dividing its real part by KO.
    const double d = l == 1 || l == ln ? 0.0 : st.TR(l).real() / lc.KO;
    out.layers.push_back({d, st.QN(l)});
  }
  return true;
}

void THRESHOLD(state::State& s) {
  state::Thresh& t = s.thresh;
  // Every result is reset first, so an early return never lists a value left over from an earlier
  // point.
  t.computed = true;
  t.converged = false;
  t.status.clear();
  t.gain = t.gamma = t.modal_gain = 0;
  t.neff = 0;
  t.searches = 0;
  t.evaluations = 0;
  // The target is computed before the checks, so a rejected point still lists it.
  t.target = t.length > 0 ? modes::mirror_loss_per_cm(t.length, t.r1, t.r2) : 0.0;
  std::string why;
  t.layers = gain_layers(s, why);
  modes::Stack st;
  // The stack is built only when the gain layers are valid, so the first reason found is the one
  // reported.
  if (why.empty() && !core_stack(s, st, why)) why = "THE CORE CANNOT TAKE " + why;
  if (!why.empty()) {
    t.status = why;
    write_block(s);
    return;
  }
  modes::ThresholdOptions o;
  // The core counts layers from 0, while the case counts them from 1.
  for (int l : t.layers) o.layers.push_back(l - 1);
  o.mode = t.mode;
  o.target = t.target;
  // The search asks the run's stop signal, so a stop request ends it without convergence.
  o.search.stop = [&s] { return s.io.run().stop_signal() != 0; };
  const modes::Threshold r = modes::threshold(st, o);
  t.searches = r.searches;
  t.evaluations = r.evaluations;
  if (r.converged()) {
    t.converged = true;
    t.gain = r.gain;
    t.neff = r.mode.neff;
    t.modal_gain = r.modal_gain;
    t.gamma = r.confinement;
  } else {
    // The core's message is upper-cased to match the listing's capital text.
    t.status = upper(r.message);
  }
  write_block(s);
}

}  // namespace solver
