// Reading the database's YAML files: bounded file reads, parse errors with file and line,
// and the numbers of the text fields.
#pragma once

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "materials/page.h"

namespace materials::yaml {

// The whole file; throws Error(kind) when it cannot be read or is larger than `limit` bytes.
std::string read_file(const std::filesystem::path& file, std::size_t limit, Error::Kind kind);

// Parses YAML text; a syntax error throws Error(kind) naming the file and line.
YAML::Node load(std::string_view text, const std::string& file, Error::Kind kind);

// Throws Error(kind) with "file, line n: what" (line: 0-based, negative when unknown).
[[noreturn]] void fail(Error::Kind kind, const std::string& file, long line,
                       const std::string& what);

// The 0-based line of a node, or `fallback` for a node that is not in the text.
long line_of(const YAML::Node& node, long fallback);

// The text of a scalar entry of a map; empty when the entry is missing. An entry that is
// not a scalar throws Error(kind).
std::string text(const YAML::Node& map, const char* key, const std::string& file, Error::Kind kind);

// Splits at blanks, tabs and line ends.
std::vector<std::string_view> words(std::string_view text);

// A finite decimal number (an optional sign, digits, ".", an exponent); false otherwise.
bool number(std::string_view word, double& value);

}  // namespace materials::yaml
