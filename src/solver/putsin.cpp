// PUTSIN: normalizes one case for the solver and writes the structure summary.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "solver/internal.h"

namespace solver {

namespace {

using output::Line;

// Reads a real typed on the console (free form; a Fortran D exponent is accepted).
bool parse_real(std::string text, double& v) {
  // Leading and trailing blanks and tabs are trimmed; an all-blank reply is rejected.
  const auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  const auto e = text.find_last_not_of(" \t");
  text = text.substr(b, e - b + 1);
  // Fortran D exponents become E so strtod reads them, e.g. "1.5D-3" is read as 1.5E-3.
  for (char& c : text)
    if (c == 'd' || c == 'D') c = 'E';
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  // Rejects trailing characters and infinite or NaN results; v keeps its old value on any failure.
  if (end != text.c_str() + text.size() || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// Far-field angle steps THETAX/DTHETA, truncated; 1000 when DTHETA is 0.
int far_field_steps(double thetax, double dtheta) {
  // A zero step gives 1000, which is above the 180 limit, so settle_far_field_steps asks for a new
  // DTHETA.
  if (dtheta == 0) return 1000;
  // The 0.001 absorbs quotients a hair below a whole number, e.g. 0.3/0.1 is 2.9999999999999996 in
  // double and still counts as 3.
  return trunc_int(thetax / dtheta + 0.001);
}

void write_header(state::State& s) {
  out(s, "1*********" + std::string(30, '*') + "  PROGRAM   TARNIX  " + std::string(40, '*'));
  out(s, Line()
             .A(" * * * * * * * *")
             .X(3)
             .A("   CALCULATION OF GENERAL COMPLEX*16 EIGEN-WAVES IN LAYERED STRUCTURES")
             .X(3)
             .A("* * * * * * * * "));
  out_blank(s);
  out(s, Line().X(40).A(20, state::pad(s.info.PROGRAM, 20)));
  out(s, Line().X(40).A(20, state::pad(s.info.VERSION, 20)));
  out(s, Line().X(30).A(10, "Revised:  ").A(20, state::pad(s.info.REVDATE, 20)));
  out_blank(s);
}

// Declared ahead because both check functions below call it.
[[noreturn]] void fatal_dimensions(state::State& s);

// Dimension checks (all of them for an x-direction case, only the wavelength for the
// y-direction pass); a failure ends the run after the messages. The deck sizes the layer and
// mode arrays, so only counts below 1 (or a state built without the deck) fail the first two.
void check_dimensions(state::State& s, int lmax, bool full) {
  const state::QEFFIR& q = s.qeffir;
  bool bad = false;
  // mmax is the mode array capacity that MN must not exceed.
  const int ln = s.laycom.LN, mn = s.kasets.MN, mmax = state::mode_capacity(s);
  // lmax arrives already clamped to the layer arrays by PUTSIN.
  if (full && (ln <= 0 || ln > lmax)) {
    s.io.blank();
    screen(s, Line()
                  .A(" LN =  NO. OF LAYERS = ")
                  .I(4, ln)
                  .A("  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (LMAX =")
                  .I(4, q.LMAX)
                  .A(")"));
    bad = true;
  }
  if (full && (mn <= 0 || mn > mmax)) {
    s.io.blank();
    screen(s, Line()
                  .A(" MN = NO. OF X-MODES = ")
                  .Ifit(3, mn)
                  .A("  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (")
                  .A(std::to_string(mmax))
                  .A(" MODES MAX)"));
    bad = true;
  }
  if (full && q.LXYOPT > 0) {
    if (q.NY <= 0 || q.NY > lmax) {
      s.io.blank();
      screen(s, Line()
                    .A(" NY = NO. OF Y-SLICES = ")
                    .I(4, q.NY)
                    .A("  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (LMAX = ")
                    .I(4, q.LMAX)
                    .A(")"));
      bad = true;
    }
    if (q.MNY <= 0 || q.MNY > 3) {
      s.io.blank();
      screen(s, Line().A(" MNY = NO. OF Y-MODES = ").I(3, q.MNY).A("  MUST BE .LE. 3"));
      bad = true;
    }
    // The y-slice thickness table holds 8 finite layers.
    if (ln - 2 > state::Fixed2<double, 40, 8>::cols) {
      s.io.blank();
      screen(s, Line()
                    .A(" LN =  NO. OF LAYERS = ")
                    .I(4, ln)
                    .A("  EXCEEDS 8 FINITE LAYERS OF THE 2-D (X-Y) OPTION"));
      bad = true;
    }
  }
  // The negated test also rejects a NaN wavelength, which a plain WVL <= 0 test would let through.
  if (!(s.laycom.WVL > 0) || !std::isfinite(s.laycom.WVL)) {
    s.io.blank();
    screen(s,
           Line().A(" WVL = NOMINAL WAVELENGTH = ").E(14, 6, s.laycom.WVL).A("  MUST BE POSITIVE"));
    bad = true;
  }
  // Every failing check prints its message before the run ends, so one run shows all the errors.
  if (bad) fatal_dimensions(s);
}

// Refuses a layer without a finite wave admittance (zero permittivity in TM, or a zero
// permeability or frequency factor): every result of the case would be NaN.
void check_admittances(state::State& s) {
  bool bad = false;
  for (int l = 1; l <= s.strct.LM; ++l) {
    const cplx yn = s.strct.YN(l);
    // Only layers with a non-finite real or imaginary admittance get a message.
    if (std::isfinite(yn.real()) && std::isfinite(yn.imag())) continue;
    s.io.blank();
    // The message follows the admittance formula used: TE (KPOL < 2) divides by PM*KF, TM by
    // PE*KF.
    screen(s, Line().A(" LAYER").Ifit(3, l).A(
                  s.bdycon.KPOL < 2 ? "  HAS ZERO PERMEABILITY (PMR, PMI) OR FREQUENCY (KFR, KFI)"
                                    : "  HAS ZERO PERMITTIVITY: NO TM SOLUTION (CHECK NREAL)"));
    bad = true;
  }
  if (bad) fatal_dimensions(s);
}

[[noreturn]] void fatal_dimensions(state::State& s) {
  s.io.blank();
  s.io.blank();
  screen(s, " ***  FATAL ERROR IN PROBLEM DIMENSIONS.");
  screen(s, Line().X(5).A("ABORTING EXECUTION.  CHECK INPUT DATA AGAINST PROGRAM DIMENSIONS."));
  s.io.blank();
  s.io.blank();
  // Ends the run with code 1 through the ProgramEnd exception.
  throw state::ProgramEnd{1};
}

// The permittivity and permeability line of any layer.
void write_pe_pm(state::State& s, int l) {
  const state::LAYCOM& lc = s.laycom;
  // PE is that layer's, while PM always comes from layer 1, matching PUTSIN, which uses layer 1's
  // permeability for every layer.
  out(s, Line()
             .X(25)
             .A(" PE=(")
             .F(10, 5, lc.PER(l))
             .A(",")
             .F(10, 5, lc.PEI(l))
             .A(")")
             .X(2)
             .A(" PM=(")
             .F(10, 5, lc.PMR(1))
             .A(",")
             .F(10, 5, lc.PMI(1))
             .A(")"));
}

// The three lines of a semi-infinite outer layer.
void write_outer_layer(state::State& s, int l) {
  const state::STRUCT& st = s.strct;
  write_pe_pm(s, l);
  Line b;
  b.A("   L").Ifit(3, l).X(3).A("SEMI-INFINITE  ").A(" QN=").A("(");
  put_cf(b, 10, 5, st.QN(l)).A(")").X(2).A(" YN=").A("(");
  put_cf(b, 10, 5, st.YN(l)).A(")");
  out(s, b);
  Line c;
  c.X(25).A(" RN=").A("(");
  // RN is the principal complex square root of QN.
  put_cf(c, 10, 5, std::sqrt(st.QN(l))).A(")");
  out(s, c);
}

// The three lines of a finite layer.
void write_finite_layer(state::State& s, int l) {
  const state::LAYCOM& lc = s.laycom;
  const state::STRUCT& st = s.strct;
  const cplx rn = std::sqrt(st.QN(l));
  // PH0 is the layer's complex phase thickness: KCC times RN times the phase thickness TR.
  const cplx ph0 = st.KCC * (rn * cplx(st.TR(l)));
  write_pe_pm(s, l);
  Line b;
  b.A("   L").Ifit(3, l).X(3).A("TL=").F(10, 5, lc.TL(l)).X(2).A(" QN=(");
  put_cf(b, 10, 5, st.QN(l)).A(")").X(2).A(" YN=(");
  put_cf(b, 10, 5, st.YN(l)).A(")");
  out(s, b);
  Line c;
  // The thickness is also given in wavelengths, TL/WVL.
  c.X(9).A("(").F(10, 5, lc.TL(l) / lc.WVL).A("WVL)").X(1).A(" RN=(");
  put_cf(c, 10, 5, rn).A(")").X(2).A("PH0=(");
  put_cf(c, 10, 5, ph0).A(")");
  out(s, c);
}

void write_boundary(state::State& s, int kbc, double apb, cplx vpb, int kbd, cplx yb, cplx zb) {
  // KBC 0 or 1 is an open boundary (1 with an eigen condition whose direction KBD picks); 2 and
  // above are closed, where 2 prints YB and the others print ZB.
  if (kbc < 2) {
    out(s, Line().A(" ").X(59).A("OPEN BOUNDARY, SEMI-INFINITE ADJACENT LAYER."));
    Line l;
    l.A(" PRINCIPAL BRANCH SPECIFICATION FOR WX. ANGLE APB=").F(6, 3, apb).A(" PI, VECTOR VPB=(");
    put_cf(l, 6, 3, vpb).A("), (WX*DOT*VPB.GE.0).");
    out(s, l);
    if (kbc == 1) {
      out(s, kbd <= 1 ? " EIGEN CONDITION. INWARD WAVE SOLUTION ONLY.  (DIRECTIONOF DECAY IF "
                        "IM(WX).GT.0, OF PHASE PROPAGATION IF RE(WX).GT.0.)"
                      : " EIGEN CONDITION. OUTWARD WAVE SOLUTION ONLY. (DIRECTIONOF DECAY IF "
                        "IM(WX).GT.0, OF PHASE PROPAGATION IF RE(WX).GT.0.)");
    } else {
      out(s,
          " NON-EIGEN CONDITION. NO EIGEN-MODE SEARCH MADE. INWARD AND OUTWARD WAVE SOLUTIONS "
          "ACCEPTABLE.");
    }
    return;
  }
  out(s, " EIGEN CONDITION. CLOSED BOUNDARY. OUTER LAYERS IGNORED");
  Line l;
  if (kbc == 2) {
    l.A(" FIXED SURFACE  ADMIT.(TE)/IMPED.(TM)  YB=");
    put_cf(l, 10, 5, yb);
  } else {
    l.A(" FIXED SURFACE  IMPED.(TE)/ADMIT.(TM)  ZB=");
    put_cf(l, 10, 5, zb);
  }
  out(s, l);
}

// The layers whose index a database page gave (LAYER MAT=), each with its page; nothing for
// a stack without them.
void write_material_pages(state::State& s) {
  const state::MaterialLayers& m = s.materials;
  bool first = true;
  // Bounded by both LN and the page table, so a shorter table never gets indexed past its end.
  for (int l = 1; l <= std::min(s.laycom.LN, m.page.size()); ++l) {
    // Layers without a page are skipped, and so are layers whose NREAL no longer equals the
    // database index exactly.
    if (m.page(l).empty() || s.qeffir.NREAL(l) != m.n(l)) continue;
    // The heading is written once, before the first listed layer.
    if (first) {
      out_blank(s);
      out(s, Line()
                 .A(" LAYER INDICES FROM THE REFRACTIVE-INDEX DATABASE (MAT=) AT")
                 .F(10, 5, m.um)
                 .A(" UM:"));
      first = false;
    }
    out(s, Line()
               .A("   L")
               .Ifit(3, l)
               .A("  N=")
               .F(10, 5, m.n(l))
               .A("  K=")
               .F(10, 5, m.k(l))
               .A("  PAGE ")
               .A(m.page(l)));
  }
}

void write_summary(state::State& s) {
  const state::LAYCOM& lc = s.laycom;
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  out_blank(s);
  out(s,
      Line().A(" ").X(9).A("SUMMARY OF LAYERED STRUCTURE, POLARIZATION, ANDBOUNDARY CONDITIONS."));
  out_blank(s);
  out(s, Line()
             .A(" IMPLIED UNIT OF LENGTH XU=")
             .E(12, 5, lc.XU)
             .A(" METERS (BUT NOT USED EXPLICITLY).  ALL QUANTITIES NORMALIZED."));
  out(s, Line().A(" NOMINAL WAVELENGTH WVL=").F(10, 5, lc.WVL).A(" XU,  AND FREE-SPACE KO= 2PI"));
  out(s, Line().A("WVL=").F(10, 5, lc.KO).A(" RAD/XU."));
  {
    Line l;
    l.A(" COMPLEX FREQUENCY FACTOR KC= (");
    put_cf(l, 10, 5, st.KCC).A(").  EFFECTIVE-KO= KC*KO= (");
    put_cf(l, 10, 5, st.KCC * st.KS).A(").");
    out(s, l);
  }
  out(s,
      " ALL PROPAGATION COEFFICIENTS ARE NORMALIZED TO EFFECTIVE-KO.  (WAVE AND MATERIAL "
      "REFRACTIVE INDICES, IF KF= UNITY)");
  out(s,
      " (WAVE ADMITTANCE(TE) AND IMPEDANCE(TM), YX AND YZ, ARE NORMALIZED TO THAT OF FREE SPACE. ");
  {
    Line l;
    l.A(" NORMALIZED FREQUENCY KF= (");
    put_cf(l, 10, 5, st.KF).A(")= FREQ/C*EFF.KO.");
    out(s, l);
  }
  out_blank(s);
  out(s, Line().A(" POLARIZATION, KPOL=").I(2, b.KPOL).A("  ( =1 TE CASE, =2 TM CASE)"));
  if (b.KPOL <= 1) {
    out(s,
        " TRANSVERSE ELECTRIC CASE.  EX=HY=EZ=0.  TANGENTIAL FY=+EY, FZ=+HZ. TRANSVERSE FX=-HX, "
        "FY=+EY. LONGITUDINAL FZ=+HZ.");
    out(s,
        " YX=FZ/FY=+HZ/EY, AND YZ=FX/FY=-HX/EY, ARE WAVE ADMITTANCES.(IN THE POS X, Z, OR WAVE "
        "DIRECTION).");
  } else {
    out(s,
        " TRANSVERSE MAGNETIC CASE.  HX=EY=HZ=0.  TANGENTIAL FY=+HY, FZ=-EZ. TRANSVERSE FX=+EX, "
        "FY=+HY. LONGITUDINAL FZ=-EZ.");
    out(s,
        "YX=FZ/FY=-EZ/HY, AND YZ=FX/FY=+EX/HY,  ARE WAVE IMPEDANCES. (IN THE POS X, Z, OR WAVE "
        "DIRECTION).");
  }
  out_blank(s);
  out(s, Line()
             .A(" LAYERED STRUCTURE.  ")
             .Ifit(3, st.LM)
             .A(" LAYERS TOTAL.  ")
             .Ifit(3, st.LL)
             .A(" BOUNDARIES.  ")
             .Ifit(3, st.LK)
             .A(" FINITE LAYERS."));
  out_blank(s);
  write_outer_layer(s, 1);
  // Each pass writes finite layer l (from l = 2), then boundary l's line, with the L1 and L2
  // marker lines placed before and after it.
  for (int l = 1; l <= st.LL; ++l) {
    if (l > 1) write_finite_layer(s, l);
    if (l == b.L1)
      out(s, Line()
                 .A(" L1=")
                 .Ifit(3, b.L1)
                 .A("---BOUNDARY FOR  FIRST BOUNDARY CONDITION--")
                 .A(std::string(40, '-')));
    out(s, Line()
               .A(" --L")
               .Ifit(3, l)
               .A("---XL=")
               .F(10, 5, lc.XL(l))
               .A("-------")
               .A(std::string(50, '-')));
    if (l == b.L2)
      out(s, Line()
                 .A(" L2=")
                 .Ifit(3, b.L2)
                 .A("---BOUNDARY FOR SECOND BOUNDARY CONDITION--")
                 .A(std::string(40, '-')));
  }
  // The second outer layer is layer LM.
  write_outer_layer(s, st.LM);
  if (s.qeffir.LXYOPT > 0)
    out(s,
        "0 NOTE... SINCE THE PROBLEM BEING EXECUTED IS 2-D (X-Y),  THE LAYER THICKNESSES MAY BE "
        "FUNCTIONS OF Y.");
  out_blank(s);
  out(s, Line()
             .A("  FIRST BOUNDARY CONDITION.    L1=")
             .Ifit(2, b.L1)
             .A(",  KBC1=")
             .I(2, b.KBC1)
             .A(",  KBD1=")
             .I(2, b.KBD1)
             .A("."));
  write_boundary(s, b.KBC1, b.APB1, b.VPB1, b.KBD1, b.YB1, b.ZB1);
  out_blank(s);
  out(s, Line()
             .A(" SECOND BOUNDARY CONDITION.    L2=")
             .Ifit(2, b.L2)
             .A(",  KBC2=")
             .I(2, b.KBC2)
             .A(",  KBD2=")
             .I(2, b.KBD2)
             .A("."));
  write_boundary(s, b.KBC2, b.APB2, b.VPB2, b.KBD2, b.YB2, b.ZB2);
  write_material_pages(s);
  out_blank(s);
  out(s, " END STRUCTURE DESCRIPTION.");
}

// Asks for a far-field step until the angle count is at most 180.
void settle_far_field_steps(state::State& s) {
  state::FOURTR& f = s.fourtr;
  f.NTHETA = far_field_steps(f.THETAX, f.DTHETA);
  // A new DTHETA can still give too many angles, so the loop repeats until the count is at most
  // 180.
  while (f.NTHETA > 180) {
    s.io.blank();
    screen(s, Line()
                  .A("TOO MANY POINTS FOR FAR FIELD.   NTHETA = ")
                  .I(5, f.NTHETA)
                  .A("   DTHETA = ")
                  .E(14, 6, f.DTHETA)
                  .A("   THETAX = ")
                  .E(14, 6, f.THETAX));
    s.io.blank();
    screen(s, " MAXIMUM OF 360 FAR FIELD POINTS PERMITTED");
    screen(s, " ENTER NEW VALUE FOR DTHETA ...");
    double v = 0;
    // Unreadable replies are asked again; nothing changes until a finite number is read.
    while (!parse_real(s.io.read_line(), v)) {
      screen(s, " NOT A NUMBER.  ENTER NEW VALUE FOR DTHETA ...");
    }
    f.DTHETA = v;
    f.NTHETA = far_field_steps(f.THETAX, f.DTHETA);
  }
}

}  // namespace

void next_case(state::State& s) {
  state::KASETS& k = s.kasets;
  // The y-direction pass (LXYOPT < 0) leaves the sub-case count alone.
  if (s.qeffir.LXYOPT < 0) return;
  // KSUB restarts at each new KASE, so three calls with KASE 5 are numbered 5.1, 5.2 and 5.3.
  if (!s.putsin_last_set || k.KASE != s.putsin_last) {
    k.KSUB = 0;
    s.putsin_last = k.KASE;
    s.putsin_last_set = true;
  }
  k.KSUB += 1;
}

void PUTSIN(state::State& s) {
  state::LAYCOM& lc = s.laycom;
  state::QEFFIR& q = s.qeffir;
  state::KASETS& k = s.kasets;
  state::MODSET& ms = s.modset;
  state::BDYCON& b = s.bdycon;
  state::STRUCT& st = s.strct;
  // The layer arrays bound the problem whatever LMAX says.
  const int lmax = std::clamp(q.LMAX, 2, state::layer_capacity(s));

  write_header(s);
  // Results left over from the previous case are cleared.
  s.fulwid.FWHPN = s.fulwid.FWHPF = 0;
  s.matsys.WZ = s.matsys.QZS = 0;
  ms.PHM.fill(cplx(0, 0));
  s.rat1.RA.fill(0);
  // Default boundaries: the first one and the last one (LN-1). Both are clamped again once LL is
  // known.
  b.L1 = 1;
  b.L2 = lc.LN - 1;

  if (q.LXYOPT >= 0) {
    next_case(s);
    out_blank(s);
    out(s, Line().A(" ").X(18).A("CASE NO. ").I(8, k.KASE).A(".").I(2, k.KSUB));
    if (q.LXYOPT > 0) {
      out_blank(s);
      out(s, Line().A(" ").X(12).A(
                 "2-D PROBLEM (X-Y)  USING THE EFFECTIVE INDEX REFRACTION TECHNIQUE"));
    }
    // The dimension check runs before WVL is used as a divisor just below, so a zero or negative
    // wavelength never gets that far.
    check_dimensions(s, lmax, true);
    if (q.PEROPT != 0) {
      const double ko = kPi2 / lc.WVL;
      for (int l = 1; l <= lc.LN; ++l) {
        // kappa = NLOSS/ko, and the permittivity is (n + i kappa) squared; e.g. n = 1.5 and kappa
        // = 0.01 give PER = 2.2499 and PEI = 0.03.
        const double kappa = q.NLOSS(l) / ko;
        lc.PER(l) = q.NREAL(l) * q.NREAL(l) - kappa * kappa;
        lc.PEI(l) = 2 * q.NREAL(l) * kappa;
      }
      if (q.LXYOPT > 0) {
        // In the 2-D case the thicknesses come from the first row of the y-slice table, and KXTL=1
        // makes the code below read them as thicknesses.
        lc.KXTL = 1;
        for (int l = 2; l <= b.L2; ++l) lc.TL(l) = q.TLY(1, l - 1);
      }
    }
  } else {
    check_dimensions(s, lmax, false);
  }

  lc.KO = kPi2 / lc.WVL;
  st.KS = lc.KO;
  st.KCC = cplx(lc.KCR, lc.KCI);
  st.KF = cplx(lc.KFR, lc.KFI);

  // Long arithmetic: the y-direction pass takes MN and MO unchecked.
  auto to_int = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  };
  // MO is at least -1. MK = MO+1 and ML = MN+MO are taken before MN is clamped; e.g. MO=0 and MN=3
  // give MK=1 and ML=3.
  k.MO = std::max(k.MO, -1);
  k.MK = to_int(static_cast<long long>(k.MO) + 1);
  k.ML = to_int(static_cast<long long>(k.MN) + k.MO);
  k.MN = std::clamp(k.MN, 1, state::mode_capacity(s));
  ms.NM = k.MN;
  ms.NL = k.ML;
  ms.NK = k.MK;

  // LM counts layers, LL boundaries, and LK finite layers; e.g. LN=5 gives 5, 4 and 3.
  lc.LN = std::clamp(lc.LN, 2, lmax);
  st.LM = lc.LN;
  st.LL = lc.LN - 1;
  st.LK = lc.LN - 2;
  const int lm = st.LM, ll = st.LL, lk = st.LK;
  // Phase thicknesses: rounded to single precision as they always were, or kept in double
  // where the deck asks for exact numbers.
  const bool exact = k.EXACT == 1;
  // The phase thickness is KO*TL, rounded to float unless EXACT is 1.
  auto tr = [&](int l) {
    const double t = lc.KO * lc.TL(l);
    return cplx(exact ? t : static_cast<double>(static_cast<float>(t)), 0.0);
  };
  if (ll > 1) {
    // With KXTL <= 0 the boundary positions XL are input: they are sorted ascending by exchange,
    // and the thicknesses are their differences.
    if (lc.KXTL <= 0) {
      for (int i = 1; i <= lk; ++i)
        for (int m = i + 1; m <= ll; ++m)
          if (lc.XL(i) > lc.XL(m)) std::swap(lc.XL(i), lc.XL(m));
      for (int l = 2; l <= ll; ++l) {
        lc.TL(l) = lc.XL(l) - lc.XL(l - 1);
        st.TR(l) = tr(l);
      }
    } else {
      lc.XL(1) = 0;
      // Otherwise the thicknesses are input: negatives are made positive, and the positions are
      // summed up from XL(1) = 0.
      for (int l = 2; l <= ll; ++l) {
        lc.TL(l) = std::fabs(lc.TL(l));
        lc.XL(l) = lc.XL(l - 1) + lc.TL(l);
        st.TR(l) = tr(l);
      }
    }
  }
  // Slot LM holds the whole stack: the last position and the total thickness XL(LL)-XL(1).
  lc.XL(lm) = lc.XL(ll);
  lc.TL(lm) = lc.XL(ll) - lc.XL(1);
  st.TR(lm) = tr(lm);

  st.KPLS = state::scplx(static_cast<float>(b.KPOL), 0.0f);
  const cplx pm(lc.PMR(1), lc.PMI(1));
  const cplx kf = st.KF;
  for (int l = 1; l <= lm; ++l) {
    const cplx pe(lc.PER(l), lc.PEI(l));
    // QN = PE*PM*KF^2. YN is 1/(PM*KF) for TE and 1/(PE*KF) for TM, so a zero factor makes YN
    // non-finite, and check_admittances catches that.
    st.QN(l) = pe * pm * kf * kf;
    st.YN(l) = b.KPOL < 2 ? 1.0 / (pm * kf) : 1.0 / (pe * kf);
  }
  check_admittances(s);

  // The old L1 is kept because L1 is overwritten before L2 uses it; e.g. L1=5, L2=3, LL=6 gives
  // L1=3 and L2=5.
  const int l1_prev = b.L1;
  b.L1 = std::max(1, std::min({b.L1, ll, b.L2}));
  b.L2 = std::min(ll, std::max({1, b.L2, l1_prev}));
  // KBCO bit 1 is set when the first boundary has KBC > 0 and bit 2 when the second does; 0 means
  // neither.
  b.KBCO = (b.KBC1 > 0 ? 1 : 0) + (b.KBC2 > 0 ? 2 : 0);
  // VPB is the unit vector at angle APB*pi, e.g. APB=0.25 gives (0.70711, 0.70711).
  b.VPB1 = cplx(std::cos(b.APB1 * kPi), std::sin(b.APB1 * kPi));
  b.VPB2 = cplx(std::cos(b.APB2 * kPi), std::sin(b.APB2 * kPi));

  // SYSMAT is called with QZ=1, KC=1 and option 0 before the summary is written.
  SYSMAT(s, cplx(1, 0), cplx(1, 0), 0);
  // The summary is listing text only: skip building it when nobody reads it.
  if (s.fileflag.MODOUT > 0 && s.io.unit(4).is_open()) write_summary(s);
  // The y-direction pass stops here: no defaults for the right-hand values and no plot settings.
  if (q.LXYOPT < 0) {
    s.io.say("LEAVING PUTSIN");
    return;
  }

  // A right-hand value left at exactly -1e-10 copies the matching left-hand value.
  if (q.BR == -1e-10) q.BR = q.BL;
  if (q.DELTAR == -1e-10) q.DELTAR = q.DELTAL;
  if (q.LCR == -1e-10) q.LCR = q.LCL;

  // The rest applies only when a near-field or far-field plot is requested.
  if (s.plot.NFPLT == 0 && s.plot.IFFPLT == 0) return;
  // The x case raises KDOF and KOUF, and the 2-D case raises their Y forms instead.
  if (q.LXYOPT == 0) {
    k.KDOF = 2;
    k.KOUF = std::max(k.KOUF, 3);
  } else {
    q.KDOFY = 2;
    q.KOUFY = std::max(q.KOUFY, 3);
  }
  // The far-field step check runs only when a far-field plot is requested.
  if (s.plot.IFFPLT != 0) settle_far_field_steps(s);
}

}  // namespace solver
