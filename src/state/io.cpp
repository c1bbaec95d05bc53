#include "state/io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>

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

bool Unit::close() {
  if (f_ == nullptr) return !failed_;
  if (std::ferror(f_)) failed_ = true;
  if (std::fclose(f_) != 0) failed_ = true;
  f_ = nullptr;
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
  std::string line;
  if (!con_->read_line(line)) throw ProgramEnd{0};
  return line;
}

Unit& Io::unit(int n) {
  if (n < 1 || n > 10) bounds_fail("unit number", n, 10);
  return units_[static_cast<std::size_t>(n - 1)];
}

bool Io::close_result_units() {
  bool ok = true;
  for (int n : {3, 4, 5, 6, 10}) ok = unit(n).close() && ok;
  return ok;
}

void HITKEY(Io& io) {
  io.raw(" Press Enter to exit program...");
  std::string line;
  io.con().read_line(line);
  throw ProgramEnd{0};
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
