// Well-formedness of XML documents, and the completeness of an SVG figure.
#include "plot/xml.h"

#include <cctype>

#include "plot/quote.h"

namespace plot {

namespace {

// Any byte from 0x80 up counts as a name character, so names in multi-byte UTF-8 pass without
// being decoded; the cast keeps std::isalnum away from negative values.
bool name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == ':' || c == '-' || c == '.' || u >= 0x80;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes the entities of character data or an attribute value; false on an unknown or
// unterminated one, or on a '<' (which must be escaped in both). A character reference is
// checked and shown as '?'.
bool decode(std::string_view raw, std::string& text) {
  // Each '&' must reach a ';' further on, and k then jumps to it. For example "a&amp;b" gives
  // "a&b", while "a&b" or "&nbsp;" returns false.
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '<') return false;
    if (raw[k] != '&') {
      text += raw[k];
      continue;
    }
    const std::size_t semi = raw.find(';', k);
    if (semi == std::string_view::npos) return false;
    const std::string_view e = raw.substr(k + 1, semi - k - 1);
    if (e == "amp") {
      text += '&';
    } else if (e == "lt") {
      text += '<';
    } else if (e == "gt") {
      text += '>';
    } else if (e == "quot") {
      text += '"';
    } else if (e == "apos") {
      text += '\'';
    } else if (e.size() > 1 && e[0] == '#') {
      // "&#;" never gets here because e must be longer than "#". "&#x;" has no digits and fails.
      // The number itself is not range-checked: "&#x41;" only adds '?'.
      const bool hex = e[1] == 'x';
      const std::string_view digits = e.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(c))) return false;
      text += '?';
    } else {
      return false;
    }
    k = semi;
  }
  return true;
}

// Reads in one pass with the cursor i_. run() hands each '<' to markup() and each other byte to
// characters(). open_ and open_index_ are a stack of the open elements, which lets text go to the
// innermost one in out_. When out_ is null only the structure is checked, and the pushed indices
// are 0 and unused.
class Reader {
 public:
  Reader(std::string_view doc, std::vector<XmlElement>* out) : doc_(doc), out_(out) {}

  bool run(std::string& error) {
    // The whole document is checked first, so the later steps need not look at encoding. A failure
    // here reports offset 0.
    if (!characters_valid()) return fail("not UTF-8 text, or a control character", error);
    while (i_ < doc_.size()) {
      const bool ok = doc_[i_] == '<' ? markup() : characters();
      if (!ok) return fail(why_, error);
    }
    if (!open_.empty()) return fail("unclosed element " + open_.back(), error);
    // A second root is already refused in start_tag(), so at this point roots_ can only be 0.
    if (roots_ != 1) return fail("no root element", error);
    return true;
  }

  const std::string& root() const { return root_; }

 private:
  bool fail(const std::string& why, std::string& error) const {
    error = why + " at offset " + std::to_string(i_);
    return false;
  }
  bool stop(std::string why) {
    why_ = std::move(why);
    return false;
  }

  // Text characters only: valid UTF-8 (shown() changes nothing) and no control character
  // but TAB, CR and LF.
  bool characters_valid() const {
    // The text is cut only at TAB, CR and LF, which shown() would turn into '?'. These bytes can
    // never sit inside a multi-byte sequence, so no sequence is split. Any other control byte or
    // invalid byte changes the piece.
    std::string_view rest = doc_;
    while (!rest.empty()) {
      std::size_t cut = rest.find_first_of("\t\r\n");
      if (cut == std::string_view::npos) cut = rest.size();
      const std::string_view piece = rest.substr(0, cut);
      if (shown(piece) != piece) return false;
      // When no cut character is left, cut equals the size, and min() stops the +1 from running
      // past the end.
      rest.remove_prefix(std::min(rest.size(), cut + 1));
    }
    return true;
  }

  bool characters() {
    std::size_t next = doc_.find('<', i_);
    if (next == std::string_view::npos) next = doc_.size();
    const std::string_view raw = doc_.substr(i_, next - i_);
    std::string text;
    if (!decode(raw, text)) return stop("bad character data");
    // Outside the root only white space may stand, but its entities have already been decoded and
    // checked.
    if (open_.empty()) {
      for (char c : raw)
        if (!space(c)) return stop("text outside the root");
    } else if (out_ != nullptr) {
      (*out_)[open_index_.back()].text += text;
    }
    i_ = next;
    return true;
  }

  bool skip_past(std::string_view end, const char* what) {
    const std::size_t e = doc_.find(end, i_);
    if (e == std::string_view::npos) return stop(std::string("unclosed ") + what);
    i_ = e + end.size();
    return true;
  }

  std::string_view name() {
    const std::size_t b = i_;
    while (i_ < doc_.size() && name_char(doc_[i_])) ++i_;
    return doc_.substr(b, i_ - b);
  }

  void skip_space() {
    while (i_ < doc_.size() && space(doc_[i_])) ++i_;
  }

  // The longer prefixes are tested first: "<!--" and "<![CDATA[" come before the general "<!".
  // Comments, processing instructions and declarations are skipped wherever they stand. The
  // contents of a CDATA section are skipped too and never added to an element's text.
  bool markup() {
    const std::string_view at = doc_.substr(i_);
    if (at.substr(0, 4) == "<!--") return skip_past("-->", "comment");
    if (at.substr(0, 9) == "<![CDATA[") {
      if (open_.empty()) return stop("character data outside the root");
      return skip_past("]]>", "CDATA section");
    }
    if (at.substr(0, 2) == "<?") return skip_past("?>", "processing instruction");
    if (at.substr(0, 2) == "<!") return skip_past(">", "declaration");
    if (at.substr(0, 2) == "</") return end_tag();
    return start_tag();
  }

  // White space may come between the name and '>'. An empty or different name fails the match with
  // the innermost open element.
  bool end_tag() {
    i_ += 2;
    const std::string_view n = name();
    skip_space();
    if (i_ >= doc_.size() || doc_[i_] != '>') return stop("bad end tag");
    ++i_;
    if (open_.empty() || open_.back() != n)
      return stop("end tag " + std::string(n) + " does not match");
    open_.pop_back();
    open_index_.pop_back();
    return true;
  }

  bool start_tag() {
    ++i_;
    XmlElement e;
    e.name = name();
    if (e.name.empty()) return stop("empty tag name");
    bool closed = false;
    for (;;) {
      // The cursor must have moved over white space before each attribute, so "<a x='1'y='2'>" is
      // refused at 'y'.
      const std::size_t before = i_;
      skip_space();
      if (i_ >= doc_.size()) return stop("unclosed tag");
      if (doc_[i_] == '>') {
        ++i_;
        break;
      }
      if (doc_.substr(i_, 2) == "/>") {
        i_ += 2;
        closed = true;
        break;
      }
      if (i_ == before) return stop("no space before an attribute");
      const std::string attr(name());
      if (attr.empty() || i_ >= doc_.size() || doc_[i_] != '=') return stop("bad attribute");
      ++i_;
      if (i_ >= doc_.size() || (doc_[i_] != '"' && doc_[i_] != '\''))
        return stop("unquoted attribute");
      const char q = doc_[i_++];
      // The value ends at the next quote of the same kind, so the other kind may appear inside it.
      const std::size_t end = doc_.find(q, i_);
      if (end == std::string_view::npos) return stop("unclosed attribute");
      std::string value;
      if (!decode(doc_.substr(i_, end - i_), value)) return stop("bad attribute value");
      if (!e.attributes.emplace(attr, std::move(value)).second)
        return stop("repeated attribute " + attr);
      i_ = end + 1;
    }
    if (open_.empty()) {
      if (++roots_ > 1) return stop("second root element");
      root_ = e.name;
    }
    // A self-closed element is listed but never opened, so it gets no end tag and takes no text.
    if (!closed) {
      open_.push_back(e.name);
      // The index is the size before the push below, which is this element's own place in out_.
      open_index_.push_back(out_ != nullptr ? out_->size() : 0);
    }
    if (out_ != nullptr) out_->push_back(std::move(e));
    return true;
  }

  std::string_view doc_;
  std::vector<XmlElement>* out_;
  std::size_t i_ = 0;
  std::vector<std::string> open_;        // names of the open elements
  std::vector<std::size_t> open_index_;  // and their places in out_
  int roots_ = 0;
  std::string root_;
  std::string why_;
};

}  // namespace

// Elements are appended as they are read, so after a failure the ones read before the error stay
// in elements.
bool parse_xml(std::string_view doc, std::vector<XmlElement>* elements, std::string& error) {
  return Reader(doc, elements).run(error);
}

bool complete_svg(std::string_view doc, std::string& why) {
  // With no list, only the check and the root name are kept.
  Reader r(doc, nullptr);
  if (!r.run(why)) return false;
  if (r.root() != "svg") {
    why = "the root element is not svg";
    return false;
  }
  std::size_t end = doc.size();
  while (end > 0 && space(doc[end - 1])) --end;
  // A well-formed document may still end with a comment or a processing instruction after the
  // root, and a self-closed "<svg/>" passes run(). Both are refused here. The size test keeps end
  // - 6 from wrapping.
  if (doc.substr(0, end).size() < 6 || doc.substr(end - 6, 6) != "</svg>") {
    why = "it does not end with </svg>";
    return false;
  }
  return true;
}

}  // namespace plot
