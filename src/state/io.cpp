/*
 * Implements the consoles, the numbered output units, the in-memory Record with its text form, and
 * Io's staged-file set. A Unit writes to a stdio stream, or, while rec_ is set, appends Record
 * operations instead. Io::record switches all ten units at once, and Io::replay later performs the
 * recorded operations on real files. A staged unit writes to a temporary beside its target. Io
 * renames the whole set into place only after every staged file has flushed without error. Held
 * files let a replay postpone every rename to one final commit_staged.
 */
#include "state/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <iostream>

#include "state/files.h"
#include "state/fixed.h"

namespace state {

// Flushing after each write makes a prompt appear before the following read.
void StdConsole::write(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

bool StdConsole::read_line(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  // Drops one trailing carriage return, so a line ended by CR LF reads the same as one ended by
  // LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool ScriptConsole::read_line(std::string& line) {
  // next_ only grows; once it passes the list, every read reports end of input.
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
  // At most 40 hops, so a loop of links returns the last name reached instead of spinning forever.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the length n builds the string. On an error the current
    // name is returned as the target.
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return p;
    std::string t(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    // A relative target is joined to the link's directory: "out/run.ly" pointing at "data/x" gives
    // "out/data/x". An absolute target replaces p entirely.
    if (t[0] != '/' && slash != std::string::npos) t = p.substr(0, slash + 1) + t;
    p = t;
  }
  return p;
}

// Creates a new, empty file with a unique name in the directory of `target` and opens it
// for writing; nullptr (with errno set) when that fails. The name is the target's name with
// a tag and ".tmp" (create_unique); when that would be too long for the file system, a short
// "tx98.<tag>.tmp" in the same directory. A final name the file system cannot hold is
// refused here, before anything is written.
std::FILE* create_beside(const std::string& target, std::string& tmp) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // pathconf returns -1 when there is no limit or it cannot tell; then neither length check
  // applies.
  const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && base.size() > static_cast<std::size_t>(name_max)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  const std::string head = slash == std::string::npos ? "" : dir;
  constexpr std::size_t kTagged = 1 + 8 + 4;  // ".<tag>.tmp"
  // create_unique adds a dot, eight characters and ".tmp", 13 in all. With name_max 255, a
  // 243-character base gives 256, so the short "tx98" stem is used instead.
  const bool fits = name_max <= 0 || base.size() + kTagged <= static_cast<std::size_t>(name_max);
  const int fd = create_unique(head + (fits ? base : std::string("tx98")), tmp, ".tmp");
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // A temporary that cannot be wrapped in a stream is closed and unlinked, so no empty file is
  // left behind.
  if (f == nullptr) {
    ::close(fd);
    ::unlink(tmp.c_str());
  }
  return f;
}

}  // namespace

// rec_ is cleared first, so close() really closes the file and removes an uncommitted temporary
// instead of recording a Close.
Unit::~Unit() {
  rec_ = nullptr;
  close();
}

// While recording, only the Open is recorded and the unit counts as open; nothing on disk is
// touched.
bool Unit::open_replace(const std::string& name) {
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Open, number_, name);
    name_ = name;
    recorded_open_ = true;
    return true;
  }
  close();
  failed_ = false;
  // Any old mark referred to the previous file, so rollback is disabled until mark() is called
  // again.
  mark_ = -1;
  name_ = name;
  f_ = std::fopen(name.c_str(), "w");
  if (f_ == nullptr) return false;
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
  return true;
}

bool Unit::open_staged(const std::string& name) {
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Stage, number_, name);
    name_ = name;
    recorded_open_ = true;
    return true;
  }
  const std::string target = link_target(name);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // stat follows links here, so a link to a device or pipe is also written directly, with no
  // temporary.
  if (exists && !S_ISREG(st.st_mode)) return open_replace(name);
  close();
  failed_ = false;
  confirmed_ = false;
  mark_ = -1;
  name_ = name;
  // A file this user may not write is not replaced behind its back.
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;
  std::string tmp;
  f_ = create_beside(target, tmp);
  if (f_ == nullptr) return false;
  // Copies the permission bits, including setuid, setgid and sticky, onto the temporary so that
  // the renamed file keeps them. A new file keeps create_unique's mode.
  if (exists) ::fchmod(::fileno(f_), st.st_mode & 07777);
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
  tmp_ = tmp;
  // target_ is the resolved link target, so the rename replaces the target and leaves the link
  // itself in place.
  target_ = target;
  return true;
}

bool Unit::flush() {
  // failed_ never resets until the next open, so one failed write keeps flush returning false.
  if (f_ != nullptr && std::fflush(f_) != 0) failed_ = true;
  return !failed_;
}

bool Unit::commit() {
  if (tmp_.empty()) return true;
  // On success tmp_ is cleared, so a later close() keeps the renamed file; the stream stays open
  // on it.
  if (std::rename(tmp_.c_str(), target_.c_str()) != 0) return false;
  tmp_.clear();
  return true;
}

bool Unit::close() {
  if (rec_ != nullptr) {
    // A Close is recorded only for a unit that counts as open, and the unit then stops counting as
    // open.
    if (recorded_open_) rec_->add(Record::Kind::Close, number_, {});
    recorded_open_ = false;
    return true;
  }
  if (f_ != nullptr) {
    // Stream errors are checked before fclose, because the stream is gone afterwards.
    if (std::ferror(f_)) failed_ = true;
    if (std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
  }
  if (!tmp_.empty()) {
    // A temporary still named here was never committed; removing it abandons the new content and
    // keeps the old file.
    std::remove(tmp_.c_str());
    tmp_.clear();
  }
  return !failed_;
}

bool Unit::close_held(std::vector<HeldFile>& held) {
  // A unit that is not staged has nothing to hand over, so it simply closes.
  if (tmp_.empty()) return close();
  HeldFile h{name_, tmp_, target_, false, confirmed_};
  // Clearing tmp_ before close() stops close from removing the temporary; the HeldFile now owns
  // its rename or removal.
  tmp_.clear();
  h.failed = !close();
  held.push_back(std::move(h));
  return !held.back().failed;
}

void Unit::mark() {
  mark_ = -1;
  // The mark stays -1 while recording, with no file open, or when the flush fails; rollback then
  // does nothing.
  if (rec_ != nullptr || f_ == nullptr || std::fflush(f_) != 0) return;
  struct stat st {};
  // After the flush, ftello gives the number of bytes written so far. Only a regular file can be
  // truncated back to it.
  if (::fstat(::fileno(f_), &st) == 0 && S_ISREG(st.st_mode)) mark_ = ::ftello(f_);
}

void Unit::rollback() {
  if (rec_ != nullptr || f_ == nullptr || mark_ < 0) return;
  std::fflush(f_);
  // Truncates and then seeks back, so the next write starts at the mark instead of past the cut.
  if (::ftruncate(::fileno(f_), static_cast<off_t>(mark_)) != 0 ||
      ::fseeko(f_, static_cast<off_t>(mark_), SEEK_SET) != 0)
    failed_ = true;
}

void Unit::put(std::string_view text) {
  if (rec_ != nullptr) {
    // Empty texts are not recorded, and Record::add merges consecutive Puts to the same unit.
    if (recorded_open_ && !text.empty()) rec_->add(Record::Kind::Put, number_, text);
    return;
  }
  if (f_ == nullptr || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
}

void Unit::put_copy(std::string_view text, int fd, long offset) {
  // The flush puts buffered text on disk before the copied bytes, keeping the order. If the flush
  // fails, the whole text goes through put.
  if (rec_ == nullptr && f_ != nullptr && !text.empty() && std::fflush(f_) == 0) {
    loff_t from = offset;
    const int to = ::fileno(f_);
    while (!text.empty()) {
      // copy_file_range advances `from` and may copy less than asked, so the loop continues until
      // the text is done or a call fails.
      const ssize_t n = ::copy_file_range(fd, &from, to, nullptr, text.size(), 0);
      if (n <= 0) break;  // not possible here (another file system, a device): write it
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  put(text);
}

void Unit::line(std::string_view text) {
  if (rec_ != nullptr) {
    // The text and its line end go into one Put operation.
    if (recorded_open_) rec_->add(Record::Kind::Put, number_, text, true);
    return;
  }
  put(text);
  if (f_ != nullptr && std::fputc('\n', f_) == EOF) failed_ = true;
}

// Every Io has exactly ten units; init_units gives them their numbers 1 to 10.
Io::Io() : own_(std::make_unique<StdConsole>()), con_(own_.get()), units_(new Unit[10]) {
  init_units();
}

Io::Io(Console& con) : con_(&con), units_(new Unit[10]) { init_units(); }

// A copy that took another Io's own StdConsole would point into that Io, so it gets a console of
// its own instead. Its units start closed.
Io::Io(const Io& other) : con_(other.con_), units_(new Unit[10]), run_(other.run_) {
  if (other.own_ && other.con_ == other.own_.get()) {
    own_ = std::make_unique<StdConsole>();
    con_ = own_.get();
  }
  init_units();
}

Io::~Io() {
  for (const HeldFile& h : held_) std::remove(h.tmp.c_str());
}

Io& Io::operator=(const Io& other) {
  if (this != &other) {
    // Recording is ended first, so the discard and closes below act on real files instead of being
    // recorded.
    record(nullptr);
    discard_staged();
    for (int n = 1; n <= 10; ++n) unit(n).close();
    own_.reset();
    con_ = other.con_;
    if (other.own_ && other.con_ == other.own_.get()) {
      own_ = std::make_unique<StdConsole>();
      con_ = own_.get();
    }
    run_ = other.run_;
  }
  return *this;
}

void Io::init_units() {
  for (int n = 1; n <= 10; ++n) units_[static_cast<std::size_t>(n - 1)].number_ = n;
}

void Io::raw(std::string_view text) {
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Console, 0, text);
  } else {
    con_->write(text);
  }
}

// With `like`, each unit mirrors the other Io's open state and names. Ending recording forgets the
// pretended opens. Starting it keeps units that are really open counted as open.
void Io::record(Record* rec, const Io* like) {
  rec_ = rec;
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    if (like != nullptr) {
      const Unit& o = like->units_[static_cast<std::size_t>(n - 1)];
      u.recorded_open_ = o.is_open();
      u.name_ = o.name_;
    } else if (rec == nullptr) {
      u.recorded_open_ = false;
    } else {
      u.recorded_open_ = u.recorded_open_ || u.f_ != nullptr;
    }
    u.rec_ = rec;
  }
}

// The returned pointer points into r.ops.
const Record::Op* Io::replay(const Record& r) {
  for (const Record::Op& op : r.ops)
    if (!replay(Record::View{op.kind, op.unit, r.text(op)})) return &op;
  return nullptr;
}

bool Io::replay(const Record::View& op, int fd, const char* base) {
  switch (op.kind) {
    case Record::Kind::Console:
      con_->write(op.text);
      return true;
    case Record::Kind::Open:
      return unit(op.unit).open_replace(std::string(op.text));
    case Record::Kind::Stage:
      return unit(op.unit).open_staged(std::string(op.text));
    case Record::Kind::Put:
      // Short texts go through the unit's buffer; a copy between files pays from a page.
      if (fd >= 0 && op.text.size() >= 4096) {
        unit(op.unit).put_copy(op.text, fd, op.text.data() - base);
      } else {
        unit(op.unit).put(op.text);
      }
      return true;
    case Record::Kind::Close:
      // While commits are held, closing a staged unit keeps its temporary in held_.
      return hold_ ? unit(op.unit).close_held(held_) : unit(op.unit).close();
    case Record::Kind::Empty:
      return stage_empty(std::string(op.text));
    case Record::Kind::Commit: {
      std::vector<std::string> failed;
      // A held commit renames nothing: it marks the staged units and empty replacements as
      // confirmed and only checks that they are complete.
      if (hold_) {
        for (int n = 1; n <= 10; ++n)
          if (unit(n).staged()) unit(n).confirmed_ = true;
        for (auto& u : empties_) u->confirmed_ = true;
        return staged_complete(failed);
      }
      // With nothing staged, the commit succeeds without touching any file.
      return !any_staged() || commit_staged(failed);
    }
    case Record::Kind::Discard:
      discard_staged();
      return true;
    case Record::Kind::Track:
      return track(op.unit, op.text);
  }
  // Only a Kind value outside the enumerators reaches this line.
  return false;
}

bool Io::track(int n, std::string_view tracked) {
  Unit& u = unit(n);
  // The tracked text is recorded as it stands; its rows are worked out at replay, by the tracker
  // of the Io that writes the file.
  if (rec_ != nullptr) {
    if (u.recorded_open_) rec_->add(Record::Kind::Track, n, tracked);
    return true;
  }
  std::string rows, warning;
  if (tracker_ == nullptr || !tracker_->rows(tracked, rows, warning)) {
    // Only an open unit is marked failed; the failure shows when the unit is flushed or closed.
    if (u.f_ != nullptr) u.failed_ = true;  // reported as the file closes
    return false;
  }
  if (!warning.empty()) {
    raw(warning + "\n");
    // The rows are still written below; only the run's final status changes.
    if (run_.unattended()) run_.fail();
  }
  u.put(rows);
  return true;
}

namespace {
// The letters of the operation kinds in the text form, in the order of Record::Kind.
constexpr std::string_view kKindLetters = "COSPXEMDT";
// Reads a decimal number and the character after it, which must be `end`.
bool read_number(std::string_view& in, std::size_t& v, char end) {
  std::size_t i = 0;
  v = 0;
  // At most 18 digits keep v below 10^18, so a 64-bit size_t cannot overflow. A 19th digit fails
  // the end-character test. For "12 x" with end ' ', the result is 12 and the rest is "x".
  while (i < in.size() && i < 18 && in[i] >= '0' && in[i] <= '9')
    v = v * 10 + static_cast<std::size_t>(in[i++] - '0');
  if (i == 0 || i >= in.size() || in[i] != end) return false;
  in.remove_prefix(i + 1);
  return true;
}

// The text form, handed in pieces to `put`.
template <class Put>
void write_record(const Record& r, Put put) {
  char head[48];
  // The head line gives the operation count, for example "R 3" and a line end.
  put(std::string_view(
      head, static_cast<std::size_t>(std::snprintf(head, sizeof head, "R %zu\n", r.ops.size()))));
  for (const Record::Op& op : r.ops) {
    // A Put of 5 bytes on unit 7 begins "P 7 5 ", followed by the text and a line end.
    const int n = std::snprintf(head, sizeof head, "%c %d %zu ",
                                kKindLetters[static_cast<std::size_t>(op.kind)], op.unit, op.size);
    put(std::string_view(head, static_cast<std::size_t>(n)));
    put(r.text(op));
    put("\n");
  }
}
}  // namespace

void Record::add(Kind k, int unit, std::string_view text, bool newline) {
  const std::size_t size = text.size() + (newline ? 1 : 0);
  // Consecutive writes to one place become one operation.
  if ((k == Kind::Console || k == Kind::Put) && !ops.empty() && ops.back().kind == k &&
      ops.back().unit == unit) {
    // Growing the last operation is valid only because each add appends its text at the end of
    // data, so that operation's text is the tail of data.
    ops.back().size += size;  // its text ends the data
  } else {
    // begin is the size of data before this append, which is where the new text starts.
    ops.push_back({k, unit, data.size(), size});
  }
  data.append(text);
  if (newline) data.push_back('\n');
}

void Record::write_to(std::string& out) const {
  write_record(*this, [&out](std::string_view t) { out.append(t); });
}

void Record::write_to(Unit& out) const {
  write_record(*this, [&out](std::string_view t) { out.put(t); });
}

bool Record::read_count(std::string_view& in, std::size_t& count) {
  if (in.substr(0, 2) != "R ") return false;
  in.remove_prefix(2);
  return read_number(in, count, '\n');
}

bool Record::read_op(std::string_view& in, View& op) {
  if (in.size() < 2 || in[1] != ' ') return false;
  const std::size_t kind = kKindLetters.find(in[0]);
  if (kind == std::string_view::npos) return false;
  in.remove_prefix(2);
  std::size_t unit = 0, len = 0;
  if (!read_number(in, unit, ' ') || unit > 10 || !read_number(in, len, ' ')) return false;
  // The length, not a line end, delimits the text, so texts may contain line ends of their own.
  if (in.size() < len + 1 || in[len] != '\n') return false;
  op = {static_cast<Kind>(kind), static_cast<int>(unit), in.substr(0, len)};
  const bool on_unit = op.kind == Kind::Open || op.kind == Kind::Stage || op.kind == Kind::Put ||
                       op.kind == Kind::Close || op.kind == Kind::Track;
  // Unit operations need a unit from 1 to 10; every other kind needs unit 0.
  if ((unit != 0) != on_unit) return false;
  in.remove_prefix(len + 1);
  return true;
}

bool Record::read_from(std::string_view& in, Record& r) {
  // On failure r keeps the operations read so far, and `in` is left advanced part way.
  r.clear();
  std::size_t n = 0;
  if (!read_count(in, n)) return false;
  for (std::size_t k = 0; k < n; ++k) {
    View op{};
    if (!read_op(in, op)) return false;
    r.ops.push_back({op.kind, op.unit, r.data.size(), op.text.size()});
    r.data.append(op.text);
  }
  return true;
}

void Io::say(std::string_view text) {
  std::string l;
  l.reserve(text.size() + 2);
  l.push_back(' ');
  l.append(text);
  l.push_back('\n');
  raw(l);
}

void Io::bell() { raw(" \a\n"); }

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
  // End of console input ends the program with status 0.
  if (!con_->read_line(line)) throw ProgramEnd{0};
  return line;
}

Unit& Io::unit(int n) {
  // An out-of-range number throws BoundsError through bounds_fail.
  if (n < 1 || n > 10) bounds_fail("unit number", n, 10);
  return units_[static_cast<std::size_t>(n - 1)];
}

bool Io::stage_empty(const std::string& name) {
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Empty, 0, name);
    return true;
  }
  // The empty replacement is a separate Unit, not one of the ten. Nothing is written to it, so its
  // temporary stays empty until the commit.
  auto u = std::make_unique<Unit>();
  if (!u->open_staged(name)) return false;
  empties_.push_back(std::move(u));
  return true;
}

bool Io::any_staged() const {
  // While recording, a staged set always counts as waiting, so callers go on to record the commit.
  if (rec_ != nullptr) return true;
  for (int n = 1; n <= 10; ++n)
    if (units_[static_cast<std::size_t>(n - 1)].staged()) return true;
  return !empties_.empty() || !held_.empty();
}

void Io::drop_unconfirmed() {
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    // Closing an unconfirmed staged unit removes its temporary. Erasing an empty replacement
    // destroys the Unit, whose close removes its temporary too.
    if (u.staged() && !u.confirmed_) u.close();
  }
  std::erase_if(empties_, [](const std::unique_ptr<Unit>& u) { return !u->confirmed_; });
  std::erase_if(held_, [](const HeldFile& h) {
    if (!h.confirmed) std::remove(h.tmp.c_str());
    return !h.confirmed;
  });
}

bool Io::staged_complete(std::vector<std::string>& incomplete) {
  // Success is judged against the list's size at entry, so the caller's list may already hold
  // names.
  const std::size_t before = incomplete.size();
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    if (u.staged() && !u.flush()) incomplete.push_back(u.name());
  }
  for (const HeldFile& h : held_)
    if (h.failed) incomplete.push_back(h.name);
  return incomplete.size() == before;
}

bool Io::commit_staged(std::vector<std::string>& failed, std::vector<std::string>* incomplete) {
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Commit, 0, {});
    return true;
  }
  const std::size_t before = failed.size();
  // A new file replaces an old one only when it was written completely: on a full disk the
  // earlier set stays whole rather than giving way to cut-short files.
  std::vector<std::string> cut;
  // No rename happens at all if any staged file is incomplete; the set stays staged.
  if (!staged_complete(cut)) {
    failed.insert(failed.end(), cut.begin(), cut.end());
    if (incomplete != nullptr) incomplete->insert(incomplete->end(), cut.begin(), cut.end());
    return false;
  }
  for (HeldFile& h : held_)
    if (std::rename(h.tmp.c_str(), h.target.c_str()) != 0) {
      failed.push_back(h.name);
      std::remove(h.tmp.c_str());
    }
  held_.clear();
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
  if (rec_ != nullptr) {
    rec_->add(Record::Kind::Discard, 0, {});
    return;
  }
  for (int n = 1; n <= 10; ++n) {
    Unit& u = unit(n);
    if (u.staged()) u.close();
  }
  // Each Unit's destructor calls close(), which removes its temporary.
  empties_.clear();  // each removes its temporary as it closes
  for (const HeldFile& h : held_) std::remove(h.tmp.c_str());
  held_.clear();
}

void HITKEY(Io& io) {
  if (!io.run().unattended()) {
    io.raw(" Press Enter to exit program...");
    std::string line;
    // This reads the console directly, not through Io::read_line, so end of input does not throw a
    // different ProgramEnd.
    io.con().read_line(line);
  }
  throw ProgramEnd{kStatusFailure};
}

bool file_exists(const std::string& name) {
  struct stat st {};
  // True only for a regular file (links followed); an empty name is false without a system call.
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string pad(std::string_view s, std::size_t width) {
  // pad("abc", 5) gives "abc  ", and pad("abcdef", 3) gives "abc".
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

}  // namespace state
