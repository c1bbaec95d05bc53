// Console and file channels: the seams through which every part talks to the outside.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace state {

// Ends the program: thrown by the exit prompt and by end of console input, caught in main.
struct ProgramEnd {
  int status = 0;
};

// A text console: the interactive terminal, or a script in tests.
class Console {
 public:
  virtual ~Console() = default;
  // Writes text as it stands (no line end added).
  virtual void write(std::string_view text) = 0;
  // Reads one typed line without its line end; false at end of input.
  virtual bool read_line(std::string& line) = 0;
};

// Standard input and output.
class StdConsole : public Console {
 public:
  void write(std::string_view text) override;
  bool read_line(std::string& line) override;
};

// Scripted console for tests: answers reads from a list, keeps everything written.
class ScriptConsole : public Console {
 public:
  explicit ScriptConsole(std::vector<std::string> input = {}) : input_(std::move(input)) {}
  void write(std::string_view text) override { out_.append(text); }
  bool read_line(std::string& line) override;
  void add_input(std::string line) { input_.push_back(std::move(line)); }
  const std::string& output() const { return out_; }
  void clear_output() { out_.clear(); }
  std::size_t unread() const { return input_.size() - next_; }

 private:
  std::vector<std::string> input_;
  std::size_t next_ = 0;
  std::string out_;
};

// One sequential output file (a Fortran unit): buffered, remembers write failures.
class Unit {
 public:
  Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  ~Unit();

  // Creates or replaces the file; false when it cannot be opened.
  bool open_replace(const std::string& name);
  // Flushes and closes; false when any write or the close failed.
  bool close();
  bool is_open() const { return f_ != nullptr; }
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }

  // Writes text without ending the line.
  void put(std::string_view text);
  // Writes text and ends the line.
  void line(std::string_view text);

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  bool failed_ = false;
};

// The console and the numbered output units of one run.
//   3 layer summary (.ly), 4 listing (.ot), 5 near fields (.nf), 6 far fields (.ff),
//   9 scratch layer summary (T98LAYER.TMP), 10 result table (.db).
class Io {
 public:
  Io();
  explicit Io(Console& con);
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;

  Console& con() { return *con_; }
  void set_console(Console& con) { con_ = &con; }

  // Raw text on the console, no line end.
  void raw(std::string_view text) { con_->write(text); }
  // A list-directed console line: one blank, then the text.
  void say(std::string_view text);
  // An empty list-directed line.
  void blank() { con_->write("\n"); }
  // The bell as a line of its own.
  void bell();
  // Reads a console line; end of input ends the program.
  std::string read_line();

  // Unit n, 1..10.
  Unit& unit(int n);
  // Closes units 3, 4, 5, 6 and 10; false when any of them failed.
  bool close_result_units();

 private:
  std::unique_ptr<StdConsole> own_;
  Console* con_;
  std::unique_ptr<Unit[]> units_;
};

// The exit prompt: asks for Enter, then ends the program.
[[noreturn]] void HITKEY(Io& io);

// Replaces a whole text file so that an interrupted run never leaves it cut short:
// writes a temporary file beside it, then renames it over the old one.
bool replace_file(const std::string& name, std::string_view content);

// Reads a text file into lines (without line ends); false when it cannot be opened.
bool read_lines(const std::string& name, std::vector<std::string>& lines);

bool file_exists(const std::string& name);

// Text helpers for fixed-length fields.
std::string trim_right(std::string_view s);
std::string pad(std::string_view s, std::size_t width);  // blank-padded or cut to width

}  // namespace state
