// The line-collecting deck editor.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

namespace shell {

constexpr const char* kScratchFile = "TEMP_MODII";
constexpr const char* kLayerFile = "T98LAYER.TMP";

// Collects card lines typed by the user and appends them to a deck, to a new deck, or
// leaves them in "TEMP_MODII" for the next deck read (EDFL.MYEDITFILE = 1).
// FLAG is set to 1 when a deck file was written or extended.
void EDIT(state::State& s, int& FLAG);

// Appends lines to a text file without ever leaving it cut short: the new content is built
// whole and replaces the old file. A file that does not end its last line gets a line end
// first. Returns false when the file could not be read or written (it is then unchanged).
bool append_lines(const std::string& name, const std::vector<std::string>& lines);

// Writes the short layer summary of the current stack to "T98LAYER.TMP" through unit 9.
// Returns false, after a screen message, when the file cannot be written.
bool write_layer_file(state::State& s);

}  // namespace shell
