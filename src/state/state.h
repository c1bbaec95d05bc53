// The case state: every record of one run, with its fields under their own names.
//
// One State is owned by main and passed by reference to every procedure; tests build
// fresh ones. Text fields hold their value without trailing blanks; writers pad them
// to their declared width where a layout asks for it.
#pragma once

#include <complex>
#include <set>
#include <string>
#include <vector>

#include "materials/library.h"
#include "state/array.h"
#include "state/fixed.h"
#include "state/io.h"
#include "state/lines.h"
#include "state/tracked.h"

namespace state {

using cplx = std::complex<double>;
using scplx = std::complex<float>;

// Single-precision decimals widened to double, as the built-in defaults use them.
constexpr double sp(float v) { return static_cast<double>(v); }

// The integer part of a real, truncated toward zero as an integer field receives it, held
// within the int range (NaN gives 0).
constexpr int trunc_int(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The sizes every case state starts with: the layer arrays hold at least 40 layers and the
// mode arrays 10 modes. The deck grows them (grow_layers, grow_modes) as far as memory allows.
constexpr int kMinLayers = 40;
constexpr int kMinModes = 10;

using Layers = Array<double>;  // one value per layer, 1..layers
using Modes = Array<double>;   // one value per mode, 1..modes

// Layer stack of the current case.
struct LAYCOM {
  int LN = 0;                               // number of layers; 1 and LN are semi-infinite
  Layers TL{kMinLayers};                    // thickness of each layer (XU)
  Layers XL{kMinLayers};                    // boundary coordinates (XU)
  int KXTL = 0;                             // 1: TL given, XL derived; 0: XL given, TL derived
  Layers PER{kMinLayers}, PEI{kMinLayers};  // relative permittivity, real and imaginary
  Fixed<double, 1> PMR, PMI;                // relative permeability (one value for all layers)
  double WVL = 0;                           // nominal free-space wavelength (XU)
  double XU = 0;                            // implied unit of length (m), printed only
  double KO = 0;                            // free-space wave number 2pi/WVL, set per case
  double KCR = 0, KCI = 0;                  // complex frequency factor KC
  double KFR = 0, KFI = 0;                  // normalized complex frequency KF
};

// Structure-card parameters; index 1..4 is the material set.
struct GRIN {
  Fixed<int, 4> MATSYS;
  Fixed<double, 4> XPERC, YPERC;
  Fixed<double, 4> GRW;
  int NSLC1 = 0, NSLC2 = 0;
  int LGRAD = 0;
  int SYMFLAG = 0;
  int NUMQW = 0;
  double QW = 0, BW = 0;
  double NQW = 0, NBAR = 0;
  int LBQW = 0;
  int LSTART = 0;
  int NEFFFL = 0;
  Array<int> well{kMinLayers};  // 1 where the layer pass made the layer a quantum well
};

// Per-layer optical constants, problem dimensions, two-dimensional option.
struct QEFFIR {
  Layers NREAL{kMinLayers}, NLOSS{kMinLayers};
  int PEROPT = 0;
  int LMAX = 0;  // the number of layers the layer arrays hold
  int LXYOPT = 0;
  int NY = 0, MNY = 0;
  Fixed2<double, 40, 8> TLY;
  int KDOFY = 0, KOUFY = 0;
  double GAMEPS = 0;
  double PFIELD = 0;
  double JE = 0;
  double W = 0, WL = 0, WR = 0, BL = 0, BR = 0, DELTAL = 0, DELTAR = 0, LCL = 0, LCR = 0,
         ALPHAA = 0;
  double GCOEFF = 0, RAT = 0, BM = 0, NA = 0;
  double LLEFT = 0, LRIGHT = 0;
  int KGSSY = 0, KGCZY = 0;
  Fixed<double, 40> DY, Y;
  Fixed2<cplx, 3, 10> YEST;
  Array<cplx> WZM{kMinModes};
  Modes GAMMA{kMinModes};
  int IY = 0, GAINY = 0;
};

// Case identification and solver switches.
struct KASETS {
  int KASE = 0, KSUB = 0;
  int MN = 0, MO = 0, MK = 0, ML = 0;
  int KGSS = 0, KGCZ = 0;
  double QZNR = 0, QZNI = 0;
  double PMDM = 0, PMFR = 0;
  int IL = 0;
  double EPS1 = 0, EPS2 = 0;
  int KEIF = 0;
  double WFMP = 0;
  int KMDO = 0;
  int INITGS = 0;
  int KDOF = 0, KOUF = 0;
  int KDOP = 0, KOUP = 0;
  int KDOS = 0, KOUS = 0;
  int KOUZ = 0, KOUE = 0;
  int IDEN = 0, IMAX = 0, INFX = 0;
  double EPS3 = 0;
  int KDOO = 0, KDOI = 0, KDOM = 0, KDOZ = 0, KOUI = 0, KOUM = 0, KOUT = 0;
  // 1: the deck's numbers are read as the doubles nearest their decimal values and the
  // phase thicknesses kept in double (CASE EXACT=1); 0: the single-precision reading.
  int EXACT = 0;
  // 1: the complete search (KGSS=4) also searches the leaky window below the higher outer
  // layer's index, |Im n_eff| up to LEAKIM (CASE LEAKY=1, LEAKIM=); reset at every deck read.
  int LEAKY = 0;
  double LEAKIM = 0.1;
};

// The mode set.
struct MODSET {
  Array<cplx> QZM{kMinModes};
  double QZMR = 0, QZMI = 0;
  Array<cplx> PHM{kMinModes};
  Array<int> KM{kMinModes};
  int NM = 0, NK = 0, NL = 0, NO = 0;
};

// Polarization and boundary conditions.
struct BDYCON {
  int KPOL = 0;
  int L1 = 0, L2 = 0;
  int KBC1 = 0, KBC2 = 0;
  int KBD1 = 0, KBD2 = 0;
  cplx YB1, YB2, ZB1, ZB2;
  double APB1 = 0, APB2 = 0;
  cplx VPB1, VPB2;
  int KBCO = 0;
};

// Per-case normalized layer data (set by PUTSIN).
struct STRUCT {
  Array<cplx> QN{kMinLayers}, YN{kMinLayers};
  Array<cplx> TR{kMinLayers};  // phase thickness KO * TL (single precision unless EXACT=1)
  cplx KCC, KF;
  double KS = 0;
  scplx KPLS;
  int LM = 0, LL = 0, LK = 0;
};

// Layer system matrix results (SYSMAT).
struct MATSYS {
  Array<cplx> WX{kMinLayers}, YX{kMinLayers}, YZ{kMinLayers}, PH{kMinLayers}, CL1{kMinLayers},
      CL2{kMinLayers}, CL3{kMinLayers};
  cplx QX1, QX2, FY1, FY2, FZ1, FZ2;
  cplx SM1, SM2, SM3, SM4, CM1, CM2, CM3, CM4;
  cplx DETS;
  Fixed<cplx, 2> DETC;
  cplx PHR, PHI, WZ, QZS, KCS;
  double AQX1 = 0, AQX2 = 0, AQZ = 0;
  int KDID = 0;
};

// Values SYSMAT keeps from its initializing call.
struct SFSYSMAT {
  int LO = 0, LP = 0;
  cplx PBV1, PBV2;
};

// Interface between SEARCH and CZEROM.
struct CZECOM {
  Array<cplx> Z0{kMinModes};
  Modes FM{kMinModes};
  Array<int> KR{kMinModes};
  Array<int> IT{kMinModes};
  double EPSZ = 0, EPSF = 0;
  int NN = 0, II = 0, KTUO = 0, NT = 0;
};

// Per-mode field window.
struct CUTOFF {
  Modes LCUTOF{kMinModes}, XCUTOF{kMinModes};
};

// Sampled near field and far-field settings.
struct FOURTR {
  double DXIN = 0, DX = 0;
  Fixed<double, 520> XXFT;
  Fixed<cplx, 520> FYXFT;
  int ICNT = 0;
  double NBARFF = 0, THETAX = 0, DTHETA = 0;
  int NTHETA = 0;
  int PRINTF = 0;
};

struct FULWID {
  double FWHPN = 0, FWHPF = 0;
};

struct CFINT {
  double F1 = 0, F2 = 0;
  int LAYER = 0;
};

struct GAMSEL {
  int GAMCALC = 0, COMPGAM = 0, AUTOQW = 0;
  int POWGAM = 0;  // > 0: the power share of each layer as well (GAMOUT POWGAM=1)
};

// Confinement factors (mode, layer).
struct RAT1 {
  Array2<double> RA{kMinModes, kMinLayers};
  // Share of mode M's power flow in layer L (with GAMOUT POWGAM=1).
  Array2<double> power{kMinModes, kMinLayers};
};

// Complex confinement factors of the latest mode, per layer.
struct CGAMMA {
  Array<cplx> MYCPXRAT{kMinLayers};
};

// Tangential boundary fields (mode, boundary).
struct MFIELD {
  Array2<cplx> FYM{kMinModes, kMinLayers}, FZM{kMinModes, kMinLayers};
};

struct MVALUE {
  int MM = 0;
};

// Layer sweeps: (level 1..40, entry 1..40).
struct LOOP {
  Fixed<int, 40> LCNT;
  Fixed2<int, 40, 40> ILX, LAYCH;
  Fixed2<double, 40, 40> XINC, FINV;
  int LAYCNT = 0;
  Array<int> LAYOUT{kMinLayers};  // layers whose confinement factors are written, 1..LAYCNT
};

// Structure sweeps: (level 1..20, entry 1..20).
struct LOOPZ {
  Fixed<int, 20> LZCNT;
  Fixed2<int, 20, 20> ILZ;
  Fixed2<double, 20, 20> ZINC, ZFINV;
};

struct NLOOP {
  int NLOOPZ = 0, LOOPN = 0;
};

struct LASTM {
  int XLASTLOOP = 0;
};

// Start values of the layer sweeps.
struct INPUT {
  Layers INTL{kMinLayers}, INNREAL{kMinLayers}, INNLOSS{kMinLayers}, INPER{kMinLayers},
      INPEI{kMinLayers};
  double INJE = 0;
  Fixed2<double, 40, 8> INTLY;
};

// Start values of the structure sweeps.
struct INTZ {
  double INTWVL = 0, INTQW = 0, INTNQW = 0, INTBW = 0, INTNBAR = 0, INTQZMR = 0, INTQZMI = 0;
  Fixed<double, 4> INTGRW, INTXPERC, INTYPERC;
  int INTNUMQW = 0;
  Fixed<int, 2> INTNSLC;
  Fixed<int, 4> INTMATSYS;
};

// Output file switches (> 0 = on).
struct FILEFLAG {
  int MODOUT = 0, DBOUT = 0, LYROUT = 0, NFOUT = 0, FFOUT = 0;
  int SPLTFL = 0, OPENF = 0, SCROUT = 0;
  int MODTAB = 0;  // per-mode table (".modes")
  int QZERR = 0;   // its column of each root's error estimate
  int MODEID = 0;  // its column of each mode's identity along the sweep
};

// Result-table columns (> 0 = written).
struct OUTFLAG {
  int QZRO = 0, QZIO = 0, WZRO = 0, WZIO = 0, QZMRO = 0, QZMIO = 0;
  int PHMO = 0, KMO = 0, ITO = 0, RAO = 0, FWHPNO = 0, FWHPFO = 0, JEO = 0;
  bool CRICKET = false;
  int PERO = 0, PEIO = 0;
  int GTHO = 0;  // the threshold gain column GTH (OUTPUT GTH=1; needs a THRESH card)
};

struct PLOT {
  int NFPLT = 0, IFFPLT = 0;
  int IPLTCN = 0, NXCH = 0, NYCH = 0;
  Fixed<std::string, 65> INL;
  double XAXLEN = 0, YAXLEN = 0;
  Fixed<int, 2> ITITL1;
  int NPPONL = 0, INTHM = 0, IUNIT = 0;
};

struct PRINT {
  int LPRINT = 0, FPRINT = 0, NPRINT = 0, OPRINT = 0, DPRINT = 0;
};

// File names (text 72 each).
struct FILESM {
  std::string TFILE, IFILE, OFILE, DFILE, LFILE, NFILE, FFILE;
  std::string modes_file;  // per-mode table
  // Split suffixes given out in the current evaluation, and the number of file sets it opened.
  std::set<std::string> SUFFIXES;
  int SETS = 0;
};

struct ERR {
  int NERR = 0;
  std::string ERRMES;  // shown padded to 72 columns
  std::string NOTE;    // a line shown under ERRMES when there is more to say, else empty
};

struct INFO {
  std::string PROGRAM, VERSION, REVDATE;  // exactly 20 characters each
};

struct EDFL {
  int MYEDITFILE = 0;
};

// Wavelength table of QWCALC (starts zeroed; nothing fills it).
struct QWIDTHM {
  Fixed<double, 20> QWWVL, QWIDTH;
};

// What the per-mode table needs beyond the records above: FULWID holds the widths of the
// latest mode only, so the field part keeps every mode's here.
struct ModeTable {
  Modes fwhpn{kMinModes},
      fwhpf{kMinModes};    // widths of each mode of the point; NaN where none exists
  Modes qzerr{kMinModes};  // error estimate of each root (KGSS=4); NaN where none
  Modes leaky{kMinModes};  // 1 for a leaky mode (CASE LEAKY=1), 0 otherwise
  int point = 0;           // sweep points evaluated so far in this evaluation
  // The field of each mode of the point (index m - 1), kept by FLDINT when the table has its
  // MODE_ID column; a mode without a field has none (layers = 0).
  std::vector<ModeShape> shapes;
  bool wells = false;  // the open table has the well-sum column
};

// Layers given by name from the refractive-index database (LAYER MAT=): the database of the
// run, and for each layer the page the structure pass took its index from and that index at
// the pass's wavelength. A layer whose NREAL no longer equals `n` was set again after it.
struct MaterialLayers {
  materials::Library library;           // the database and the pages read so far
  Array<std::string> page{kMinLayers};  // page path; empty for a layer not given by MAT=
  Layers n{kMinLayers}, k{kMinLayers};
  double um = 0;  // the wavelength of the last pass, micrometres
  // True when some layer of the last deck read took its index from the database.
  bool used() const;
  // Forgets the layers' pages (not the database).
  void clear_layers();
};

// The threshold gain the deck's THRESH card asks for at every point (docs/threshold.md), and
// what the point just computed gave.
struct Thresh {
  bool on = false;          // the deck has a THRESH card
  int mode = 0;             // MODTH: the mode's order at zero gain
  double length = 0;        // CAVL: cavity length, um; 0 when not given (the target is then 0)
  double r1 = 0, r2 = 0;    // R1, R2: facet power reflectivities (0.32 where CAVL has none)
  int first = 0, last = 0;  // LAYTH=first-last: the gain layers; 0 0: the quantum wells

  // The point's result.
  bool computed = false;  // the point looked for its threshold
  bool converged = false;
  std::string status;       // what the listing says when there is no threshold
  std::vector<int> layers;  // the gain layers (1..LN)
  double target = 0;        // net modal gain at threshold, 1/cm
  double gain = 0;          // g_th, 1/cm
  cplx neff;                // the mode's n_eff at threshold
  double gamma = 0;         // confinement factor of the gain layers at threshold
  double modal_gain = 0;    // -2 k0 Im n_eff there, 1/cm
  int searches = 0;
  long evaluations = 0;
};

// What the points of an evaluation gave, added up over the run (across threads and shares).
struct RunTally {
  long points = 0;        // points evaluated
  long no_mode = 0;       // points at which no mode was found
  long bad_index = 0;     // points whose stack had a material index outside its model's range
  long thresholds = 0;    // points that looked for a threshold gain (THRESH)
  long no_threshold = 0;  // of them, the points without one
};

inline void add(RunTally& to, const RunTally& t) {
  to.points += t.points;
  to.no_mode += t.no_mode;
  to.bad_index += t.bad_index;
  to.thresholds += t.thresholds;
  to.no_threshold += t.no_threshold;
}

// What a run's tally gained from `before` to `now`.
inline RunTally since(const RunTally& now, const RunTally& before) {
  return {now.points - before.points, now.no_mode - before.no_mode,
          now.bad_index - before.bad_index, now.thresholds - before.thresholds,
          now.no_threshold - before.no_threshold};
}

// Every record of one run.
struct State {
  LAYCOM laycom;
  GRIN grin;
  QEFFIR qeffir;
  KASETS kasets;
  MODSET modset;
  BDYCON bdycon;
  STRUCT strct;
  MATSYS matsys;
  SFSYSMAT sfsysmat;
  CZECOM czecom;
  CUTOFF cutoff;
  FOURTR fourtr;
  FULWID fulwid;
  CFINT cfint;
  GAMSEL gamsel;
  RAT1 rat1;
  CGAMMA cgamma;
  MFIELD mfield;
  MVALUE mvalue;
  LOOP loop;
  LOOPZ loopz;
  NLOOP nloop;
  LASTM lastm;
  INPUT input;
  INTZ intz;
  FILEFLAG fileflag;
  OUTFLAG outflag;
  PLOT plot;
  PRINT print;
  FILESM filesm;
  ERR err;
  INFO info;
  EDFL edfl;
  QWIDTHM qwidthm;
  ModeTable modetab;
  Thresh thresh;
  MaterialLayers materials;
  int putsin_last = 0;           // PUTSIN's previous case number
  bool putsin_last_set = false;  // false until the first case set-up
  int modes_uncertain = 0;       // mode searches (KGSS=4) whose mode count was not certified
  std::vector<std::string> deck_warnings;  // the deck reader's warnings, repeated in each listing
  // Layers of the current stack whose material model gave no index (one line each, naming the
  // layer, model, composition and wavelength); their modes are not computed.
  std::vector<std::string> index_errors;
  // The deck as RDNPT read it: the deck reader and every structure pass of the evaluation (each
  // sweep point, on any thread) read this text, not the file again.
  TextSnapshot deck;
  RunTally tally;

  Io io;  // console and the output units
};

// Gives every record its defaults; called once at program start.
void INITIALV(State& s);

// The number of layers and of modes the arrays of the state hold.
inline int layer_capacity(const State& s) { return s.laycom.TL.size(); }
inline int mode_capacity(const State& s) { return s.modset.QZM.size(); }

// Grow every layer array to hold layers 1..n, or every mode array to hold modes 1..n (they
// never shrink; QEFFIR.LMAX follows the layer count). False, with the counts unchanged, when
// the arrays would take more memory than a case may use or the system refuses it.
bool grow_layers(State& s, long long n);
bool grow_modes(State& s, long long n);

// The bytes a case's arrays may take: a sixteenth of the physical memory, less when the
// process has a lower address-space or data limit or TARNIX98_MEMORY names fewer megabytes.
std::size_t memory_budget();

}  // namespace state

namespace state {
// Writes one record to the listing file (unit 4) when listing output is on.
void listing(State& s, std::string_view record);
}  // namespace state
