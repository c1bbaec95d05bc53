// Placeholder until the edit descriptors land.
#include "output/format.h"
namespace output {
// Each editor here returns an empty string whatever its width, decimals or value, so a caller gets
// no field text and never finds asterisks in it.
std::string edit_I(int, long, int) { return {}; }
std::string edit_F(int, int, double) { return {}; }
std::string edit_E(int, int, double) { return {}; }
std::string edit_ES(int, int, double) { return {}; }
std::string edit_G(int, int, double) { return {}; }
std::string edit_A(int, std::string_view) { return {}; }
// Each Line method leaves text_ and pos_ untouched and returns *this, so chained calls still build
// and str() stays empty.
Line& Line::A(std::string_view) { return *this; }
Line& Line::A(int, std::string_view) { return *this; }
Line& Line::X(int) { return *this; }
Line& Line::T(int) { return *this; }
Line& Line::I(int, long) { return *this; }
Line& Line::I(int, int, long) { return *this; }
Line& Line::F(int, int, double) { return *this; }
Line& Line::E(int, int, double) { return *this; }
Line& Line::ES(int, int, double) { return *this; }
Line& Line::G(int, int, double) { return *this; }
Line& Line::F(int, int, std::complex<double>) { return *this; }
Line& Line::E(int, int, std::complex<double>) { return *this; }
void Line::put(std::string_view) {}
// For any format and items, fmt returns no records and throws nothing, and list_line returns an
// empty string.
std::vector<std::string> fmt(std::string_view, const std::vector<Item>&) { return {}; }
std::string list_line(const std::vector<Item>&) { return {}; }
}  // namespace output
