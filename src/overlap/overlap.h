// Overlap integrals between near-field files, and the natural cubic spline they use.
#pragma once

#include <istream>
#include <span>
#include <string>
#include <vector>

#include "state/state.h"

namespace overlap {

// Most samples a near-field file may hold, and the intervals of the common grid.
constexpr int kMaxSamples = 500;
constexpr int kGridIntervals = 500;

// Spline error codes.
constexpr int kSplineTooMany = 129;     // more than 500 points
constexpr int kSplineTooFew = 130;      // fewer than 2 points
constexpr int kSplineNotOrdered = 131;  // abscissae not strictly monotone

// SPLINT status: the table has a zero interval (or fewer than 2 points).
constexpr int kSplintBadXa = 1;

// Compares the reference near field FILE1 with NFILES files FILE2 and writes report FILE12.
void OLAP(state::State& s, const std::string& FILE1, const std::string& FILE12, int NFILES,
          const std::vector<std::string>& FILE2);

// Name of the overlap report for a reference near-field file: the trimmed name with a
// final ".nf" replaced by ".ovp", or followed by ".ovp" when it does not end in ".nf".
std::string report_name(const std::string& reference);

// Second derivatives Y2OUT(1..N) of the natural cubic spline through (XIN, YIN).
// IER is only ever raised (129, 130, 131); when it ends above 0, Y2OUT is left unchanged.
void SPLINE(std::span<const double> XIN, std::span<const double> YIN, int N,
            std::span<double> Y2OUT, int& IER);

// Evaluates the spline (XAIN, YAIN, Y2AIN) of N points at XOUT(1..M) into YOUT(1..M).
// The table must increase; outside it the end cubics extrapolate. Returns 0, or
// kSplintBadXa when the table has fewer than 2 points or a zero-width interval; the
// affected outputs then hold the table value at the lower end of that interval.
int SPLINT(std::span<const double> XAIN, std::span<const double> YAIN,
           std::span<const double> Y2AIN, int N, int M, std::span<const double> XOUT,
           std::span<double> YOUT);

// Common grid over the range two increasing tables share: NPX equal steps from
// max(XA(1), XB(1)) to min(XA(NP1), XB(NP2)) into XNEW(1..NPX+1).
// Returns false when that range is empty (the grid is filled all the same).
bool NEWX(std::span<const double> XA, std::span<const double> XB, int NP1, int NP2, int NPX,
          std::span<double> XNEW);

// The four-point integral of F over X(1..N); the same code as fields::INT4PT.
void INT4PTV2(std::span<const double> X, std::span<const double> F, int N, double& ANS, double& ER,
              int& FAIL);

// Samples of one near-field file: position, real and imaginary part of the field.
struct NearField {
  std::vector<double> x, re, im;
  int size() const { return static_cast<int>(x.size()); }
};

// Results for one pair of fields: C = CREAL + j CIMAG, KAPPA = |C|^2, and the areas.
struct OverlapResult {
  double creal = 0, cimag = 0, kappa = 0;
  double rmult = 0, imult = 0, numer = 0;  // amplitude overlap area and its squared modulus
  double ar1 = 0, ar2 = 0;                 // areas under the two intensities
};

// The overlap of two near fields exactly as OLAP computes it, without messages;
// false when either field cannot be integrated or splined, or they share no range.
bool overlap_of(const NearField& a, const NearField& b, OverlapResult& r);

enum class NfStatus {
  kOk,
  kTooMany,  // a 501st sample
  kBadLine,  // a data line that is not five numbers
};

// Reads a near-field file: one header line, or two when the first begins with "*";
// then one sample per line (position, intensity, phase, real part, imaginary part,
// separated by blanks, TABs or commas; further items are ignored). Blank lines are skipped.
// A line beginning with "*" (followed by one more header line) or a column header "XXFT ..."
// starts the next block: the near-field stage writes one block per mode solution. At least
// one block is returned, at most 500 samples each.
NfStatus read_near_fields(std::istream& in, std::vector<NearField>& blocks);

// The first block of a near-field file (with what was read of it before an error).
NfStatus read_near_field(std::istream& in, NearField& nf);

// Reads one real number in Fortran style ("5.0000E-01", "1.0D0", "1.0000-100", "+.5").
bool parse_real(std::string_view text, double& v);

}  // namespace overlap
