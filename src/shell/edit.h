// The line-collecting deck editor.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "state/state.h"

namespace shell {

constexpr const char* kScratchFile = state::kEditScratchFile;
constexpr const char* kLayerFile = "T98LAYER.TMP";

// Collects card lines typed by the user and appends them to a deck, to a new deck, or
// leaves them in "TEMP_MODII" for the next deck read (EDFL.MYEDITFILE = 1).
// FLAG is set to 1 when a deck file was written or extended.
void EDIT(state::State& s, int& FLAG);

// Appends lines to a text file without ever leaving it cut short: the new content is built
// whole and replaces the old file. A file that does not end its last line gets a line end
// first. Returns the reason when the file could not be read or written (it is then unchanged).
std::error_code append_lines(const std::string& name, const std::vector<std::string>& lines);

// False, after a screen message, when writing `name` would replace an input of the run: the
// active deck, the editor's scratch file or the file `also`.
bool refuse_input_clash(state::State& s, const std::string& name, const std::string& also = {});

// Writes the short layer summary of the current stack to "T98LAYER.TMP" through unit 9
// (under a unique name, renamed into place when complete); `text`, when given, receives what
// this run wrote. Returns false, after a screen message, when the file cannot be written or
// is an input.
bool write_layer_file(state::State& s, std::string* text = nullptr);

}  // namespace shell
