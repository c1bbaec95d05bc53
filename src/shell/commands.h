// The shell's own pieces: the banner, the typed-line splitter and the name rules of the
// commands, exposed for the tests.
#pragma once

#include <string>

#include "state/state.h"

namespace shell {

constexpr std::size_t kLineWidth = 70;  // a typed command line
constexpr std::size_t kCmd1Width = 10;  // the command word
constexpr std::size_t kWordWidth = 30;  // the argument words

// One typed line split into its first three words.
struct Words {
  std::string CMD1;  // upper case, at most 10 characters (a longer word is cut)
  std::string CMD2;  // case kept
  std::string CMD3;
  std::string problem;  // non-empty when the line cannot be used (too long, a word too wide)
};

// Splits a typed line; only blanks separate words, a leading blank gives an empty CMD1.
Words split_command(const std::string& line);

// The start-up banner; FLAG 0 adds the short command summary.
void PONY(state::State& s, int FLAG);

// Output base name of a deck name: the name without a final ".t98" or ".T98".
std::string deck_base(const std::string& deck);

// Overlap report name: the reference name with a final ".nf" replaced by ".ovp", or the
// whole name followed by ".ovp".
std::string overlap_name(const std::string& reference);

}  // namespace shell
