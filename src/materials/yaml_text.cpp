/*
 * Reads the database's YAML files with a size cap, parses them, and turns every failure into an
 * Error that names the file and, where known, a 1-based line. All errors go through fail, which is
 * the single place that throws. read_file, load and text feed it a 0-based line or -1, and line_of
 * picks a node's line or a fallback. words and number split field text and accept only plain
 * decimal numbers.
 */
#include "materials/yaml_text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace materials::yaml {

std::string read_file(const std::filesystem::path& file, std::size_t limit, Error::Kind kind) {
  std::error_code ec;
  // The error_code overloads do not throw, so a missing file and a directory get their own
  // messages.
  const bool regular = std::filesystem::is_regular_file(file, ec);
  if (!regular) {
    fail(kind, file.string(), -1,
         std::filesystem::exists(file, ec) ? "not a regular file" : "no such file");
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) fail(kind, file.string(), -1, "cannot be read: " + ec.message());
  if (size > limit) {
    fail(kind, file.string(), -1,
         "larger than " + std::to_string(limit >> 20) + " MiB: not a file of the database");
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.is_open() || in.bad()) fail(kind, file.string(), -1, "cannot be read");
  std::string s = ss.str();
  // The file can change between the size check and the read, so the text read is checked against
  // the limit again.
  if (s.size() > limit) fail(kind, file.string(), -1, "grew while it was read");
  return s;
}

YAML::Node load(std::string_view text, const std::string& file, Error::Kind kind) {
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    // The yaml-cpp mark is 0-based; fail adds 1 when it prints it.
    fail(kind, file, e.mark.is_null() ? -1 : e.mark.line, "not valid YAML (" + e.msg + ")");
  }
}

void fail(Error::Kind kind, const std::string& file, long line, const std::string& what) {
  std::string m = file;
  if (line >= 0) m += ", line " + std::to_string(line + 1);
  throw Error(kind, m + ": " + what);
}

long line_of(const YAML::Node& node, long fallback) {
  if (!node.IsDefined()) return fallback;
  const YAML::Mark m = node.Mark();
  return m.is_null() ? fallback : m.line;
}

std::string text(const YAML::Node& map, const char* key, const std::string& file,
                 Error::Kind kind) {
  const YAML::Node v = map[key];
  // An entry with no value, such as "key:", is treated the same as a missing one.
  if (!v.IsDefined() || v.IsNull()) return {};
  if (!v.IsScalar())
    fail(kind, file, line_of(v, line_of(map, -1)), std::string(key) + " is not text");
  return v.Scalar();
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const std::size_t b = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

bool number(std::string_view word, double& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  // std::from_chars does not take a leading '+', so one is stripped first; a second one, as in
  // "++1", is rejected.
  if (word.empty() || word.front() == '+') return false;
  // Only decimal notation: from_chars would also take "inf" and "nan".
  for (char c : word) {
    const bool ok =
        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!ok) return false;
  }
  double v = 0;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  // The end check rejects text that is only partly parsed, such as "1.5e". An out-of-range value
  // such as "1e999" fails through ec.
  if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace materials::yaml
