// LineBuf and LineFile: bounded line reading.
#include "state/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace state {

namespace {
// Bytes asked of each read; the buffer is allocated on the first file open and kept across later
// opens.
constexpr std::size_t kRawSize = 1 << 16;
}  // namespace

// Room for width kept characters plus the '\n' that underflow appends, so line_ never reallocates.
LineBuf::LineBuf(std::size_t width) : width_(width) { line_.reserve(width + 1); }

LineBuf::~LineBuf() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineBuf::open(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  from_text_ = false;
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) error_ = {errno, std::generic_category()};
  if (raw_.empty()) raw_.resize(kRawSize);
  // restart clears error_ only when a source is open, so a failed open keeps its errno for
  // error().
  restart();
  return fd_ >= 0;
}

void LineBuf::open_text(std::string text) {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1, is_open rests on from_text_ alone and next_byte reads text_.
  fd_ = -1;
  from_text_ = true;
  text_ = std::move(text);
  restart();
}

void LineBuf::restart() {
  pos_ = end_ = 0;
  at_start_ = true;
  after_cr_ = false;
  cut_ = false;
  done_ = false;
  held_count_ = held_next_ = 0;
  if (is_open()) error_.clear();
  // An empty get area makes the next read call underflow.
  setg(nullptr, nullptr, nullptr);
}

bool LineBuf::fill() {
  // Reset first so that a failed or empty read leaves nothing to hand out; EINTR is retried and 0
  // is the end of the file.
  pos_ = end_ = 0;
  if (from_text_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, raw_.data(), raw_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = {errno, std::generic_category()};
    if (n <= 0) return false;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

int LineBuf::next_byte() {
  // Bytes held back by the byte-order-mark check are replayed before any new byte.
  if (held_next_ < held_count_) return held_[held_next_++];
  if (from_text_) {
    if (pos_ >= text_.size()) return -1;
    return static_cast<unsigned char>(text_[pos_++]);
  }
  if (pos_ >= end_ && !fill()) return error_ ? -2 : -1;
  return static_cast<unsigned char>(raw_[pos_++]);
}

LineBuf::int_type LineBuf::underflow() {
  // Characters still left in the current line are handed out before another line is read.
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (done_ || !is_open()) return traits_type::eof();
  if (at_start_) {
    at_start_ = false;
    // A byte-order mark is taken away only when all three bytes are there; otherwise the
    // bytes read start the first line.
    static constexpr int kBom[] = {0xEF, 0xBB, 0xBF};
    int k = 0;
    // Each byte is held, then the loop stops at the first mismatch: for EF BB 41, k reaches 3 but
    // held_[2] is 0x41, so all three bytes are replayed.
    for (int c; k < 3 && (c = next_byte()) >= 0;) {
      held_[k++] = c;
      if (c != kBom[k - 1]) break;
    }
    // A read error during the check ends the stream before any line.
    if (error_) {
      done_ = true;
      return traits_type::eof();
    }
    const bool bom = k == 3 && held_[2] == kBom[2];
    held_count_ = bom ? 0 : k;
    held_next_ = 0;
  }
  line_.clear();
  tail_.clear();
  cut_ = false;
  bool any = false;
  for (;;) {
    const int c = next_byte();
    if (c == -2) {
      done_ = true;
      return traits_type::eof();
    }
    if (c == -1) {
      done_ = true;
      // At the end of input with nothing read there is no line, but a last line without a line end
      // is still handed out.
      if (!any) return traits_type::eof();
      break;
    }
    // An LF right after the CR that ended the previous line is skipped; after_cr_ carries across
    // calls, so CR LF gives one line.
    const bool continues_crlf = after_cr_ && c == '\n';
    after_cr_ = false;
    if (continues_crlf) continue;
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      after_cr_ = true;
      break;
    }
    if (line_.size() < width_) {
      line_.push_back(static_cast<char>(c));
    } else {
      // Blanks past width are recorded in tail_ but do not mark the line as cut.
      if (c != ' ' && c != '\t') cut_ = true;
      if (tail_.size() < kTailKept) tail_.push_back(static_cast<char>(c));
    }
  }
  line_.push_back('\n');
  // line_ always ends in '\n', so line_[0] exists and getline sees exactly one line.
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(line_[0]);
}

LineBuf::pos_type LineBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                   std::ios_base::openmode mode) {
  // Only offset 0 from the beginning is accepted; any other request fails.
  if (off != 0 || dir != std::ios_base::beg) return pos_type(off_type(-1));
  return seekpos(pos_type(0), mode);
}

LineBuf::pos_type LineBuf::seekpos(pos_type pos, std::ios_base::openmode) {
  // Only the start of the file can be sought: the pager's "back to the top".
  if (pos != pos_type(0) || !is_open()) return pos_type(off_type(-1));
  // A text source has no descriptor; restart alone sets pos_ back to the start of text_.
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) != 0) return pos_type(off_type(-1));
  restart();
  return pos_type(0);
}

bool LineFile::open(const std::string& name) {
  const bool ok = buf_.open(name);
  // The previous file's stream state is cleared before failbit is set.
  clear();
  if (!ok) setstate(std::ios::failbit);
  return ok;
}

std::string LineFile::failure() const {
  if (buf_.error()) return buf_.error().message();
  return bad() ? "the file could not be read (out of memory?)" : std::string();
}

bool TextSnapshot::open(const std::string& file, LineFile& in) const {
  // The snapshot is used only when it holds text and the names match exactly.
  if (text && file == name) {
    in.open_text(*text);
    return true;
  }
  return in.open(file);
}

std::shared_ptr<const std::string> read_whole(const std::string& name, std::size_t limit) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto text = std::make_shared<std::string>();
  char buf[1 << 14];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error gives null, while 0 marks a complete read.
      ok = n == 0;
      break;
    }
    // Checked before appending, so a file of exactly limit bytes is kept and one byte more gives
    // null.
    if (text->size() + static_cast<std::size_t>(n) > limit) {
      ok = false;
      break;
    }
    text->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return nullptr;
  return text;
}

bool read_lines(const std::string& name, std::vector<std::string>& lines, std::size_t width) {
  LineFile in(name, width);
  // lines is left untouched when the file cannot be opened.
  if (!in.is_open()) return false;
  lines.clear();
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  // getline stops both at the end and on an error; failed() tells them apart.
  return !in.failed();
}

}  // namespace state
