// Field solutions of the converged modes: boundary fields, checks, sampling through the stack.
#include "fields/fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fields/internal.h"
#include "output/format.h"
#include "solver/solver.h"

namespace fields {

namespace {

using output::Line;
using state::cplx;
using Vec = state::Array<cplx>;

constexpr int kMaxSamples = 512;
constexpr double kMinStep = 0.000101;  // smallest sampling step (XU)

// "re,im" of z, each part in Fw.d (Ew.d), appended to a line.
Line& fpair(Line& l, int w, int d, cplx z) { return l.F(w, d, z.real()).A(",").F(w, d, z.imag()); }
Line& epair(Line& l, int w, int d, cplx z) { return l.E(w, d, z.real()).A(",").E(w, d, z.imag()); }
// The same as text of its own.
std::string fpair(int w, int d, cplx z) {
  Line l;
  return fpair(l, w, d, z).str();
}
std::string epair(int w, int d, cplx z) {
  Line l;
  return epair(l, w, d, z).str();
}

// Field values of one mode being worked on: the retained solution and the other one, one
// value per boundary.
struct Solution {
  explicit Solution(int n) : FY(n), FZ(n), PX(n), GY(n), GZ(n) {}
  Vec FY, FZ, PX, GY, GZ;
  int KBFG = 1;
};

class FieldRun {
 public:
  explicit FieldRun(state::State& s) : s_(s), w_(state::layer_capacity(s)) {}
  void run();

 private:
  state::State& s_;
  Solution w_;
  int L1_ = 0, L2_ = 0, M_ = 0;
  cplx KC_, KCO_;
  Line line_;
  modes::Phases phases_;  // the far field's phases at the boundaries, shared by the modes

  void out(std::string_view rec) { state::listing(s_, rec); }
  bool listing_on() const { return s_.fileflag.MODOUT > 0; }
  // A warning that goes to the screen as well as to the listing.
  void warn(const std::string& rec) {
    out(rec);
    s_.io.raw(rec + "\n");
  }

  void mode(int M);
  void layer_table();
  void march_and_normalize();
  void checks();
  void choose();
  void swap_fg();
  void poynting();
  void boundary_report();
  void sample();
  void beam_figures();
  void point_record(int L, double x, cplx fy, cplx fz, cplx px);
  void component_record(int L, cplx fy);
};

// Two or three listing lines for every sample: one line buffer serves them all.
void FieldRun::point_record(int L, double x, cplx fy, cplx fz, cplx px) {
  if (!listing_on()) return;
  Line& l = line_.clear();
  fpair(l.A(" ").Ifit(3, L).A(" X=").F(11, 5, x).X(6).A("FY=("), 13, 6, fy).A(")");
  out(l);
  fpair(l.clear().A(" FZ=("), 13, 6, fz).A(")").X(3).A("PX=(");
  epair(l, 13, 6, px).A(")");
  out(l);
}

void FieldRun::component_record(int L, cplx fy) {
  if (!listing_on()) return;
  const cplx fx = s_.matsys.YZ(L) * fy;
  const cplx pz = std::conj(fx) * fy;
  Line& l = line_.clear();
  fpair(l.A(" FX=("), 13, 6, fx).A(")").A(" PZ=(");
  epair(l, 13, 6, pz).A(").");
  out(l);
}

void FieldRun::run() {
  auto& k = s_.kasets;
  // No mode of this point has a width until its field is sampled.
  s_.modetab.fwhpn.fill(std::numeric_limits<double>::quiet_NaN());
  s_.modetab.fwhpf.fill(std::numeric_limits<double>::quiet_NaN());
  const bool xy = s_.qeffir.LXYOPT > 0;
  KC_ = s_.strct.KCC;
  if (!xy) {
    out("");
    out(Line()
            .A(" ****SUBROUTINE FIELDS.  KASE NO.=")
            .I(6, k.KASE)
            .A(".")
            .I(2, k.KSUB)
            .A(",  KDOF=")
            .I(2, k.KDOF)
            .A(",  KOUF=")
            .I(2, k.KOUF)
            .A("."));
    if (k.KDOF < 1) {
      out(Line().A(" ").T(67).A("NO FIELDS CALCULATED. KDOF=0.  RETURN.  "));
      return;
    }
    out(Line()
            .A(" CALCULATE FIELD SOLUTIONS FOR EACH QZM(M), M= 1,")
            .I(6, s_.modset.NM)
            .A(". (NOT CALC FOR NON-CONVG, OR POOR QZ. SHOWN BY KM.LT.KMDO=")
            .I(2, k.KMDO)
            .A(".)"));
  }
  KCO_ = s_.laycom.KO * KC_;
  L1_ = s_.bdycon.L1;
  L2_ = s_.bdycon.L2;
  // A stack the case set-up cannot produce (no boundary, or past the layer bound) has no field.
  if (L1_ < 1 || L2_ < L1_ || L2_ + 1 > state::layer_capacity(s_)) return;
  const int nm = std::clamp(s_.modset.NM, 0, state::mode_capacity(s_));
  for (int M = 1; M <= nm; ++M) mode(M);
}

void FieldRun::layer_table() {
  if (!listing_on()) return;  // listing text only
  const auto& ms = s_.matsys;
  const auto& bc = s_.bdycon;
  out(Line()
          .X(8)
          .A("   WZ=(")
          .A(fpair(13, 8, ms.WZ))
          .A(")")
          .X(2)
          .A("ATWZ= ")
          .E(11, 4, ms.AQZ / 2)
          .A("PI/2")
          .X(3)
          .A("PHR=(")
          .A(fpair(8, 3, ms.PHR))
          .A(")  PHI=(")
          .A(fpair(8, 3, ms.PHI))
          .A(")."));
  if (s_.kasets.KOUF < 4) return;
  auto row = [&](int L) {
    return Line()
        .X(8)
        .A("L=")
        .Ifit(2, L)
        .X(3)
        .A("WX=(")
        .A(epair(11, 4, ms.WX(L)))
        .A(")")
        .A(" YX=(")
        .A(epair(11, 4, ms.YX(L)))
        .A(")");
  };
  if (bc.KBC1 < 2) out(row(L1_).A("  PH=UNDEFINED, SEMI-INF LAYER"));
  for (int L = L1_ + 1; L <= L2_; ++L) out(row(L).A("  PH=(").A(epair(11, 4, ms.PH(L))).A(")"));
  if (bc.KBC2 < 2) out(row(L2_ + 1).A("  PH=UNDEFINED, SEMI-INF LAYER"));
}

void FieldRun::march_and_normalize() {
  const auto& ms = s_.matsys;
  auto& w = w_;
  w.FY(L1_) = ms.FY1;
  w.FZ(L1_) = ms.FZ1;
  w.GY(L2_) = ms.FY2;
  w.GZ(L2_) = ms.FZ2;
  const int lp = L2_ - L1_;
  for (int L = 1; L <= lp; ++L) {
    const int K = L1_ + L, J = L2_ - L;
    w.FY(K) = ms.CL1(K) * w.FY(K - 1) + ms.CL3(K) * w.FZ(K - 1);
    w.FZ(K) = ms.CL2(K) * w.FY(K - 1) + ms.CL1(K) * w.FZ(K - 1);
    w.GY(J) = ms.CL1(J + 1) * w.GY(J + 1) - ms.CL3(J + 1) * w.GZ(J + 1);
    w.GZ(J) = -ms.CL2(J + 1) * w.GY(J + 1) + ms.CL1(J + 1) * w.GZ(J + 1);
  }
  normalize_solution(w.FY, w.FZ, L1_, L2_);
  normalize_solution(w.GY, w.GZ, L1_, L2_);
  w.KBFG = 1;
}

void FieldRun::checks() {
  if (!listing_on()) return;  // listing text only
  const auto& w = w_;
  const int kouf = s_.kasets.KOUF;
  const cplx fg1 = w.FY(L1_) * w.GZ(L1_), fg2 = w.FY(L2_) * w.GZ(L2_);
  const cplx gf1 = w.GY(L1_) * w.FZ(L1_), gf2 = w.GY(L2_) * w.FZ(L2_);
  if (kouf >= 2) {
    out("");
    out(Line()
            .A(" TWO SOLN. FOR TANGENTIAL BDY. FIELDS, INDEPENDENTLY CALC.,  F(L) FROM BDY. COND. "
               "AT L1=")
            .Ifit(2, L1_));
    out(Line().A(",  AND G(L) FROM BDY. COND. AT L2=").Ifit(2, L2_).A("."));
  }
  if (kouf >= 3) {
    out(" NUMERICAL CHECKS, RECIPROCITY AND EIGEN CONDITIONS. USING POYNTING CROSS PRODUCTS F*G. "
        "(F*G-DIFF IS WRONSKIAN DET.)");
    auto compare = [&](const std::string& title, cplx a, cplx b) {
      out(title);
      out(Line().A(" ").X(40).A("(").A(epair(11, 4, a)).A(")=(").A(epair(11, 4, b)).A(").  "));
      out(Line().A(" DIFF=(").A(epair(11, 4, a - b)).A(")=0."));
    };
    compare(Line().A(" EIG CHECK AT L2=").Ifit(3, L2_).A(", FY*GZ = GY*FZ , "), fg2, gf2);
    compare(Line().A(" EIG CHECK AT L1=").Ifit(3, L1_).A(", FY*GZ = GY*FZ , "), fg1, gf1);
    compare(" RECIPROCITY CHECK.  FG2-FG1=GF2-GF1, ", fg2 - fg1, gf2 - gf1);
  }
  if (kouf >= 4) {
    out(" F(L) AND G(L) FIELD SETS AND WRONSKIAN DETERMINANT (FY*GZ-GY*FZ)  (=EIG CHECK)");
    for (int L = L1_; L <= L2_; ++L) {
      out(Line()
              .A(" L=")
              .Ifit(3, L)
              .X(3)
              .A("FY=(")
              .A(fpair(13, 6, w.FY(L)))
              .A(")   GY=(")
              .A(fpair(13, 6, w.GY(L)))
              .A(")"));
      out(Line()
              .X(9)
              .A("FZ=(")
              .A(fpair(13, 6, w.FZ(L)))
              .A(")   GZ=(")
              .A(fpair(13, 6, w.GZ(L)))
              .A(")   W-DET= (")
              .A(epair(13, 6, w.FY(L) * w.GZ(L) - w.GY(L) * w.FZ(L)))
              .A(")."));
    }
  }
}

void FieldRun::swap_fg() {
  for (int L = L1_; L <= L2_; ++L) {
    std::swap(w_.FY(L), w_.GY(L));
    std::swap(w_.FZ(L), w_.GZ(L));
  }
  w_.KBFG = 2;
}

void FieldRun::poynting() {
  for (int L = L1_; L <= L2_; ++L) w_.PX(L) = w_.FY(L) * std::conj(w_.FZ(L));
}

void FieldRun::choose() {
  auto& w = w_;
  const int kbco = s_.bdycon.KBCO;
  if (kbco == 2) {
    swap_fg();
  } else if (kbco >= 3) {
    // G is scaled to agree with F at the first boundary, then both are averaged. When G
    // vanishes there in FY, FZ sets the scale; when it vanishes in both, F is kept as it is.
    bool average = true;
    cplx cc;
    if (w.GY(L1_) != 0.0) {
      cc = w.FY(L1_) / w.GY(L1_);
    } else if (w.GZ(L1_) != 0.0) {
      cc = w.FZ(L1_) / w.GZ(L1_);
    } else {
      average = false;
    }
    if (average) {
      for (int L = L1_; L <= L2_; ++L) {
        w.FY(L) = (w.FY(L) + cc * w.GY(L)) * 0.5;
        w.FZ(L) = (w.FZ(L) + cc * w.GZ(L)) * 0.5;
      }
    }
    w.KBFG = 3;
  }
  poynting();
}

void FieldRun::boundary_report() {
  if (!listing_on()) return;  // listing text only
  const auto& w = w_;
  const auto& ms = s_.matsys;
  out("");
  out(" SOLUTION FOR TANGENTIAL FIELDS AT THE BOUNDARIES.");
  if (w.KBFG == 1) out(" FIELD SOLUTION BASED ON BOUNDARY CONDITION AT L1. (F)");
  if (w.KBFG == 2) out(" FIELD SOLUTION BASED ON BOUNDARY CONDITION AT L2. (G)");
  if (w.KBFG == 3) {
    out(" EIGEN-FUNCTION FIELD SOLUTION  (AVG. OF SOLUTIONS BASED ON THE TWO BDY. COND. "
        "SEPARATELY.");
    const cplx cc = w.FY(L1_) * ms.FZ1 - w.FZ(L1_) * ms.FY1;
    const cplx dc = w.FY(L2_) * ms.FZ2 - w.FZ(L2_) * ms.FY2;
    out(Line()
            .A(" BDY. COND. CHECKS.  AT L1, YX*FY-FZ= (")
            .A(epair(10, 3, cc))
            .A(").  AT L2, YX*FY-FZ= (")
            .A(epair(10, 3, dc))
            .A(")."));
  }
  if (s_.kasets.KOUF >= 2) {
    out(" TANGENTIAL BOUNDARY FIELDS AND TRANSVERSE AVG. POYNTING POWER. ");
    for (int L = L1_; L <= L2_; ++L) point_record(L, s_.laycom.XL(L), w.FY(L), w.FZ(L), w.PX(L));
    out(Line()
            .A(" NET TIME-AVG POYNT. PWR. INTO STRUCTURE FROM OUTSIDE,PX(L1)-PX(L2)= (")
            .A(epair(13, 6, w.PX(L1_) - w.PX(L2_)))
            .A(")."));
  }
}

void FieldRun::sample() {
  auto& ft = s_.fourtr;
  const auto& k = s_.kasets;
  const auto& ms = s_.matsys;
  const auto& lc = s_.laycom;
  const auto& bc = s_.bdycon;
  const auto& yn = s_.strct.YN;
  const double ko = lc.KO;
  // Unusable sampling controls: a negative step is taken by its size, a step given below the
  // smallest automatic one is raised to it, and sample counts below 1 per decay length or per
  // layer are taken as 1.
  const double dxin = ft.DXIN != 0 ? std::max(std::fabs(ft.DXIN), kMinStep) : 0.0;
  const int iden = std::max(k.IDEN, 1);
  const int imax = std::max(k.IMAX, 1);
  const double lcut = s_.cutoff.LCUTOF(M_), xcut = s_.cutoff.XCUTOF(M_);

  out("");
  out(" FIELD SOLUTIONS AS A FUNCTION OF X.");
  ft.ICNT = 0;
  double dx = dxin != 0 ? dxin : ft.DX;
  bool done = false;
  for (int L = L1_; L <= L2_ + 1 && !done; ++L) {
    double x1, x2;
    cplx fyx, fzx, tm1, tm2, tm3;
    if (L == L1_) {
      if (bc.KBC1 >= 2) continue;
      const double tx = k.INFX / (std::abs(KCO_ * ms.WX(L1_)) + 0.0001);
      x1 = lc.XL(L1_) - tx;
      LAYMAT(ko * tx, ms.WX(L1_), KC_, yn(L1_), tm1, tm2, tm3);
      fyx = tm1 * w_.FY(L1_) - tm3 * w_.FZ(L1_);
      fzx = -tm2 * w_.FY(L1_) + tm1 * w_.FZ(L1_);
    } else {
      x1 = lc.XL(L - 1);
      fyx = w_.FY(L - 1);
      fzx = w_.FZ(L - 1);
    }
    if (L <= L2_) {
      x2 = lc.XL(L);
    } else {
      if (bc.KBC2 >= 2) break;
      x2 = lc.XL(L2_) + k.INFX / (std::abs(KCO_ * ms.WX(L2_ + 1)) + 0.0001);
    }
    if (dxin == 0) {
      dx = 1.0 / (iden * (std::abs(KCO_ * ms.WX(L)) + 0.0001));
      // In a finite layer with (almost) no transverse wave number the field is linear and the
      // step per radian reaches beyond the whole stack (1000 units at WX = 0), leaving the
      // layer without a sample: its width takes the place of the decay length.
      if (L > L1_ && L <= L2_ && dx > lc.XL(L2_) - lc.XL(L1_)) dx = (x2 - x1) / iden;
      if (dx <= kMinStep) dx = kMinStep;
      dx = std::max(dx, (x2 - x1) / imax);
      dx = preferred_step(dx);
    }
    ft.DX = dx;

    // Start on the grid: the largest multiple of DX not above X1.
    double x1p = dx * std::trunc(x1 / dx);
    if (x1p > x1) x1p -= dx;
    if (x1p != x1) {
      LAYMAT(ko * (x1p - x1), ms.WX(L), KC_, yn(L), tm1, tm2, tm3);
      const cplx fy = tm1 * fyx + tm3 * fzx;
      fzx = tm2 * fyx + tm1 * fzx;
      fyx = fy;
      point_record(L, x1p, fyx, fzx, fyx * std::conj(fzx));
      out(Line().A(" ").X(17).A("***"));
      if (k.KOUF >= 3) component_record(L, fyx);
    }

    LAYMAT(ko * dx, ms.WX(L), KC_, yn(L), tm1, tm2, tm3);
    const double count = std::round((x2 - x1p) / dx + 1.5);
    double base = x1p, j = 0;
    for (double it = 1; it <= count; ++it) {
      const double xx = base + (++j) * dx;
      if (L == L2_ + 1 && xx > x2) {
        done = true;
        break;
      }
      if (xx > x2) {
        point_record(L, x2, w_.FY(L), w_.FZ(L), w_.PX(L));
        out(Line().A(" ").X(17).A("BDY"));
        break;
      }
      const cplx fy = tm1 * fyx + tm3 * fzx;
      fzx = tm2 * fyx + tm1 * fzx;
      fyx = fy;
      point_record(L, xx, fyx, fzx, fyx * std::conj(fzx));
      if (k.KOUF >= 3) component_record(L, fyx);
      if (xx < lcut || xx > xcut) continue;
      if (ft.ICNT < kMaxSamples) {
        ++ft.ICNT;
        ft.XXFT(ft.ICNT) = xx;
        ft.FYXFT(ft.ICNT) = fyx;
        continue;
      }
      // The sample array is full.
      warn("");
      warn("");
      warn(" *** WARNING ...  TOO MANY POINTS FOR XXFT ARRAY.");
      warn(Line().X(5).I(5, kMaxSamples).A("  POINTS MAXIMUM."));
      if (L == L2_ + 1 && xx + 2 * dx >= x2) {
        done = true;
        break;
      }
      warn("");
      warn("");
      warn(
          " EVEN-NUMBERED POINTS ARE BEING DISCARDED IN ORDER TO MAKE ROOM FOR SUBSEQUENT "
          "POINTS.  DX IS ALSO BEING DOUBLED");
      for (int i = 1; i <= kMaxSamples / 2; ++i) {
        ft.XXFT(i) = ft.XXFT(2 * i - 1);
        ft.FYXFT(i) = ft.FYXFT(2 * i - 1);
      }
      ft.ICNT = kMaxSamples / 2 + 1;
      ft.XXFT(ft.ICNT) = xx;
      ft.FYXFT(ft.ICNT) = fyx;
      dx *= 2;
      ft.DX = dx;
      LAYMAT(ko * dx, ms.WX(L), KC_, yn(L), tm1, tm2, tm3);
      base = xx;
      j = 0;
    }
  }
  out("");
  out(Line().A(" ").I(4, ft.ICNT).A("  FIELD POINTS COMPUTED."));
  if (s_.plot.NFPLT > 0 || s_.plot.IFFPLT > 0) beam_figures();
}

// FTFELD, keeping this mode's widths for the per-mode table. FTFELD leaves the far-field
// width alone when it computes no far field; a value no width can take tells that case, and
// the earlier value is put back so the result table reads what it always read.
void FieldRun::beam_figures() {
  constexpr double kUnset = -std::numeric_limits<double>::max();
  auto& w = s_.fulwid;
  const double far_before = w.FWHPF;
  w.FWHPF = kUnset;
  // The solution's field in closed form, over the window its samples are kept in.
  const modes::Profile exact = modes::Profile(stack_field(s_, w_.FY, w_.FZ))
                                   .window(s_.cutoff.LCUTOF(M_), s_.cutoff.XCUTOF(M_));
  FTFELD(s_, &exact, &phases_);
  s_.modetab.fwhpn(M_) = w.FWHPN;
  if (w.FWHPF == kUnset) {
    w.FWHPF = far_before;
  } else {
    s_.modetab.fwhpf(M_) = w.FWHPF;
  }
}

void FieldRun::mode(int M) {
  auto& s = s_;
  auto& ms = s.matsys;
  auto& k = s.kasets;
  const bool xy = s.qeffir.LXYOPT > 0;
  M_ = M;
  const int mm = M + k.MO;
  const cplx qz = s.modset.QZM(M);
  solver::SYSMAT(s, qz, KC_, 5);
  if (listing_on()) out(" CHECK SUBROUTINE FIELDS 1");
  s.modset.PHM(M) = cplx(ms.PHR.real() / 3.1415926535898, ms.PHI.imag() / 2.302585092294);
  if (!xy) {
    out("");
    Line sep;
    sep.A(" ");
    for (int i = 0; i < 11; ++i) sep.A(" ---").Ifit(2, M).A(" ---");
    sep.A(" ---").Ifit(2, M).A(" -");
    out(sep);
    out(Line()
            .A(" M=")
            .Ifit(2, M)
            .A(", MM=")
            .I(3, mm)
            .A(".  QZ=(")
            .A(fpair(13, 8, qz))
            .A(")")
            .X(2)
            .A("ATQZ= ")
            .E(11, 4, ms.AQZ)
            .A("PI/2")
            .X(3)
            .A("PHM=(")
            .A(fpair(8, 3, s.modset.PHM(M)))
            .A(")")
            .X(2)
            .A("KM=")
            .I(2, s.modset.KM(M)));
  }
  if (s.modset.KM(M) < k.KMDO) {
    if (xy)
      out(Line()
              .A("0 **** WARNING ... FOR X-MODE ")
              .Ifit(3, M)
              .A(" = (")
              .A(fpair(13, 8, qz))
              .A(")"));
    out(Line().A(" ").T(100).A("NO FIELDS CALC."));
    return;
  }
  if (k.KOUF >= 3 && !xy) layer_table();

  march_and_normalize();
  if (!xy) checks();
  choose();
  s.modset.QZM(M) = qz;

  if (!xy) {
    for (;;) {
      boundary_report();
      POWERS(s);
      if (k.KDOF > 1 && k.KOUF > 1) sample();
      if (s.bdycon.KBCO <= 0 && w_.KBFG == 1) {
        swap_fg();
        poynting();
        continue;
      }
      out(Line().A(" END FIELD SOLUTIONS FOR MODE, M=").Ifit(3, M));
      break;
    }
  }
  for (int L = L1_; L <= L2_; ++L) {
    s.mfield.FYM(M, L) = w_.FY(L);
    s.mfield.FZM(M, L) = w_.FZ(L);
  }
}

}  // namespace

void normalize_solution(Vec& Y, Vec& Z, int L1, int L2) {
  double sum = 0;
  for (int L = L1; L <= L2; ++L) sum += std::norm(Y(L)) + std::norm(Z(L));
  // A solution that is zero at every boundary has no scale and stays zero.
  if (!(sum > 0)) return;
  const double scale = std::sqrt(2.0 * (L2 - L1 + 1) / sum);
  for (int L = L1; L <= L2; ++L) {
    Y(L) *= scale;
    Z(L) *= scale;
  }
}

double preferred_step(double dx) {
  double dl = std::log10(dx);
  double jl = std::round(dl);  // halves away from zero
  dl -= jl;
  if (dl <= 0) {
    dl += 1;
    jl -= 1;
  }
  double mant;
  if (dl < 0.11) {
    mant = 1.0;
  } else if (dl < 0.26) {
    mant = 1.5;
  } else if (dl < 0.36) {
    mant = 2.0;
  } else if (dl < 0.53) {
    mant = 2.5;
  } else if (dl < 0.67) {
    mant = 4.0;
  } else if (dl < 0.81) {
    mant = 5.0;
  } else if (dl < 0.96) {
    mant = 7.5;
  } else {
    mant = 10.0;
  }
  return mant * std::pow(10.0, jl);
}

void FIELDS(state::State& s) {
  FieldRun run(s);
  run.run();
}

void POWERS(state::State& s) {
  const auto& k = s.kasets;
  state::listing(s, "");
  state::listing(s, Line()
                        .A(" ****SUBROUTINE POWERS.  KASE NO.=")
                        .I(6, k.KASE)
                        .A(".")
                        .I(2, k.KSUB)
                        .A(",  KDOP=")
                        .I(2, k.KDOP)
                        .A(",  KOUP=")
                        .I(2, k.KOUP)
                        .A("."));
  if (k.KDOP < 1)
    state::listing(s, Line().A(" ").T(67).A("NO POWERS CALCULATED. KDOO=0.  RETURN.  "));
  else
    state::listing(s, " NO CALCULATION OF POWERS YET IMPLEMENTED.");
}

}  // namespace fields
