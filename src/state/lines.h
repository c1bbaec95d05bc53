// Reading text files line by line in bounded memory.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace state {

// The line source under LineFile: hands out one line at a time, ended by "\n".
//  - A line ends at LF, CR LF or a lone CR; a UTF-8 byte-order mark that opens the file is skipped.
//  - Only the first `width` characters of a line are kept; the rest is read past without being
//    held, so a line of any length takes no more memory than `width`.
//  - A read error ends the lines and is kept (error()), so it is never taken for the end of
//    the file.
class LineBuf : public std::streambuf {
 public:
  explicit LineBuf(std::size_t width);
  ~LineBuf() override;
  LineBuf(const LineBuf&) = delete;
  LineBuf& operator=(const LineBuf&) = delete;

  bool open(const std::string& name);
  // Reads from text held in memory instead of a file.
  void open_text(std::string text);
  bool is_open() const { return fd_ >= 0 || from_text_; }
  // The read error met, if any.
  const std::error_code& error() const { return error_; }
  // True when the line last handed out went on past `width` with more than blanks.
  bool line_cut() const { return cut_; }
  // The start of what the line last handed out held past `width` (at most kTailKept
  // characters), as read.
  const std::string& cut_text() const { return tail_; }
  static constexpr std::size_t kTailKept = 256;

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override;

 private:
  // Next raw byte, -1 at the end of the file, -2 after a read error.
  int next_byte();
  bool fill();
  void restart();

  std::size_t width_;
  int fd_ = -1;
  bool from_text_ = false;
  std::string text_;
  std::vector<char> raw_;
  std::size_t pos_ = 0, end_ = 0;
  std::string line_;
  std::string tail_;  // what the current line holds past width_, up to kTailKept characters
  bool at_start_ = true;
  bool after_cr_ = false;
  bool cut_ = false;
  bool done_ = false;
  int held_[3] = {0, 0, 0};  // bytes read while looking for a byte-order mark
  int held_count_ = 0, held_next_ = 0;
  std::error_code error_;
};

// An input stream over a text file read through LineBuf. std::getline on it yields lines of at
// most `width` characters. After the last line check failed(): a read error, or the stream's
// own failure (for example memory running out), is not the end of the file.
class LineFile : public std::istream {
 public:
  explicit LineFile(std::size_t width) : std::istream(nullptr), buf_(width) { rdbuf(&buf_); }
  LineFile(const std::string& name, std::size_t width) : LineFile(width) { open(name); }

  bool open(const std::string& name);
  void open_text(std::string text) {
    buf_.open_text(std::move(text));
    clear();
  }
  bool is_open() const { return buf_.is_open(); }
  bool line_cut() const { return buf_.line_cut(); }
  const std::string& cut_text() const { return buf_.cut_text(); }
  bool failed() const { return bad() || static_cast<bool>(buf_.error()); }
  // The reason of the failure, for a message.
  std::string failure() const;

 private:
  LineBuf buf_;
};

// A text file read whole once, so that every later pass over it reads that same text, whatever
// happens to the file meanwhile (an edit, a removal).
struct TextSnapshot {
  std::string name;                         // the file it was read from
  std::shared_ptr<const std::string> text;  // null: none taken
  // Opens `in` on the snapshot when it was taken of `file`, else on the file itself.
  bool open(const std::string& file, LineFile& in) const;
};

// The whole of a file of at most `limit` bytes; null when it cannot be opened or read, or is
// larger.
std::shared_ptr<const std::string> read_whole(const std::string& name, std::size_t limit);

// Columns kept per line where a whole file is read into lines.
constexpr std::size_t kTextWidth = 4096;

// Reads a text file into lines of at most `width` characters (without line ends); false when
// it cannot be opened or read.
bool read_lines(const std::string& name, std::vector<std::string>& lines,
                std::size_t width = kTextWidth);

}  // namespace state
