// The overlap command: amplitude and intensity overlaps of near-field files on a common grid.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fields/fields.h"
#include "output/format.h"
#include "overlap/overlap.h"
#include "state/lines.h"

namespace overlap {

namespace {

const std::string kBell = "\a";

// One file's samples with their intensity, its area and the spline second derivatives.
struct Table {
  NearField nf;
  std::vector<double> inten, splr, spli;
  double area = 0;
};

const char* integration_failure(int fail) {
  return fail == 1 ? " ** LESS THAN 4 POINTS SUPPLIED" : " ** POINTS NOT ALL DISTINCT";
}

const char* spline_failure(int ier) {
  switch (ier) {
    case kSplineTooMany:
      return " ** ARRAY DIMENSION IS SMALLER THAN # OF POINTS";
    case kSplineTooFew:
      return " ** NUMBER OF ARRAY ELEMENTS IS LESS THAN 2";
    default:
      return " ** INPUT ABSCISSA ARE NOT ORDERED";
  }
}

// The report file and the console: free-format lines to either or both.
class Out {
 public:
  explicit Out(state::State& s) : s_(s) {}
  state::Unit& file() { return rep_; }
  void report(const std::string& text) { rep_.line(" " + text); }
  void report_blank() { rep_.line(""); }
  void both(const std::string& text) {
    s_.io.say(text);
    report(text);
  }
  void both_blank() {
    s_.io.blank();
    report_blank();
  }
  // A skipped comparison file: the bell, then the message lines on both.
  // A skipped file counts as a failure of the run; the report is still written.
  void skip(std::initializer_list<std::string> lines, bool bell = true) {
    s_.io.run().fail();
    if (bell) s_.io.bell();
    both_blank();
    for (const auto& l : lines) both(l);
  }

 private:
  state::State& s_;
  state::Unit rep_;
};

// The read-error report; the command ends after it.
void read_error_report(state::State& s, const std::string& name) {
  s.io.say(" TARNIX98 ERROR REPORT:  Error Reading File... " + name);
  for (const char* l : {" > Verify that all files have at most 2 lines of characters at",
                        "   the top of the file, and all other lines are the Tarnix98",
                        "   near field style files.  If there are two lines, then the",
                        "   first line should contain an * as the first character.",
                        "   the second line can contain any characters.  If there",
                        "   is only one line, then the first line can contain any",
                        "   any characters - typically column labels."})
    s.io.say(l);
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Opens a near-field file for reading; false when it is missing or not a regular file.
bool open_input(const std::string& name, state::LineFile& in) {
  return state::file_exists(name) && in.open(name);
}

// Every block of an opened near-field file; a file that cannot be read to its end is a
// read error like a bad line.
NfStatus read_blocks(state::LineFile& in, std::vector<NearField>& blocks) {
  const NfStatus st = read_near_fields(in, blocks);
  return st == NfStatus::kOk && in.failed() ? NfStatus::kBadLine : st;
}

// Samples stored with falling positions are turned round, so that every table rises.
void make_rising(NearField& nf) {
  if (nf.size() < 2 || !(nf.x.front() > nf.x.back())) return;
  std::reverse(nf.x.begin(), nf.x.end());
  std::reverse(nf.re.begin(), nf.re.end());
  std::reverse(nf.im.begin(), nf.im.end());
}

// What went wrong while preparing a table or comparing two.
enum class Step {
  kOk,
  kIntegration,
  kZeroArea,
  kSplineRe,
  kSplineIm,
  kNoRange,
  kBadXa,
  kOverlapArea
};

// Intensity, its area and the splines of both parts; `code` gets the failure code.
Step prepare(Table& t, int& code) {
  make_rising(t.nf);
  const int n = t.nf.size();
  t.inten.resize(n);
  for (int i = 0; i < n; ++i) t.inten[i] = t.nf.re[i] * t.nf.re[i] + t.nf.im[i] * t.nf.im[i];
  double er = 0;
  code = 0;
  t.area = 0;
  INT4PTV2(t.nf.x, t.inten, n, t.area, er, code);
  if (code != 0) return Step::kIntegration;
  if (!(t.area > 0)) return Step::kZeroArea;
  t.splr.assign(n, 0.0);
  SPLINE(t.nf.x, t.nf.re, n, t.splr, code);
  if (code != 0) return Step::kSplineRe;
  t.spli.assign(n, 0.0);
  SPLINE(t.nf.x, t.nf.im, n, t.spli, code);
  if (code != 0) return Step::kSplineIm;
  return Step::kOk;
}

// Both fields on the common grid and the overlap integrals; `code` gets the failure code.
Step on_grid(const Table& a, const Table& b, OverlapResult& r, int& code) {
  constexpr int kPoints = kGridIntervals + 1;
  std::vector<double> xnew(kPoints), yr1(kPoints), yi1(kPoints), yr2(kPoints), yi2(kPoints),
      rlnum(kPoints), imnum(kPoints);
  code = 0;
  if (!NEWX(a.nf.x, b.nf.x, a.nf.size(), b.nf.size(), kGridIntervals, xnew)) return Step::kNoRange;
  int bad = 0;
  bad |= SPLINT(a.nf.x, a.nf.re, a.splr, a.nf.size(), kPoints, xnew, yr1);
  bad |= SPLINT(a.nf.x, a.nf.im, a.spli, a.nf.size(), kPoints, xnew, yi1);
  bad |= SPLINT(b.nf.x, b.nf.re, b.splr, b.nf.size(), kPoints, xnew, yr2);
  bad |= SPLINT(b.nf.x, b.nf.im, b.spli, b.nf.size(), kPoints, xnew, yi2);
  if (bad != 0) return Step::kBadXa;
  for (int j = 0; j < kPoints; ++j) {
    rlnum[j] = yr1[j] * yr2[j] + yi1[j] * yi2[j];
    imnum[j] = yi1[j] * yr2[j] - yr1[j] * yi2[j];
  }
  double er = 0;
  r = OverlapResult{};
  INT4PTV2(xnew, rlnum, kPoints, r.rmult, er, code);
  INT4PTV2(xnew, imnum, kPoints, r.imult, er, code);
  if (code != 0) return Step::kOverlapArea;
  r.numer = r.rmult * r.rmult + r.imult * r.imult;
  r.ar1 = a.area;
  r.ar2 = b.area;
  r.kappa = r.numer / (r.ar1 * r.ar2);
  const double root = std::sqrt(r.ar1 * r.ar2);
  r.creal = r.rmult / root;
  r.cimag = r.imult / root;
  return Step::kOk;
}

void write_results(state::Unit& rep, const OverlapResult& r) {
  using output::Line;
  rep.line("");
  rep.line(Line()
               .A(" NORMALIZED AMPLITUDE OVERLAP (C)=    ")
               .F(8, 5, r.creal)
               .A(" + j(")
               .F(8, 5, r.cimag)
               .A(")"));
  rep.line(Line().A(" NORMALIZED INTENSITY OVERLAP (KAPPA)=").F(8, 5, r.kappa));
  rep.line(Line()
               .X(3)
               .A("AREA OF AMPLITUDE OVERLAP=         ")
               .E(13, 6, r.rmult)
               .A(" + j(")
               .E(13, 6, r.imult)
               .A(")"));
  rep.line(Line().X(3).A("AREA OF INTENSITY OVERLAP=         ").E(13, 6, r.numer));
  rep.line(Line().X(3).A("AREA UNDER INTENSITY").I(1, 1).A("=             ").E(13, 6, r.ar1));
  rep.line(Line().X(3).A("AREA UNDER INTENSITY").I(1, 2).A("=             ").E(13, 6, r.ar2));
}

// The report line of a failed reference table.
std::string reference_failure(Step st) {
  switch (st) {
    case Step::kIntegration:
      return " ** ERROR INTEGRATING AREA UNDER INTENSITY1";
    case Step::kZeroArea:
      return " ** AREA UNDER INTENSITY1 IS NOT POSITIVE";
    case Step::kSplineRe:
      return " ** ERROR IN SPLINE OF REAL FIELD1";
    default:
      return " ** ERROR IN SPLINE OF IMAGINARY FIELD1";
  }
}

// The failure line (integration or spline table) that follows a failed step.
std::string failure_line(Step st, int code) {
  return st == Step::kSplineRe || st == Step::kSplineIm ? spline_failure(code)
                                                        : integration_failure(code);
}

// Reports a skipped comparison file.
void comparison_failure(Out& out, Step st, int code) {
  const std::string skipped = " ** ...SKIPPED";
  switch (st) {
    case Step::kIntegration:
      out.skip({" ** ERROR INTEGRATING AREA UNDER INTENSITY2", failure_line(st, code), skipped});
      break;
    case Step::kZeroArea:
      out.skip({" ** AREA UNDER INTENSITY2 IS NOT POSITIVE", skipped});
      break;
    case Step::kSplineRe:
      out.skip({" ** ERROR IN SPLINE OF REAL FIELD2", failure_line(st, code), skipped});
      break;
    case Step::kSplineIm:  // no bell for this one
      out.skip({" ** ERROR IN SPLINE OF IMAGINARY FIELD2", failure_line(st, code), skipped}, false);
      break;
    case Step::kNoRange:
      out.skip({" ** NO COMMON RANGE OF X WITH THE REFERENCE FILE", skipped});
      break;
    case Step::kBadXa:
      out.skip({" BAD XA INPUT", skipped}, false);
      break;
    case Step::kOverlapArea:
      out.skip({" ** ERROR INTEGRATING AREA OF AMPLITUDE OVERLAP", failure_line(st, code), skipped},
               false);
      break;
    case Step::kOk:
      break;
  }
}

}  // namespace

std::string report_name(const std::string& reference) {
  std::string r = state::trim_right(reference);
  if (r.size() >= 3 && r.compare(r.size() - 3, 3, ".nf") == 0) r.resize(r.size() - 3);
  return r + ".ovp";
}

bool NEWX(std::span<const double> XA, std::span<const double> XB, int NP1, int NP2, int NPX,
          std::span<double> XNEW) {
  if (NP1 < 1 || NP1 > static_cast<long>(XA.size())) state::bounds_fail("NEWX XA", NP1, XA.size());
  if (NP2 < 1 || NP2 > static_cast<long>(XB.size())) state::bounds_fail("NEWX XB", NP2, XB.size());
  if (NPX < 1 || NPX + 1 > static_cast<long>(XNEW.size()))
    state::bounds_fail("NEWX XNEW", NPX + 1, XNEW.size());
  const double lo = std::max(XA[0], XB[0]);
  const double hi = std::min(XA[NP1 - 1], XB[NP2 - 1]);
  const double step = (hi - lo) / NPX;
  XNEW[0] = lo;
  for (int j = 1; j <= NPX; ++j) XNEW[j] = XNEW[j - 1] + step;
  return hi > lo;
}

void INT4PTV2(std::span<const double> X, std::span<const double> F, int N, double& ANS, double& ER,
              int& FAIL) {
  if (N > static_cast<long>(X.size())) state::bounds_fail("INT4PTV2 X", N, X.size());
  if (N > static_cast<long>(F.size())) state::bounds_fail("INT4PTV2 F", N, F.size());
  fields::INT4PT(X.data(), F.data(), N, ANS, ER, FAIL);
}

void OLAP(state::State& s, const std::string& FILE1, const std::string& FILE12, int NFILES,
          const std::vector<std::string>& FILE2) {
  const std::string name1 = state::trim_right(FILE1);
  const std::string name12 = state::trim_right(FILE12);

  // 1. The reference file.
  state::LineFile in1(state::kTextWidth);
  if (!open_input(name1, in1)) {
    s.io.say(kBell + " **FILE NOT FOUND " + name1);
    s.io.run().fail();
    return;
  }

  // Comparison files that will be read: none when the count is out of range.
  const int count = NFILES >= 1 && NFILES <= 20 ? NFILES : 0;
  auto comparison = [&](int l) {
    return l <= static_cast<int>(FILE2.size()) ? state::trim_right(FILE2[l - 1]) : std::string();
  };

  // The report must not replace one of the files it reads.
  bool clash = same_file(name12, name1);
  for (int l = 1; l <= count; ++l) clash = clash || same_file(name12, comparison(l));
  if (clash) {
    s.io.say(kBell + " ** OUTPUT FILE WOULD REPLACE AN INPUT FILE: " + name12);
    s.io.run().fail();
    return;
  }

  // 2. The report file, written under a temporary name: it replaces an earlier report only
  // once the reference is read and the comparison count is valid, so a malformed reference
  // leaves the earlier report as it was.
  Out out(s);
  if (!out.file().open_staged(name12)) {
    s.io.say(kBell + " ** CANNOT CREATE OUTPUT FILE " + name12);
    s.io.run().fail();
    return;
  }
  auto abandon = [&] {
    out.file().close();
    s.io.run().fail();
  };
  auto finish = [&] {
    if (!out.file().close()) {
      s.io.say(kBell + " ** ERROR WRITING FILE " + name12);
      s.io.run().fail();
    }
  };

  // 3, 4. Reference samples, area and splines, for every block of the file.
  std::vector<NearField> ref_blocks;
  switch (read_blocks(in1, ref_blocks)) {
    case NfStatus::kBadLine:
      read_error_report(s, name1);
      return abandon();
    case NfStatus::kTooMany:
      s.io.say(kBell + " ** ERROR READING REFERENCE FILE");
      s.io.say(" ** NUMBER OF DATA POINTS > 500");
      return abandon();
    case NfStatus::kOk:
      break;
  }
  int code = 0;
  std::vector<Table> refs(ref_blocks.size());
  for (std::size_t k = 0; k < refs.size(); ++k) {
    refs[k].nf = std::move(ref_blocks[k]);
    const Step st1 = prepare(refs[k], code);
    if (st1 == Step::kOk) continue;
    // Reported on the console only: the earlier report stays.
    s.io.say(kBell + reference_failure(st1));
    if (st1 != Step::kZeroArea) s.io.say(failure_line(st1, code));
    if (refs.size() > 1)
      s.io.say(" ** IN BLOCK " + std::to_string(k + 1) + " OF THE REFERENCE FILE");
    return abandon();
  }

  // 5. Count check.
  if (NFILES > 20) s.io.say(kBell + " ** NO. MUST BE <= 20");
  if (NFILES < 1) s.io.say(kBell + " ** NO. MUST BE >= 1");
  if (count == 0) return abandon();
  if (!out.file().commit()) {
    s.io.say(kBell + " ** CANNOT CREATE OUTPUT FILE " + name12);
    return abandon();
  }

  // 6. Each comparison file.
  for (int l = 1; l <= count; ++l) {
    const std::string name = comparison(l);
    const std::string name20 = state::pad(name, 20);

    state::LineFile in2(state::kTextWidth);
    if (!open_input(name, in2)) {
      out.skip({" ** FILE '" + name20 + "' NOT FOUND", " **...SKIPPED"});
      continue;
    }
    out.report_blank();
    out.report(name1 + " vs. " + name);

    std::vector<NearField> blocks;
    const NfStatus rd = read_blocks(in2, blocks);
    if (rd == NfStatus::kBadLine) {
      read_error_report(s, name);
      s.io.run().fail();
      return finish();
    }
    if (rd == NfStatus::kTooMany) {
      out.skip({" ** ERROR READING FILE '" + name20 + "'", " ** NUMBER OF DATA POINTS > 500",
                " **...SKIPPED"});
      continue;
    }
    // Every block (mode) of the file: against the reference's only block, or against the
    // reference block of the same number when the reference holds several.
    const bool several = refs.size() > 1 || blocks.size() > 1;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::string nb = std::to_string(b + 1);
      if (several) {
        if (b > 0) out.report_blank();
        out.report("BLOCK " + nb + " OF " + std::to_string(blocks.size()) +
                   (refs.size() > 1 ? " VS. REFERENCE BLOCK " + nb : " VS. THE REFERENCE"));
      }
      if (refs.size() > 1 && b >= refs.size()) {
        // Not a failure: the rule has nothing to compare this block with.
        out.both_blank();
        out.both(" ** NO BLOCK " + nb + " IN THE REFERENCE FILE");
        out.both(" ** ...SKIPPED");
        continue;
      }
      Table cmp;
      cmp.nf = std::move(blocks[b]);
      OverlapResult r;
      Step st = prepare(cmp, code);
      if (st == Step::kOk) st = on_grid(refs[refs.size() > 1 ? b : 0], cmp, r, code);
      if (st != Step::kOk) {
        comparison_failure(out, st, code);
        continue;
      }
      write_results(out.file(), r);
    }
  }

  // 7.
  finish();
}

bool overlap_of(const NearField& a, const NearField& b, OverlapResult& r) {
  Table ta, tb;
  ta.nf = a;
  tb.nf = b;
  int code = 0;
  return prepare(ta, code) == Step::kOk && prepare(tb, code) == Step::kOk &&
         on_grid(ta, tb, r, code) == Step::kOk;
}

}  // namespace overlap
