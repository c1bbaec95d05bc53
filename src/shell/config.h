// The configuration file "tarnix98.cfg": the shell's settings carried from one run to the next.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

namespace shell {

constexpr const char* kConfigFile = "tarnix98.cfg";
constexpr std::size_t kNameWidth = 72;  // file names and the words of the file
constexpr int kMaxCompare = 20;         // comparison files of one overlap run

// Takes the token of one configuration line: leading blanks skipped, then every character
// up to the first one that sorts at or below "!". `too_long` is set when the token is wider
// than a name field (72 characters).
std::string config_token(const std::string& line, bool& too_long);

// Reads the file at start (creating it with the welcome text when it is missing).
// Sets TFILE, IFILE, CRICKET and AUTOCMD; AC is set when line 7 asks for automatic mode.
// A file that ends before line 8, or holds a name wider than 72 characters, is reported and
// ends the program (the file is left as it is).
void CONFIG(state::State& s, bool& AC, std::string& AUTOCMD);

// Replaces the file with lines 1 to 8. Returns false (after a screen message) when it
// cannot be written; the old file is then left whole.
bool UPDATECFG(state::State& s, const std::string& AUTOCALC, const std::string& AUTOCMD);

// The automatic overlap list: the reference file (line 9) and the comparison files
// (lines 10 onward, up to a "." line, the end of the file, or 20 names).
// Returns false, after a screen message, when there is no usable reference name.
bool read_overlap_list(state::State& s, std::string& reference, std::vector<std::string>& files);

// One list-directed character value from a line: a quoted string or a word ending at a
// blank or a comma. `found` is false when the line holds only blanks and commas.
std::string list_value(const std::string& line, bool& found);

}  // namespace shell
