#include "state/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>

#include "state/fixed.h"

namespace state {

void StdConsole::write(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

bool StdConsole::read_line(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool ScriptConsole::read_line(std::string& line) {
  if (next_ >= input_.size()) return false;
  line = input_[next_++];
  // A scripted answer is echoed as a terminal would show it.
  out_.append(line);
  out_.push_back('\n');
  return true;
}

namespace {

// The file a name writes to: symbolic links are followed, a relative link target is taken
// from the link's own directory. A name that is not a link is its own target.
std::string link_target(const std::string& name) {
  std::string p = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return p;
    std::string t(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (t[0] != '/' && slash != std::string::npos) t = p.substr(0, slash + 1) + t;
    p = t;
  }
  return p;
}

// Creates a new, empty file with a unique name in the directory of `target` and opens it
// for writing; nullptr (with errno set) when that fails. The name is the target's name with
// a random tag and ".tmp"; when that would be too long for the file system, a short
// "tx98.<tag>.tmp" in the same directory. A final name the file system cannot hold is
// refused here, before anything is written.
std::FILE* create_beside(const std::string& target, std::string& tmp) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && base.size() > static_cast<std::size_t>(name_max)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  const std::string head = slash == std::string::npos ? "" : dir;
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    const std::string own = base + "." + tag + ".tmp";
    const bool fits = name_max <= 0 || own.size() <= static_cast<std::size_t>(name_max);
    tmp = head + (fits ? own : std::string("tx98.") + tag + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
      ::close(fd);
      ::unlink(tmp.c_str());
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace

Unit::~Unit() { close(); }

bool Unit::open_replace(const std::string& name) {
  close();
  failed_ = false;
  name_ = name;
  f_ = std::fopen(name.c_str(), "w");
  if (f_ == nullptr) return false;
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
  return true;
}

bool Unit::open_staged(const std::string& name) {
  const std::string target = link_target(name);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return open_replace(name);
  close();
  failed_ = false;
  name_ = name;
  // A file this user may not write is not replaced behind its back.
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;
  std::string tmp;
  f_ = create_beside(target, tmp);
  if (f_ == nullptr) return false;
  if (exists) ::fchmod(::fileno(f_), st.st_mode & 07777);
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
  tmp_ = tmp;
  target_ = target;
  return true;
}

bool Unit::commit() {
  if (tmp_.empty()) return true;
  if (std::rename(tmp_.c_str(), target_.c_str()) != 0) return false;
  tmp_.clear();
  return true;
}

bool Unit::close() {
  if (f_ != nullptr) {
    if (std::ferror(f_)) failed_ = true;
    if (std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
  }
  if (!tmp_.empty()) {
    std::remove(tmp_.c_str());
    tmp_.clear();
  }
  return !failed_;
}

void Unit::put(std::string_view text) {
  if (f_ == nullptr || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
}

void Unit::line(std::string_view text) {
  put(text);
  if (f_ != nullptr && std::fputc('\n', f_) == EOF) failed_ = true;
}

Io::Io() : own_(std::make_unique<StdConsole>()), con_(own_.get()), units_(new Unit[10]) {}

Io::Io(Console& con) : con_(&con), units_(new Unit[10]) {}

void Io::say(std::string_view text) {
  std::string l;
  l.reserve(text.size() + 2);
  l.push_back(' ');
  l.append(text);
  l.push_back('\n');
  con_->write(l);
}

void Io::bell() { con_->write(" \a\n"); }

std::string Io::read_line() {
  if (run_.unattended()) {
    blank();
    say(" Tarnix98 Error Report: AN ANSWER IS NEEDED IN AN UNATTENDED RUN:");
    say(" > Nobody is at the console to answer the question above.");
    say("   Change the input so that no question arises, or run the command yourself.");
    blank();
    throw ProgramEnd{kStatusFailure};
  }
  std::string line;
  if (!con_->read_line(line)) throw ProgramEnd{0};
  return line;
}

Unit& Io::unit(int n) {
  if (n < 1 || n > 10) bounds_fail("unit number", n, 10);
  return units_[static_cast<std::size_t>(n - 1)];
}

bool Io::stage_empty(const std::string& name) {
  auto u = std::make_unique<Unit>();
  if (!u->open_staged(name)) return false;
  empties_.push_back(std::move(u));
  return true;
}

bool Io::any_staged() const {
  for (int n = 1; n <= 10; ++n)
    if (units_[static_cast<std::size_t>(n - 1)].staged()) return true;
  return !empties_.empty();
}

bool Io::commit_staged(std::vector<std::string>& failed) {
  const std::size_t before = failed.size();
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    if (u.staged() && !u.commit()) failed.push_back(u.name());
  }
  for (auto& u : empties_) {
    // An empty replacement is complete at once: closed first, then put in place.
    if (!u->commit() || !u->close()) failed.push_back(u->name());
  }
  empties_.clear();
  return failed.size() == before;
}

void Io::discard_staged() {
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    if (u.staged()) u.close();
  }
  empties_.clear();  // each removes its temporary as it closes
}

void HITKEY(Io& io) {
  if (!io.run().unattended()) {
    io.raw(" Press Enter to exit program...");
    std::string line;
    io.con().read_line(line);
  }
  throw ProgramEnd{kStatusFailure};
}

bool replace_file(const std::string& name, std::string_view content) {
  const std::string tmp = name + ".tmp~";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), name.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool read_lines(const std::string& name, std::vector<std::string>& lines) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  lines.clear();
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return true;
}

bool file_exists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string pad(std::string_view s, std::size_t width) {
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

}  // namespace state
