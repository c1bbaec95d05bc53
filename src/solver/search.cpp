// SEARCH: the modes of one case, from guesses to the printed mode set; GUESS: a
// structure-based first guess.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "solver/internal.h"

namespace solver {

namespace {

using output::Line;

// Representative real trial values and their phase integrals (real parts, units of pi).
struct Representative {
  double qr[4] = {0, 0, 0.5, 1.0};
  double pm[4] = {0, 0, 0, 0};
};

// Phase integral (real part, units of pi) at a trial value.
double phase_at(state::State& s, cplx qz, cplx kc) {
  SYSMAT(s, qz, kc, 2);
  return s.matsys.PHR.real() / kPi;
}

// Full phase integral (real in units of pi, imaginary in decades) at a trial value.
cplx phase_integral_at(state::State& s, cplx qz, cplx kc) {
  SYSMAT(s, qz, kc, 2);
  return phase_integral(s);
}

// Layout R: one guess or one root.
void write_mode_row(state::State& s, int m, long mm, cplx qz, cplx phm, int km, int it) {
  Line l;
  l.A(" ").Ifit(2, m).A(" MM=").I(3, mm).X(2).A("QZ=(");
  put_fe(l, 13, 8, qz.real()).A(",");
  put_fe(l, 13, 8, qz.imag())
      .A(")")
      .X(2)
      .A("PHM=(")
      .F(8, 3, phm.real())
      .A("PI,")
      .F(8, 3, phm.imag())
      .A("DEC)")
      .X(2)
      .A("KM=")
      .I(2, km)
      .X(13)
      .A("IT=")
      .I(2, it)
      .X(15);
  out(s, l);
}

// A complex value in the form " (E11.4,E11.4)".
Line& put_paren(Line& l, cplx z) { return put_ce(l.A(" ("), 11, 4, z).A(")"); }

// Coefficients of the quadratic QR(PM) = QR3 + A1 PM + A2 PM^2 through (PM1, QR1) and (PM2, QR2).
// False when a phase integral is zero and no slope can be formed; equal phase integrals give
// a straight line (A2 = 0), and a positive curvature is replaced by 0.
bool quadratic_fit(double qr1, double pm1, double qr2, double pm2, double qr3, double& a1,
                   double& a2) {
  if (pm1 == 0 || pm2 == 0) return false;
  const double d1 = (qr1 - qr3) / pm1;
  const double d2 = (qr2 - qr3) / pm2;
  double c2 = pm1 == pm2 ? 0.0 : (d1 - d2) / (pm1 - pm2);
  if (c2 > 0) c2 = 0;
  const double c1 = d1 - c2 * pm1;
  if (!std::isfinite(c1) || !std::isfinite(c2)) return false;
  a1 = c1;
  a2 = c2;
  return true;
}

void set_guess(state::State& s, int m, cplx qz, cplx phm, int code) {
  s.modset.QZM(m) = qz;
  s.modset.PHM(m) = phm;
  s.modset.KM(m) = code;
  s.czecom.Z0(m) = qz;
  s.czecom.FM(m) = -1;
  s.czecom.IT(m) = 0;
  s.czecom.KR(m) = code;
}

// All guesses the same: (QR3, QZNI).
void same_guesses(state::State& s, double qr3, cplx kc) {
  state::KASETS& k = s.kasets;
  const cplx qz(qr3, k.QZNI);
  const cplx phm = phase_integral_at(s, qz, kc);
  k.KGCZ = std::min(k.KGCZ, 3);
  for (int m = 1; m <= k.MN; ++m) set_guess(s, m, qz, phm, k.KGCZ);
  Line l;
  l.A(" KGSS=").I(2, 2).A(".  ALL INITIAL GUESSES THE SAME.  QZ=(");
  put_cf(l, 8, 4, qz)
      .A(")")
      .X(2)
      .A("PHM=(")
      .F(8, 3, phm.real())
      .A("PI,")
      .F(8, 4, phm.imag())
      .A("DEC)")
      .X(2)
      .A("KGCZ=")
      .I(2, k.KGCZ);
  if (s.qeffir.LXYOPT <= 0) out(s, l);
}

// The leaky window of CASE LEAKY=1, searched after the guided region: its modes follow the
// guided ones. The outer layers' fields at a leaky root are taken by the branch vectors of
// APB1/APB2 wherever the program evaluates the case (SYSMAT, the fields); their default (0.25)
// gives the radiating field below an outer layer's index and the decaying one above it, the
// sheets the leaky search uses, so the search runs only with it.
// What a complete search (the guided region or the leaky window) writes to the listing: the
// rectangle searched, after `head`, and its zero count.
void write_search(state::State& s, Line head, const char* count_label, const GuidedModes& g) {
  put_fe(head, 12, 6, g.re_lo).A(" TO ");
  put_fe(head, 12, 6, g.re_hi).A(",  IM QZ FROM ");
  put_fe(head, 12, 6, g.im_lo).A(" TO ");
  put_fe(head, 12, 6, g.im_hi).A(".");
  out(s, head);
  out(s, Line()
             .A(count_label)
             .I(4, g.count)
             .A(",  ROOTS FOUND=")
             .I(4, static_cast<int>(g.roots.size()))
             .A(",  FUNCTION EVALUATIONS=")
             .I(8, g.evaluations)
             .A("."));
}

// Why a complete search is not certified, for the screen and the listing. `search`, `count`
// and `modes` name what was searched ("MODE SEARCH", "ZERO COUNT", "MODES" or their leaky
// forms) and `where` the rectangle ("THE GUIDED REGION", "THE LEAKY WINDOW").
std::string uncertain_warning(const GuidedModes& g, const char* search, const char* count,
                              const char* modes, const char* where) {
  const int found = static_cast<int>(g.roots.size());
  Line w;
  if (g.exhausted)
    w.A(" *** WARNING ...  ")
        .A(search)
        .A(" ENDED AT ITS BUDGET OF")
        .I(9, g.evaluations)
        .A(" EVALUATIONS.")
        .I(4, found)
        .A(" ")
        .A(modes)
        .A(" FOUND.");
  else if (g.noisy)
    w.A(" *** WARNING ...  ")
        .A(count)
        .A(" NOT CERTAIN: ROUNDING NOISE ON THE CONTOUR.")
        .I(4, found)
        .A(" ")
        .A(modes)
        .A(" FOUND.");
  else if (g.count != found)
    w.A(" *** WARNING ... ").I(4, g.count).A(" MODES IN ").A(where).A(",").I(4, found).A(" FOUND.");
  else
    w.A(" *** WARNING ...  ZERO COUNT OF ")
        .A(where)
        .A(" NOT CERTAIN.")
        .I(4, found)
        .A(" ")
        .A(modes)
        .A(" FOUND.");
  return w.str();
}

GuidedModes leaky_part(state::State& s, const GuidedModes& g, bool lst) {
  GuidedModes lk;
  lk.certified = true;
  const state::KASETS& k = s.kasets;
  if (k.LEAKY <= 0 || !g.supported || g.stopped) return lk;
  auto both = [&](const std::string& text) {
    screen(s, text);
    out(s, text);
  };
  const double quarter = state::sp(0.25f);
  if (s.bdycon.APB1 != quarter || s.bdycon.APB2 != quarter) {
    ++s.modes_uncertain;
    both(
        " *** WARNING ...  LEAKY=1 NEEDS THE DEFAULT BRANCHES APB1=APB2=0.25.  NO LEAKY MODES "
        "SEARCHED.");
    return lk;
  }
  lk = leaky_window(s, 0, [&s] { return s.io.run().stop_signal() != 0; });
  if (lst)
    write_search(s, Line().A(" LEAKY=1.  LEAKY WINDOW RE QZ FROM "),
                 " ZERO COUNT IN LEAKY WINDOW=", lk);
  if (lk.stopped || lk.certified) return lk;
  ++s.modes_uncertain;
  both(uncertain_warning(lk, "LEAKY MODE SEARCH", "LEAKY ZERO COUNT", "LEAKY MODES",
                         "THE LEAKY WINDOW"));
  return lk;
}

// KGSS=4: every guided mode, certified by its zero count; entry M holds mode order MO+M. With
// CASE LEAKY=1 the leaky modes follow the guided ones in the order.
void all_guided_modes(state::State& s, bool lst) {
  state::KASETS& k = s.kasets;
  state::MODSET& ms = s.modset;
  state::CZECOM& c = s.czecom;
  // The run's stop request ends the search; the sweep then abandons the point.
  const GuidedModes g = guided_modes(s, 0, [&s] { return s.io.run().stop_signal() != 0; });
  const int found = static_cast<int>(g.roots.size());
  auto both = [&](const std::string& text) {
    screen(s, text);
    out(s, text);
  };
  if (lst && g.supported)
    write_search(s, Line().A(" KGSS=").I(2, 4).A(".  ALL GUIDED MODES.  REGION RE QZ FROM "),
                 " ZERO COUNT IN REGION=", g);
  const GuidedModes lk = leaky_part(s, g, lst);
  const int leaky = static_cast<int>(lk.roots.size());
  auto root = [&](std::size_t i) -> const GuidedModes& { return i < g.roots.size() ? g : lk; };
  auto at = [&](std::size_t i) { return i < g.roots.size() ? i : i - g.roots.size(); };
  const int missing_code = std::min(3, k.KMDO - 1);
  for (int m = 1; m <= k.MN; ++m) {
    const long order = static_cast<long>(k.MO) + m;
    const bool have = order >= 0 && order < found + leaky;
    const std::size_t i = have ? static_cast<std::size_t>(order) : 0;
    const cplx qz = have ? root(i).roots[at(i)] : cplx(0, 0);
    const int code = have ? 7 : missing_code;
    ms.QZM(m) = qz;
    ms.KM(m) = code;
    c.Z0(m) = qz;
    c.KR(m) = code;
    c.IT(m) = have ? root(i).iterations[at(i)] : 0;
    if (have) s.modetab.qzerr(m) = root(i).errors[at(i)];
    s.modetab.leaky(m) = have && order >= found ? 1 : 0;
    c.FM(m) = -1;
  }
  c.NT = k.MN;
  if (!g.supported) {
    ++s.modes_uncertain;
    both(" *** WARNING ...  KGSS=4 NEEDS A REAL POSITIVE FREQUENCY FACTOR KC.  NO MODES FOUND.");
    return;
  }
  if (g.stopped) return;  // the run stops: the point is abandoned
  if (!g.certified) {
    ++s.modes_uncertain;
    both(uncertain_warning(g, "MODE SEARCH", "ZERO COUNT", "MODES", "THE GUIDED REGION"));
  }
  if (k.LEAKY > 0) {
    if (static_cast<long>(k.MO) + k.MN >= found + leaky)
      out(s, Line()
                 .A(" ONLY ")
                 .Ifit(2, found)
                 .A(" GUIDED AND ")
                 .Ifit(2, leaky)
                 .A(" LEAKY MODES EXIST IN THE WINDOW."));
  } else if (static_cast<long>(k.MO) + k.MN >= found) {
    out(s, Line().A(" ONLY ").Ifit(2, found).A(" GUIDED MODES EXIST."));
  }
}

void write_mode_block(state::State& s, int m, long mm, int lo, int lp) {
  const state::KASETS& k = s.kasets;
  const state::MATSYS& x = s.matsys;
  const state::BDYCON& b = s.bdycon;
  const state::CZECOM& c = s.czecom;
  const int km = s.modset.KM(m);
  out_blank(s);
  {
    Line l;
    l.A(" ");
    for (int i = 0; i < 11; ++i) l.A(" ---").Ifit(2, m).A(" ---");
    l.A(" ---").Ifit(2, m).A(" -");
    out(s, l);
  }
  write_mode_row(s, m, mm, s.modset.QZM(m), s.modset.PHM(m), km, c.IT(m));
  if (c.IT(m) <= 0)
    out(s, Line().A(" ").X(99).A("INITIAL GUESS."));
  else if (c.IT(m) >= k.IL)
    out(s, Line().A(" ").X(99).A("ITERATION LIMIT."));
  out(s, Line().A(" ").X(81).A(km < 5 ? "NOT CONVG." : "CONVERGED."));
  // A leaky mode (CASE LEAKY=1) and its loss, which is mostly leakage, in dB per cm.
  if (s.modetab.leaky.in_range(m) && s.modetab.leaky(m) > 0) {
    const cplx beta = s.strct.KCC * s.laycom.KO * std::sqrt(s.modset.QZM(m));
    const double db = 10 / std::log(10.0) * 2 * beta.imag() * 1e4;
    out(s, Line().A(" ").X(81).A("LEAKY MODE.  LOSS=").E(11, 4, db).A(" DB/CM."));
  }
  // A root's error estimate (OUTPUT QZERR=1), and always a flag where it exceeds half a unit
  // of the last printed decimal of QZ (F13.8).
  const double err = s.modetab.qzerr(m);
  if (km >= 5 && std::isfinite(err)) {
    if (err > 0.5e-8)
      out(s,
          Line().A(" ").X(81).A("QZ NOT ACCURATE TO THE DIGITS PRINTED.  QZ ERROR=").E(10, 3, err));
    else if (s.fileflag.QZERR > 0)
      out(s, Line().A(" ").X(81).A("QZ ERROR=").E(10, 3, err));
  }
  if (!(k.KOUS > 1 && km >= k.KMDO)) return;

  {
    Line l;
    l.X(12).A("WZ=(");
    put_cf(l, 13, 8, x.WZ).A(")").X(2).A("PHR=(");
    put_cf(l, 8, 3, x.PHR).A(")").X(2).A("PHI=(");
    put_cf(l, 8, 3, x.PHI).A(")").X(3).A("ATQZ=").E(11, 4, x.AQZ).A("PI/2.");
    out(s, l);
  }
  {
    Line l;
    l.X(12).A("SM=");
    put_paren(l, x.SM1);
    put_paren(l, x.SM3).X(5).A("DET(SM)= (");
    put_ce(l, 11, 4, x.DETS).A(")");
    out(s, l);
    Line l2;
    l2.X(15);
    put_paren(l2, x.SM2);
    put_paren(l2, x.SM4).A(".");
    out(s, l2);
  }
  if (k.KOUS > 2) {
    Line l;
    l.X(12).A("CM=");
    put_paren(l, x.CM1);
    put_paren(l, x.CM3).X(5).A("DET(CM)= (");
    put_ce(l, 11, 4, x.DETC(1) - 1.0).A(") + (1.0,0.0)");
    out(s, l);
    Line l2;
    l2.X(15);
    put_paren(l2, x.CM2);
    put_paren(l2, x.CM4).A(".").X(4).A("DETNORM= (");
    put_ce(l2, 11, 4, x.DETC(2)).A(").");
    out(s, l2);
  }
  auto outer = [&](int l, cplx qx, double aqx) {
    Line r;
    r.X(5).A("L=").Ifit(2, l).X(2).A("WX=(");
    put_ce(r, 11, 4, x.WX(l)).A(") YX=(");
    put_ce(r, 11, 4, x.YX(l)).A(") QX=(");
    put_ce(r, 11, 4, qx).A(") ATQX=").F(11, 8, aqx).A("PI/2.");
    out(s, r);
  };
  if (b.KBC1 <= 1) outer(b.L1, x.QX1, x.AQX1);
  if (k.KOUS > 3 && lp > 0) {
    for (int l = lo; l <= b.L2; ++l) {
      Line r;
      r.X(8).A("L=").Ifit(2, l).X(3).A("WX=(");
      put_ce(r, 11, 4, x.WX(l)).A(") YX=(");
      put_ce(r, 11, 4, x.YX(l)).A(")  PH=(");
      put_ce(r, 11, 4, x.PH(l)).A(")");
      out(s, r);
      Line r2;
      r2.X(15).A("CL=");
      for (const cplx& z : {x.CL1(l), x.CL2(l), x.CL3(l)}) put_ce(r2.A("("), 11, 4, z).A(")");
      r2.X(5).A(" CL4=CL1");
      out(s, r2);
    }
  }
  if (b.KBC2 <= 1) outer(b.L2 + 1, x.QX2, x.AQX2);
}

}  // namespace

void SEARCH(state::State& s) {
  state::KASETS& k = s.kasets;
  state::MODSET& ms = s.modset;
  state::CZECOM& c = s.czecom;
  const state::BDYCON& b = s.bdycon;
  const state::STRUCT& st = s.strct;
  const int lxy = s.qeffir.LXYOPT;
  const bool lst = lxy <= 0;  // most search lines are written for x-direction cases only
  auto put = [&](const Line& l) {
    if (lst) out(s, l);
  };
  auto put_blank = [&]() {
    if (lst) out_blank(s);
  };

  put_blank();
  put(Line()
          .A(" ****SUBROUTINE SEARCH.  KASE NO.=")
          .I(6, k.KASE)
          .A(".")
          .I(2, k.KSUB)
          .A(",  KDOS=")
          .I(2, k.KDOS)
          .A(",  KOUS=")
          .I(2, k.KOUS)
          .A("."));
  if (b.KBCO <= 0) {
    if (lxy != 0) {
      s.io.blank();
      s.io.blank();
      screen(s, " *** PROGRAM SHOULD NOT REACH THIS STMT. ***");
      s.io.blank();
      s.io.blank();
      screen(s, Line().X(5).A("LXYOPT = ").I(3, lxy).A("   KBCO = ").I(3, b.KBCO));
      throw state::ProgramEnd{1};
    }
    out(s, Line().A(" ").T(67).A("NON-EIGEN CONDITIONS.  NO SEARCH MADE. RETURN."));
    return;
  }
  {
    Line l;
    l.A(" SEARCHING FOR MN=")
        .Ifit(2, k.MN)
        .A(" EIGENVALUES.  FOR INTENDED MODE INDICES FROM  MM=MK=")
        .I(5, k.MK)
        .A(" TO MM=ML=")
        .I(5, k.ML)
        .A(".");
    if (lxy < 0) l.X(5).A("(Y-MODES)");
    put(l);
    if (lxy < 0) put_blank();
  }

  // Representative values of real QZ and their phase integrals.
  const cplx kc = st.KCC;
  ms.NM = k.MN;
  ms.NO = k.MO;
  ms.NK = k.MK;
  ms.NL = k.ML;
  const int lo = b.L1 + 1, lp = b.L2 - b.L1;
  Representative rv;
  rv.qr[1] = k.QZNR;
  double pr = 0;
  bool no_finite_layer = lp <= 0;
  if (no_finite_layer) {
    if (b.KBC1 >= 2 && b.KBC2 >= 2) {
      out(s, " ****SINGLE BOUNDARY, DOUBLY CLOSED, NO CASE, STOP.   ");
      throw state::ProgramEnd{1};
    }
    // A layer with Re QN = 0 adds nothing; with no usable term the preset 1.0 stays.
    double qr = 0;
    if (b.KBC1 <= 1 && st.QN(b.L1).real() != 0) qr += 1 / st.QN(b.L1).real();
    if (b.KBC2 <= 1 && st.QN(b.L2 + 1).real() != 0) qr += 1 / st.QN(b.L2 + 1).real();
    if (qr != 0 && std::isfinite(1 / qr)) rv.qr[3] = 1 / qr;
    if (k.KGSS != 4) k.KGSS = 2;  // the complete search needs no finite layer
  } else {
    for (int l = lo; l <= b.L2; ++l) {
      rv.qr[3] = std::max(rv.qr[3], st.QN(l).real());
      const double a = 0.9 * st.QN(l).real();
      if (a >= 0 && a <= k.QZNR) k.QZNR = a;
      pr += static_cast<double>(st.TR(l).real());
    }
    rv.qr[1] = k.QZNR;
    rv.pm[0] = phase_at(s, rv.qr[0], kc);
    rv.pm[1] = phase_at(s, rv.qr[1], kc);
    const cplx p = s.matsys.PHR;
    rv.qr[2] = (rv.qr[1] + rv.qr[3]) / 2;
    const double g = (p * p).real();
    const double t = ABSQ(kc * pr);
    if (!(g < 0.001 || t < 0.001)) rv.qr[2] = g / t + rv.qr[1];
    rv.qr[2] = (rv.qr[1] + rv.qr[2] + rv.qr[3]) / 3;
    rv.pm[2] = phase_at(s, rv.qr[2], kc);
    rv.pm[3] = phase_at(s, rv.qr[3], kc);
    if (k.KOUS > 1) {
      put(Line().A(" REPRESENTATIVE VALUES OF REAL QZ AND CORRESPONDING PHASE INTEGRAL"));
      Line a, bb;
      a.A(" QZR= ");
      bb.A(" PHM= ");
      for (int i = 0; i < 4; ++i) {
        a.F(10, 5, rv.qr[i]).A(",    ");
        bb.F(10, 5, rv.pm[i]).A("PI,  ");
      }
      put(a);
      put(bb);
    }
  }
  const double qr3 = rv.qr[3];

  // Only the complete search estimates the error of its roots, and only it finds leaky modes.
  s.modetab.qzerr.fill(std::numeric_limits<double>::quiet_NaN());
  s.modetab.leaky.fill(0);
  if (k.LEAKY > 0 && k.KGSS != 4) {
    ++s.modes_uncertain;
    const std::string w = " *** WARNING ...  LEAKY=1 NEEDS KGSS=4.  NO LEAKY MODES SEARCHED.";
    screen(s, w);
    out(s, w);
  }

  // Initial guesses.
  if (k.KGSS <= 1) {
    for (int m = 1; m <= k.MN; ++m) {
      c.Z0(m) = ms.QZM(m);
      ms.PHM(m) = phase_integral_at(s, ms.QZM(m), kc);
      c.FM(m) = -1;
      c.IT(m) = 0;
      c.KR(m) = ms.KM(m);
    }
    put(Line()
            .A(" KGSS=")
            .I(2, k.KGSS)
            .A(".  INITIAL GUESSES FROM QZM OF MODSET, EITHER FROM INPUT OR RESULTS FROM PREV. "
               "CASE.")
            .X(2)
            .A("KGCZ=")
            .I(2, k.KGCZ));
  } else if (k.KGSS == 2) {
    same_guesses(s, qr3, kc);
  } else if (k.KGSS == 4) {
    all_guided_modes(s, lst);
  } else {
    double a1 = 0, a2 = 0;
    if (no_finite_layer || !quadratic_fit(rv.qr[1], rv.pm[1], rv.qr[2], rv.pm[2], qr3, a1, a2)) {
      // No slope to fit (a zero phase integral): the common guess for this case.
      same_guesses(s, qr3, kc);
    } else {
      const double pm = (static_cast<double>(ms.NL) + ms.NK) / 2.0 + k.PMFR;
      const double qr2 = (a2 * pm + a1) * pm + qr3;
      const double pm2 = phase_at(s, cplx(qr2, k.QZNI), kc);
      if (lxy == 0) {
        Line l;
        l.A(" QZR= ").F(10, 5, qr2).A(",    ").X(10).A("PHM= ").F(10, 5, pm2).A("PI");
        out(s, l);
      }
      // A refinement without a slope keeps the first fit.
      quadratic_fit(rv.qr[1], rv.pm[1], qr2, pm2, qr3, a1, a2);
      for (int m = 1; m <= k.MN; ++m) {
        const double p = (static_cast<double>(m) + k.MO) * k.PMDM + k.PMFR;
        const cplx qz((a2 * p + a1) * p + qr3, k.QZNI);
        set_guess(s, m, qz, phase_integral_at(s, qz, kc), k.KGCZ);
      }
      put(Line()
              .A(" KGSS=")
              .I(2, k.KGSS)
              .A(".")
              .X(2)
              .A("INDIVIDUAL GUESSES FOR EACH QZ.  BASED ON SIMPLE QUADRATIC APPROXIMATION FOR "
                 "REAL QZ VS PHM.")
              .X(2)
              .A("KGCZ=")
              .I(2, k.KGCZ));
    }
  }
  if (k.KOUS > 2 && lst)
    for (int m = 1; m <= k.MN; ++m)
      write_mode_row(s, m, static_cast<long>(m) + k.MO, ms.QZM(m), ms.PHM(m), ms.KM(m), 0);

  // Root finder.
  c.NN = k.MN;
  c.EPSZ = k.EPS1;
  c.EPSF = k.EPS2;
  c.II = k.IL;
  c.KTUO = k.KOUZ;
  if (k.KOUS > 0 && k.KGSS != 4)
    put(Line()
            .A(" CALLING CZEROM FOR COMPLEX ROOT SEARCH. NN=")
            .Ifit(3, c.NN)
            .A(" ROOTS, EPSZ=")
            .E(9, 2, c.EPSZ)
            .A(",  EPSF=")
            .E(9, 2, c.EPSF)
            .A(",  II=")
            .I(3, c.II)
            .A(",  KOUT=")
            .I(2, c.KTUO)
            .A(",  KEIF=")
            .I(2, k.KEIF)
            .A("."));
  if (k.KGSS != 4) CZEROM(s, 1);

  // Results.
  put_blank();
  put(Line().A(" RESULTS FROM EIGENVALUE ROOT SEARCH."));
  if (lxy < 0) put(Line().A(" ").X(40).A("FOR Y-MODES,   Y-GAIN = ").I(12, s.qeffir.GAINY));
  int mi = trunc_int(2.0 * k.ML);
  for (int m = 1; m <= k.MN; ++m) {
    const long mm = static_cast<long>(m) + k.MO;
    ms.QZM(m) = c.Z0(m);
    ms.KM(m) = c.KR(m);
    SYSMAT(s, ms.QZM(m), kc, 5);
    s.qeffir.WZM(m) = s.matsys.WZ;
    ms.PHM(m) = phase_integral(s);
    mi = std::min(mi, trunc_int(s.matsys.PHR.real() / kPi));
    if (lst) write_mode_block(s, m, mm, lo, lp);
  }

  // The mode set in terms of what was tried and found; the complete search knows each
  // mode's order, so its set stays as asked.
  const bool complete = k.KGSS == 4;
  ms.NM = complete ? k.MN : c.NT;
  ms.NK = complete ? k.MK : std::min(mi, c.NT);
  ms.NO = ms.NK - 1;
  ms.NL = ms.NM + ms.NK - 1;
  put_blank();
  put(Line()
          .A(" RE-STATE MODE SET IN TERMS OF NUMBER TRIED AND LOWEST ACTUALLY FOUND. NO. TRIED=")
          .Ifit(2, ms.NM)
          .A(".  LOWEST FOUND=")
          .I(2, ms.NK)
          .A("."));
  put(Line()
          .A(" NOW MM= ")
          .I(3, ms.NK)
          .A(",")
          .I(3, ms.NL)
          .A(".   FOR ANY MODE WITH PHMM NOT IN INTENDED RANGE, VALUE OF KM IS REDUCED BY 1."));

  // Roots outside the requested range count one step less (a complete search has no roots
  // outside it).
  for (int m = 1; m <= (complete ? 0 : c.NT); ++m) {
    const double p = ms.PHM(m).real();
    if (p + 0.5 < k.MK) ms.KM(m) -= 1;
    if (p - 1.5 > k.ML) ms.KM(m) -= 1;
  }
  put(Line().A(" ****END SEARCH.  RETURN."));
}

void GUESS(state::State& s) {
  const state::GRIN& g = s.grin;
  const state::QEFFIR& q = s.qeffir;
  state::MODSET& ms = s.modset;
  if (g.LGRAD != 0) {
    const double w = g.GRW(1);
    const int k = w < state::sp(0.125f)   ? 2
                  : w < state::sp(0.175f) ? 3
                  : w < state::sp(0.25f)  ? 4
                  : w < state::sp(0.35f)  ? 5
                                          : 6;
    const long l = static_cast<long>(g.LGRAD) + k;
    if (l < 1 || l > q.NREAL.size()) return;  // no such layer: the guess stays as it is
    const double qzv = q.NREAL(static_cast<int>(l));
    ms.QZM(1) = cplx(qzv * qzv, ms.QZMI);
  } else {
    const int lb = g.LBQW;
    if (!q.NREAL.in_range(lb)) return;
    const double t = s.laycom.TL(lb);
    const double n1 = lb == 1 ? 0.0 : q.NREAL(lb - 1);
    const double n2 = q.NREAL(lb);
    double a, b;
    if (t < state::sp(0.125f)) {
      a = state::sp(0.758f), b = state::sp(0.725f);
    } else if (t < state::sp(0.175f)) {
      a = state::sp(0.71f), b = state::sp(0.551f);
    } else if (t < state::sp(0.25f)) {
      a = state::sp(0.597f), b = state::sp(0.419f);
    } else {
      a = state::sp(0.401f), b = state::sp(0.256f);
    }
    const double qzv = (n1 - n2) * a + b;
    ms.QZM(1) = cplx((n1 * n1 - n2 * n2) * qzv + n2 * n2, ms.QZMI);
  }
  ms.QZMR = ms.QZM(1).real();
}

}  // namespace solver
