// Fortran-style formatted records: the edit descriptors every writer of this program uses.
//
// Two ways to build the same text:
//   Line l; l.A(" QZ=(").F(13, 8, qz.real()).A(",").F(13, 8, qz.imag()).A(")").X(2).I(2, km);
//   auto lines = fmt("(' QZ=(',F13.8,',',F13.8,')',2X,I2)", {qz, km});
// Numbers are correctly rounded (ties as the C library rounds them, like gfortran);
// a value too wide for its field is written as w asterisks. A width of 0 means the
// smallest width that holds the value. nX writes n blanks where the record ends (also as
// the last item) and only moves the cursor over text already written; T only moves the
// cursor: columns it skips become blanks once something is written after them.
#pragma once

#include <complex>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace output {

// Single edit descriptors applied to one value; each returns exactly the field text.
std::string edit_I(int w, long v, int m = -1);  // Iw, Iw.m
std::string edit_F(int w, int d, double v);     // Fw.d
std::string edit_E(int w, int d, double v);     // Ew.d (0.ddddE+xx; 3-digit exponent drops the E)
std::string edit_ES(int w, int d, double v);    // ESw.d
std::string edit_G(int w, int d, double v);     // Gw.d
std::string edit_A(int w, std::string_view text);  // Aw: right-aligned when short, cut when long

// The same editors appending their field to `out` (no temporary string).
void append_F(std::string& out, int w, int d, double v);
void append_E(std::string& out, int w, int d, double v);
void append_ES(std::string& out, int w, int d, double v);
void append_G(std::string& out, int w, int d, double v);
void append_A(std::string& out, int w, std::string_view text);
// ESW.D fields of the values with `sep` between them: the text of append_ES for each, built
// for W and D known here (instantiated for ES12.4, the columns of the field files).
template <int W, int D>
void append_ES_row(std::string& out, char sep, std::initializer_list<double> values);

// One record, item by item. T moves the cursor (and may move back and overwrite); X moves
// it right, writing blanks past the end of the record.
class Line {
 public:
  Line() { text_.reserve(kReserve); }  // room for a listing line without growing
  Line& clear() {                      // a new record in the same buffer
    text_.clear();
    pos_ = 0;
    return *this;
  }
  Line& A(std::string_view text);         // literal text as it stands
  Line& A(int w, std::string_view text);  // Aw
  Line& X(int n);
  Line& T(int c);   // continue at column c (1-based)
  Line& TL(int n);  // n columns back (not before column 1)
  Line& TR(int n);  // same as X(n)
  Line& I(int w, long v);
  Line& I(int w, int m, long v);
  // Iw (Iw.m) when the value fits, otherwise as many columns as its digits need: for layer and
  // mode numbers and counts that outgrew the fields of the fixed layouts.
  Line& Ifit(int w, long v) { return Ifit(w, -1, v); }
  Line& Ifit(int w, int m, long v);
  Line& F(int w, int d, double v);
  Line& E(int w, int d, double v);
  Line& ES(int w, int d, double v);
  Line& G(int w, int d, double v);
  Line& F(int w, int d, std::complex<double> v);  // complex: two items, real part first
  Line& E(int w, int d, std::complex<double> v);
  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  operator std::string_view() const { return text_; }  // so a Line goes straight to unit.line()

 private:
  static constexpr std::size_t kReserve = 136;
  std::string text_;
  std::size_t pos_ = 0;  // cursor; may be below text_.size() after T
  void put(std::string_view s);
  template <class Edit>
  Line& emit(Edit edit);  // runs an editor that appends its field at the cursor
};

// A value for fmt(): integer, real, complex (fills two numeric items) or text.
using Item = std::variant<long, double, std::complex<double>, std::string>;

// Interprets a Fortran FORMAT string with the given items and returns the records
// (each without a line end). Supports quoted text, nX, Tc, "/", In, In.m, Fw.d, Ew.d,
// ESw.d, Gw.d, Aw, A, n(...) repeat groups and repeat counts like 3F10.5, and also TLn,
// TRn, nHtext and ":" (stop here when no items are left). When the items run out the
// record ends before the next numeric or A descriptor; when items are left at the end of
// the format, a new record starts at the last outermost group (or the beginning), as in
// Fortran. A malformed or unsupported format throws std::invalid_argument.
std::vector<std::string> fmt(std::string_view format, const std::vector<Item>& items = {});

// A list-directed record of items: one leading blank, adjacent texts written together,
// numbers separated from their neighbours by one blank. An empty list gives "".
std::string list_line(const std::vector<Item>& items);

}  // namespace output
