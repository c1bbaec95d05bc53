// NEFFSUB: the index of a material system from the core's alloy models (modes/materials.h),
// with the range messages on the console; material_index, the stack builder's use of them.
#include <cstdio>
#include <string>

#include "modes/materials.h"
#include "structure/materials.h"
#include "structure/structure.h"

namespace structure {

// The probe uses zero fractions at 1 um, and only kUnknown counts, so a code whose probe reports a
// range error is still known.
bool known_material(int MSYSTEM) {
  return modes::alloy_index(MSYSTEM, 0, 0, 1).range != modes::ModelRange::kUnknown;
}

void NEFFSUB(state::Io& io, int MSYSTEM, double XPERCENT, double YPERCENT, double WVL,
             double& EFFINDX) {
  const double x = XPERCENT;
  const double y = YPERCENT;
  modes::Model r = modes::alloy_index(MSYSTEM, x, y, WVL);
  if (r.range == modes::ModelRange::kUnknown) {
    io.say(">> Invalid Material System...");
    // An unknown code is retried with code 0, the AlGaAs model, after the warning.
    r = modes::alloy_index(0, x, y, WVL);
  }
  // On a range error EFFINDX keeps the caller's value, and only the console message reports it.
  switch (r.range) {
    case modes::ModelRange::kOk:
      EFFINDX = r.n;
      break;
    case modes::ModelRange::kEnergy:
      io.say(" CHI RANGE ERROR!");
      break;
    case modes::ModelRange::kPermittivity:
    // After the retry with code 0, kUnknown is printed the same way as the permittivity error.
    case modes::ModelRange::kUnknown:
      io.say("EPSI RANGE ERROR!");
      break;
  }
}

namespace {

const char* model_name(int code) {
  switch (code) {
    case 0:
      return "AlGaAs";
    case 1:
      return "AlGaAs, full dielectric function";
    case 2:
      return "AlGaAs, third model";
    case 10:
      return "InGaAsP";
    case 20:
      return "AlGaInAs";
    case 30:
      return "AlGaPSb";
    case 40:
      return "AlGaAsSb";
    case 50:
      return "AlInAsSb";
    case 60:
      return "GaInPSb";
    case 70:
      return "AlAsSb";
    case 80:
      return "AlGaInP";
    case 90:
      return "InGaAs";
    case 91:
      return "InGaAs, second model";
    case 100:
      return "GaInP";
    default:
      return "unknown, AlGaAs used";
  }
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// Uses the same code-0 retry as NEFFSUB, but a range problem is queued as text in index_errors
// instead of being printed.
bool material_index(state::State& s, const std::string& where, int MSYSTEM, double X, double Y,
                    double& target) {
  const double wvl = s.laycom.WVL;
  modes::Model r = modes::alloy_index(MSYSTEM, X, Y, wvl);
  if (r.range == modes::ModelRange::kUnknown) {
    s.io.say(">> Invalid Material System...");
    r = modes::alloy_index(0, X, Y, wvl);
  }
  if (r.range == modes::ModelRange::kOk) {
    target = r.n;
    return true;
  }
  // Any result other than kOk and kEnergy, including kUnknown after the retry, is described as a
  // permittivity problem.
  const char* why = r.range == modes::ModelRange::kEnergy
                        ? "PHOTON ENERGY NOT BELOW THE MODEL'S GAP"
                        : "PERMITTIVITY NOT POSITIVE";
  // MSYSTEM / 10.0 shows the code as the deck writes MATSYS: 10 prints "1.0" and 91 prints "9.1".
  // The model name comes from the code as given, so an unknown code reads "unknown, AlGaAs used".
  s.index_errors.push_back(" *** MATERIAL INDEX OUT OF RANGE: " + where +
                           ", MATSYS=" + fixed(MSYSTEM / 10.0, 1) + " (" + model_name(MSYSTEM) +
                           "), X=" + fixed(X, 4) + ", Y=" + fixed(Y, 4) + ", WVL=" + fixed(wvl, 4) +
                           " UM: " + why + ".");
  return false;
}

}  // namespace structure
