// The user's files: name rules, rewriting a file without losing what the user set up, and
// telling whether two names are one file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace state {

// The editor's scratch file: card lines collected but not yet saved into a deck.
constexpr const char* kEditScratchFile = "TEMP_MODII";

// Why a typed or configured file name cannot be used, or "" when it can. Control characters
// (codes below 32, NUL included, and 127) are never accepted; blanks only where allowed.
std::string name_problem(std::string_view name, bool blanks_allowed);

// True when the last part of the name (or the whole path) is longer than the file system
// allows, so that the file can be neither created nor opened.
bool name_too_long(const std::string& name);

// True when both names lead to one existing file (links followed), whatever their spelling.
bool same_file(const std::string& a, const std::string& b);

// The absolute name of `name` with its directory resolved (links, "." and ".." followed) and its
// last part as it stands (it need not exist), or "" when the directory cannot be resolved.
// Two spellings of one place give one resolved name.
std::string resolved_name(const std::string& name);

// Writes the whole new content of a file through `write`, which returns false when it could
// not produce it. The file is never left cut short or mixed:
//  - a symbolic link is followed, so its target receives the new content;
//  - a file the user may not write is refused (permission denied), whatever the directory;
//  - a plain file with one link gets a uniquely named temporary file beside it, with the old
//    file's permission bits and owner, renamed into place;
//  - a file with several hard links, or whose owner the temporary file cannot take on, is
//    rewritten in place once a complete copy of the new content exists; a failure part way
//    puts the old content back.
// Returns the reason of a failure; the file is then unchanged.
std::error_code rewrite_file(const std::string& name, const std::function<bool(std::FILE*)>& write);

// rewrite_file with the whole content given.
std::error_code rewrite_text(const std::string& name, std::string_view content);

// rewrite_text; false on failure.
bool replace_file(const std::string& name, std::string_view content);

// Creates a new empty file named `stem`, a dot, eight letters and digits and `suffix` (mode
// 0666 less the umask) and returns it open for reading and writing, or -1 with errno set.
// `made` gets the name.
int create_unique(const std::string& stem, std::string& made, std::string_view suffix = ".tmp~");

}  // namespace state
