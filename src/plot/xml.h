// A small XML reader: tells whether a document is well-formed, and lists its elements. PLOT
// uses it to accept gnuplot's SVG output only when it is complete; the tests read figures
// with it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // character data directly inside, entities decoded
};

// True when `doc` is well-formed: valid UTF-8 without control characters other than TAB, CR
// and LF, one root element, tags nested and closed, attributes quoted and not repeated,
// entities known. On success the elements are appended to `elements` (when given) in
// document order; on failure `error` says what and where.
bool parse_xml(std::string_view doc, std::vector<XmlElement>* elements, std::string& error);

// True when `doc` is a complete SVG figure: well-formed, its root an svg element, and
// nothing but white space after the closing "</svg>". Otherwise `why` says what is wrong.
bool complete_svg(std::string_view doc, std::string& why);

}  // namespace plot
