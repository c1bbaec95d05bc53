// A small XML reader for the tests: checks that a document is well formed (one root, tags
// nested and closed, attributes quoted, entities known) and lists its elements.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace xmltest {

// One parsed element: its tag name, its attributes with entity-decoded values, and the character
// data that sits directly in it; text inside a nested element goes to that element instead.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // character data directly inside, entities decoded
};

// Parses `doc`; on success returns true and the elements in document order, else false and
// the reason in `error`.
inline bool parse(const std::string& doc, std::vector<Element>& out, std::string& error) {
  std::size_t i = 0;
  // Elements whose start tag has been read but not their end tag, innermost last; text and end
  // tags always apply to out[open.back()].
  std::vector<std::size_t> open;  // indexes into out
  // Counts start tags met with nothing open; a second one fails at once and none fails at the end.
  int roots = 0;
  // The offset is wherever `i` stopped, e.g. just past the '>' of a mismatched end tag.
  auto fail = [&](const std::string& why) {
    error = why + " at offset " + std::to_string(i);
    return false;
  };
  auto decode = [&](const std::string& raw, std::string& text) {
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '&') {
        text += raw[k];
        continue;
      }
      // An entity runs from '&' to the next ';': "&amp;" looks up "amp", and a '&' with no later
      // ';' fails the whole decode.
      const std::size_t semi = raw.find(';', k);
      if (semi == std::string::npos) return false;
      const std::string e = raw.substr(k + 1, semi - k - 1);
      static const std::map<std::string, char> known = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      if (known.count(e)) {
        text += known.at(e);
      } else if (e.size() > 1 && e[0] == '#') {
        // Numeric references are only checked for '#' plus at least one more character; their
        // number is not read.
        text += '?';  // a character reference
      } else {
        return false;
      }
      // The loop's ++k then steps past the ';'.
      k = semi;
    }
    return true;
  };
  auto is_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' ||
           c == '.';
  };
  while (i < doc.size()) {
    if (doc[i] != '<') {
      // With no further '<', npos makes substr take the rest of the document.
      const std::size_t next = doc.find('<', i);
      const std::string raw = doc.substr(i, next - i);
      std::string text;
      if (!decode(raw, text)) return fail("bad entity");
      // Outside any element only whitespace may appear, so "x<a/>" fails and "\n<a/>\n" passes.
      // Entities are decoded first, so "&bad;" before the root is reported as a bad entity.
      if (open.empty()) {
        if (raw.find_first_not_of(" \t\r\n") != std::string::npos)
          return fail("text outside the root");
      } else {
        out[open.back()].text += text;
      }
      i = next == std::string::npos ? doc.size() : next;
      continue;
    }
    // Moves `i` just past the next `end` marker and drops what lies between, so comments, CDATA,
    // instructions and declarations add nothing to any element's text.
    auto skip_to = [&](const char* end) {
      const std::size_t e = doc.find(end, i);
      if (e == std::string::npos) return false;
      i = e + std::string(end).size();
      return true;
    };
    if (doc.compare(i, 4, "<!--") == 0) {
      if (!skip_to("-->")) return fail("unclosed comment");
    } else if (doc.compare(i, 9, "<![CDATA[") == 0) {
      if (!skip_to("]]>")) return fail("unclosed CDATA");
    } else if (doc.compare(i, 2, "<?") == 0) {
      if (!skip_to("?>")) return fail("unclosed instruction");
    } else if (doc.compare(i, 2, "<!") == 0) {
      if (!skip_to(">")) return fail("unclosed declaration");
    } else if (doc.compare(i, 2, "</") == 0) {
      i += 2;
      const std::size_t b = i;
      while (i < doc.size() && is_name(doc[i])) ++i;
      const std::string name = doc.substr(b, i - b);
      while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i]))) ++i;
      if (i >= doc.size() || doc[i] != '>') return fail("bad end tag");
      ++i;
      // An end tag must name the innermost open element, so "<a><b></a>" fails here, as does an
      // end tag with nothing open.
      if (open.empty() || out[open.back()].name != name)
        return fail("end tag " + name + " does not match");
      open.pop_back();
    } else {
      ++i;
      Element e;
      const std::size_t b = i;
      while (i < doc.size() && is_name(doc[i])) ++i;
      e.name = doc.substr(b, i - b);
      if (e.name.empty()) return fail("empty tag name");
      // Set for "<x/>": the element is recorded but never pushed on `open`, so it needs no end
      // tag.
      bool closed = false;
      for (;;) {
        while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i]))) ++i;
        if (i >= doc.size()) return fail("unclosed tag");
        if (doc[i] == '>') {
          ++i;
          break;
        }
        if (doc.compare(i, 2, "/>") == 0) {
          i += 2;
          closed = true;
          break;
        }
        const std::size_t a = i;
        while (i < doc.size() && is_name(doc[i])) ++i;
        const std::string attr = doc.substr(a, i - a);
        // The name must be followed directly by '=', so "a = 'x'" fails here.
        if (attr.empty() || i >= doc.size() || doc[i] != '=') return fail("bad attribute");
        ++i;
        if (i >= doc.size() || (doc[i] != '"' && doc[i] != '\'')) return fail("unquoted attribute");
        const char q = doc[i++];
        // The value runs to the next copy of its own quote, so 'say "hi"' keeps the double quotes.
        const std::size_t end = doc.find(q, i);
        if (end == std::string::npos) return fail("unclosed attribute");
        std::string value;
        if (!decode(doc.substr(i, end - i), value)) return fail("bad entity in attribute");
        // A repeated name fails rather than overwriting the earlier value.
        if (e.attributes.count(attr)) return fail("repeated attribute " + attr);
        e.attributes[attr] = value;
        i = end + 1;
      }
      if (open.empty()) ++roots;
      // Counting before the push makes "<a/><b/>" fail on the second tag.
      if (roots > 1) return fail("second root element");
      out.push_back(e);
      if (!closed) open.push_back(out.size() - 1);
    }
  }
  if (!open.empty()) return fail("unclosed element " + out[open.back()].name);
  if (roots != 1) return fail("no root element");
  return true;
}

}  // namespace xmltest
