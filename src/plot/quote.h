// Text in the gnuplot scripts and data PLOT writes. Every piece of text a script embeds (file
// names, column names, legends, titles) comes from files the program did not just write, so
// it goes through these functions and never into a script as it stands.
#pragma once

#include <string>
#include <string_view>

namespace plot {

// A gnuplot string expression whose value is exactly `text`: single-quoted runs, in which
// gnuplot substitutes nothing (no backquoted commands, no macros), joined by "." to
// double-quoted octal escapes ("\047") for the quote itself and for the control characters,
// which cannot stand inside quotes (a line end would end the command). gnuplot's own escape
// of a quote, a doubled one, is not used: it reads a string that starts with it as empty. A
// NUL byte, which a gnuplot string cannot hold, is written as "\000" and ends the value.
std::string gp_quote(std::string_view text);

// `text` as it may be shown in a figure or a comment: every control character and every byte
// that is not part of a valid UTF-8 sequence becomes '?', so the SVG stays well-formed XML and
// no terminal escape reaches a reader's screen.
std::string shown(std::string_view text);

// A comment line ("# " and the shown text, with its line end; TABs are kept). A backslash at
// its end is followed by a '.', since gnuplot continues a line that ends with one, comments
// included.
std::string comment(std::string_view text);

}  // namespace plot
