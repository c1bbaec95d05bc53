/*
 * Sets every group of the case state to its starting values, and holds the out-of-line helpers of
 * the fixed arrays and of the material layers. INITIALV writes each group of State field by field.
 * Arrays are first filled with one value, and then single elements are overwritten, so any element
 * not named afterwards keeps the fill value. Index checks in Fixed and Fixed2 end in bounds_fail,
 * which builds the message of the BoundsError they throw.
 */
#include <sstream>

#include "state/state.h"

namespace state {

// Builds the message from the index, the bound and the caller's label: i = 0, n = 6 and what =
// "Fixed" give "index 0 outside 1..6 (Fixed)".
void bounds_fail(const char* what, long i, long n) {
  std::ostringstream m;
  m << "index " << i << " outside 1.." << n << " (" << what << ")";
  throw BoundsError(m.str());
}

// Stops at the first non-empty page. When every page is an empty string the result is false.
bool MaterialLayers::used() const {
  for (int l = 1; l <= page.size(); ++l)
    if (!page(l).empty()) return true;
  return false;
}

// After this, used() returns false, because every page is an empty string.
void MaterialLayers::clear_layers() {
  page.fill(std::string());
  n.fill(0);
  k.fill(0);
  um = 0;
}

// Each fill must come before the single elements set after it in the same group; swapping them
// would wipe those elements back to the fill value.
void INITIALV(State& s) {
  LAYCOM& lc = s.laycom;
  lc.LN = 6;
  lc.TL.fill(0);
  lc.XL.fill(0);
  lc.KXTL = 1;
  lc.PER.fill(1.0);
  lc.PEI.fill(0);
  // PER is filled with 1.0, but PMR and PMI are set here only at element 1.
  lc.PMR(1) = 1.0;
  lc.PMI(1) = 0;
  lc.WVL = sp(0.83f);
  lc.XU = 1e-06;
  lc.KO = 0;
  lc.KCR = 1.0;
  lc.KCI = 0;
  lc.KFR = 1.0;
  lc.KFI = 0;

  GRIN& g = s.grin;
  g.MATSYS.fill(0);
  g.XPERC.fill(0);
  g.YPERC.fill(0);
  // Only elements 1 and 2 of XPERC and YPERC get non-zero values; the rest keep the 0 from the
  // fill above.
  g.XPERC(1) = sp(0.7f);
  g.XPERC(2) = 0.25;
  g.YPERC(1) = sp(0.7f);
  g.YPERC(2) = 0.25;
  g.GRW.fill(0);
  g.NSLC1 = 10;
  g.NSLC2 = 10;
  g.LGRAD = 0;
  g.SYMFLAG = 0;
  g.NUMQW = 1;
  g.QW = sp(0.0025f);
  g.BW = sp(0.0015f);
  g.NQW = sp(3.64f);
  g.NBAR = sp(3.42f);
  g.LBQW = 1;
  g.LSTART = 1;
  g.NEFFFL = 1;

  QEFFIR& q = s.qeffir;
  q.NREAL.fill(0);
  q.NLOSS.fill(0);
  q.PEROPT = 1;
  q.LMAX = layer_capacity(s);
  q.LXYOPT = 0;
  q.NY = 0;
  q.MNY = 1;
  q.TLY.fill(0);
  q.KDOFY = 1;
  q.KOUFY = 3;
  q.GAMEPS = sp(0.001f);
  q.PFIELD = 1.0;
  q.JE = 0;
  q.W = 2e10;
  q.WL = 0;
  q.WR = 0;
  q.BL = 4.0;
  q.BR = -1e-10;
  q.DELTAL = 0.5;
  q.DELTAR = -1e-10;
  q.LCL = 0;
  q.LCR = 0;
  q.ALPHAA = 0.019;
  q.GCOEFF = 0.0045;
  q.RAT = -2.0;
  q.BM = 0;
  q.NA = 0;
  q.LLEFT = 0;
  q.LRIGHT = 0;
  q.KGSSY = 1;
  q.KGCZY = 3;
  q.DY.fill(0);
  q.Y.fill(0);

  KASETS& k = s.kasets;
  k.KASE = 1;
  k.KSUB = 0;
  k.MN = 1;
  k.MO = -1;
  k.MK = 0;
  k.ML = 0;
  k.KGSS = 1;
  k.KGCZ = 3;
  k.QZNR = 0.9;
  k.QZNI = -0.0001;
  k.PMDM = 1.0;
  k.PMFR = 0.3;
  k.IL = 30;
  k.EPS1 = 1e-08;
  k.EPS2 = 1e-08;
  k.KEIF = 1;
  k.WFMP = 100.0;
  k.KMDO = 5;
  k.INITGS = 0;
  k.KDOF = 2;
  k.KOUF = -1;
  k.KDOP = 1;
  k.KOUP = 1;
  k.KDOS = 1;
  k.KOUS = 3;
  k.KOUZ = 3;
  k.KOUE = 0;
  k.IDEN = 10;
  k.IMAX = 15;
  k.INFX = 3;
  k.EPS3 = 1e-09;
  k.KDOO = 1;
  k.KDOI = 1;
  k.KDOM = 0;
  k.KDOZ = 1;
  k.KOUI = 1;
  k.KOUM = 0;
  k.KOUT = 4;

  MODSET& m = s.modset;
  // QZM is zeroed and then only element 1 is set; QZMR repeats the real part of that element.
  m.QZM.fill(cplx(0, 0));
  m.QZM(1) = cplx(sp(11.7f), 0);
  m.QZMR = sp(11.7f);
  m.QZMI = 0;
  m.PHM.fill(cplx(0, 0));
  m.KM.fill(5);
  // The chained assignment zeroes all four counters in one statement.
  m.NM = m.NK = m.NL = m.NO = 0;

  BDYCON& b = s.bdycon;
  b.KPOL = 1;
  b.L1 = 1;
  b.L2 = 3;
  b.KBC1 = 1;
  b.KBC2 = 1;
  b.KBD1 = 2;
  b.KBD2 = 2;
  b.YB1 = b.YB2 = cplx(1, 0);
  b.ZB1 = b.ZB2 = cplx(1, 0);
  b.APB1 = 0.25;
  b.APB2 = 0.25;
  b.VPB1 = b.VPB2 = cplx(0, 0);
  b.KBCO = 0;

  s.cutoff.LCUTOF.fill(-1e10);
  s.cutoff.XCUTOF.fill(1e10);

  FOURTR& f = s.fourtr;
  f.DXIN = 0;
  f.DX = 0;
  f.NBARFF = 3.45;
  f.THETAX = 90.0;
  f.DTHETA = 1.0;
  f.PRINTF = 0;

  s.cfint.F1 = 6.0;
  s.cfint.F2 = 6.0;
  s.cfint.LAYER = 2;

  s.gamsel.GAMCALC = 0;
  s.gamsel.COMPGAM = 0;
  s.gamsel.AUTOQW = 0;

  s.nloop.NLOOPZ = 1;
  s.nloop.LOOPN = 1;
  s.lastm.XLASTLOOP = 0;

  // These values use the same literals as WVL, QW, NQW, NBAR and QZMR above, except INTBW, which
  // differs from BW. Changing one default does not change its counterpart.
  INTZ& z = s.intz;
  z.INTWVL = sp(0.83f);
  z.INTQW = sp(0.0025f);
  z.INTNQW = sp(3.64f);
  z.INTBW = sp(0.005f);
  z.INTNBAR = sp(3.42f);
  z.INTQZMR = sp(11.7f);
  z.INTQZMI = sp(0.003f);
  z.INTGRW.fill(0);
  z.INTGRW(1) = sp(0.1f);
  z.INTXPERC.fill(0);
  z.INTYPERC.fill(0);
  z.INTXPERC(1) = sp(0.7f);
  z.INTXPERC(2) = 0.25;
  z.INTYPERC(1) = sp(0.7f);
  z.INTYPERC(2) = 0.25;
  z.INTNUMQW = 1;
  z.INTNSLC(1) = 10;
  z.INTNSLC(2) = 10;

  FILEFLAG& ff = s.fileflag;
  ff.MODOUT = 1;
  ff.DBOUT = 1;
  ff.LYROUT = 1;
  ff.NFOUT = 1;
  ff.FFOUT = 1;
  ff.SPLTFL = 0;
  ff.MODTAB = 0;
  ff.QZERR = 0;
  ff.MODEID = 0;
  ff.OPENF = 0;
  ff.SCROUT = 1;

  OUTFLAG& o = s.outflag;
  o.QZRO = 1;
  o.QZIO = 0;
  o.WZRO = 1;
  o.WZIO = 0;
  o.QZMRO = 0;
  o.QZMIO = 0;
  o.PHMO = 1;
  o.KMO = 0;
  o.ITO = 0;
  o.RAO = 1;
  o.FWHPNO = 1;
  o.FWHPFO = 1;
  o.JEO = 0;
  o.CRICKET = false;
  o.PERO = 0;
  o.PEIO = 0;

  PLOT& p = s.plot;
  p.NFPLT = 0;
  p.IFFPLT = 0;
  p.XAXLEN = 10.0;
  p.YAXLEN = 5.0;
  p.NPPONL = 0;
  p.INTHM = 0;
  p.IUNIT = 1;

  // Resets the whole PRINT group to its default member values in one assignment, unlike the groups
  // above, which are set field by field.
  s.print = PRINT{};

  // Empties every file name, so no name from an earlier case survives a re-initialisation.
  FILESM& fs = s.filesm;
  fs.TFILE.clear();
  fs.IFILE.clear();
  fs.OFILE.clear();
  fs.DFILE.clear();
  fs.LFILE.clear();
  fs.NFILE.clear();
  fs.FFILE.clear();

  s.info.PROGRAM = " TARNIX/98          ";
  s.info.VERSION = " Version 6.0        ";
  s.info.REVDATE = " 01 January 1998    ";
}

}  // namespace state
