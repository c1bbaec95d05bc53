// The join of share files: the reader of a share (a file the program did not just write, so
// untrusted: every count checked, every file name one of the set) and merge_shards. Needs the
// state library only, so that the share fuzzer can build it on its own.
#include "sweeps/shares.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"
#include "state/tracked.h"
#include "sweeps/sweeps.h"

namespace sweeps {

namespace {

using state::Record;
using state::State;

// A share file mapped into memory, read in place; it stays open, so that long texts can be
// copied from it file to file.
class Mapped {
 public:
  explicit Mapped(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return;
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) {
      size_ = 0;
      ::close(fd_);
      fd_ = -1;
      return;
    }
    ::madvise(p, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(p);
  }
  ~Mapped() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::string_view text() const { return {data_, size_}; }

 private:
  int fd_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A whole decimal number (a leading '-' where `lo` < 0) within [lo, hi]; nothing else in `t`.
bool whole_number(std::string_view t, long long lo, long long hi, long long& v) {
  const bool neg = !t.empty() && t[0] == '-' && lo < 0;
  if (neg) t.remove_prefix(1);
  if (t.empty() || t.size() > 18) return false;
  v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (neg) v = -v;
  return v >= lo && v <= hi;
}

template <class Int>
bool whole_number(std::string_view t, long long lo, long long hi, Int& out) {
  long long v = 0;
  if (!whole_number(t, lo, hi, v)) return false;
  out = static_cast<Int>(v);
  return true;
}

// One share's file, checked: its header and end, and where its points' records lie (offsets
// into the file, so that the file need not stay mapped between the check and the join).
struct Share {
  int k = 0, n = 0;
  bool tracked = false;  // format 4: rows waiting for identities may follow
  long total = 0;
  std::string id, base;                // the run's identity; the output base as the share named it
  long first = 0, points = 0;          // the first point's index and the number of points
  bool in_order = true;                // the points follow each other from `first`
  std::size_t body = 0, body_end = 0;  // the points: "P <index>" and two records each
  bool ended = false;
  int status = 0;
  std::size_t tail = 0, tail_end = 0;  // what the walk wrote after the last point
  int nerr = 0;
  long uncertain = 0;
  state::RunTally tally;
  std::string errmes;
  struct stat file {};  // the file as checked
};

bool take_line(std::string_view& in, std::string_view& line) {
  const std::size_t e = in.find('\n');
  if (e == std::string_view::npos) return false;
  line = in.substr(0, e);
  in.remove_prefix(e + 1);
  return true;
}

// "<len> <text>" filling `rest`.
bool take_counted(std::string_view rest, std::string& text) {
  const std::size_t sp = rest.find(' ');
  std::size_t len = 0;
  if (sp == std::string_view::npos || !whole_number(rest.substr(0, sp), 0, 1 << 20, len))
    return false;
  if (rest.size() - sp - 1 != len) return false;
  text.assign(rest.substr(sp + 1));
  return true;
}

// The extension of each result unit in the output file set.
constexpr struct {
  int unit;
  std::string_view ext;
} kSetFiles[] = {{10, ".db"}, {5, ".nf"}, {6, ".ff"}, {4, ".ot"}, {3, ".ly"}, {7, ".modes"}};

// When `name` is a file of the output set of `base` (for unit `unit`, or any for 0), what
// follows the base: the extension and the split suffix ("_" and neither '/' nor a control
// character, and not ending in ".tmp", the mark of the program's own unfinished files).
// Share records are data: a name they hold that is not one of these is refused.
bool set_suffix(std::string_view name, std::string_view base, int unit, std::string_view& sfx) {
  if (base.empty() || name.substr(0, base.size()) != base) return false;
  sfx = name.substr(base.size());
  for (const auto& f : kSetFiles) {
    if ((unit != 0 && unit != f.unit) || sfx.substr(0, f.ext.size()) != f.ext) continue;
    const std::string_view split = sfx.substr(f.ext.size());
    if (split.empty()) return true;
    const bool temporary = split.size() >= 4 && split.substr(split.size() - 4) == ".tmp";
    return split[0] == '_' && split.find('/') == std::string_view::npos && !temporary &&
           state::name_problem(split, false).empty();
  }
  return false;
}

// A file operation a share may hold: the output set's files only, under its own base; rows
// waiting for identities only in format 4, on the per-mode table's unit, and readable whole.
bool allowed_op(const Record::View& op, std::string_view base, bool tracked) {
  std::string_view sfx;
  state::TrackedRows rows;
  switch (op.kind) {
    case Record::Kind::Track:
      return tracked && op.unit == 7 && state::read_tracked(op.text, rows);
    case Record::Kind::Open:  // the result files are always staged
      return false;
    case Record::Kind::Stage:
      return set_suffix(op.text, base, op.unit, sfx);
    case Record::Kind::Empty:
      return set_suffix(op.text, base, 0, sfx);
    default:
      return true;
  }
}

// Reads a record in place, handing each operation to `each`; false when the text is damaged
// or `each` refused an operation.
template <class Each>
bool each_op(std::string_view& in, Each each) {
  std::size_t n = 0;
  if (!Record::read_count(in, n)) return false;
  for (std::size_t k = 0; k < n; ++k) {
    Record::View op{};
    if (!Record::read_op(in, op) || !each(op)) return false;
  }
  return true;
}

bool check_record(std::string_view& in, std::string_view base, bool tracked) {
  return each_op(in, [=](const Record::View& op) { return allowed_op(op, base, tracked); });
}

// Checks a share's whole text (every count in range, every file name one of the set) and notes
// where its parts lie; nothing is copied but the header's fields.
bool parse_share(const std::string_view all, Share& sh) {
  std::string_view in = all, line;
  auto at = [&all](std::string_view rest) { return all.size() - rest.size(); };
  if (!take_line(in, line) || (line != kShardMagic && line != kShardMagicTracked)) return false;
  sh.tracked = line == kShardMagicTracked;
  if (!take_line(in, line)) return false;
  const std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
  if (s1 == std::string_view::npos || s1 == s2 ||
      !whole_number(line.substr(0, s1), 1, kMaxShares, sh.k) ||
      !whole_number(line.substr(s1 + 1, s2 - s1 - 1), 1, kMaxShares, sh.n) ||
      !whole_number(line.substr(s2 + 1), 0, kMaxSharePoints, sh.total) || sh.k > sh.n)
    return false;
  if (!take_line(in, line) || line.substr(0, 2) != "I " || !take_counted(line.substr(2), sh.id))
    return false;
  if (!take_line(in, line) || line.substr(0, 2) != "B " || !take_counted(line.substr(2), sh.base) ||
      !state::name_problem(sh.base, true).empty())
    return false;
  sh.body = sh.body_end = at(in);
  bool in_body = true;
  for (;;) {
    const std::size_t start = at(in);
    if (!take_line(in, line)) return false;
    if (in_body && line.substr(0, 2) == "P ") {
      long index = 0;
      if (!whole_number(line.substr(2), 0, sh.total - 1, index)) return false;
      if (sh.points == 0) sh.first = index;
      sh.in_order = sh.in_order && index == sh.first + sh.points;
      ++sh.points;
      if (!check_record(in, sh.base, sh.tracked) || !check_record(in, sh.base, sh.tracked))
        return false;
      continue;
    }
    if (in_body) sh.body_end = start;
    in_body = false;
    if (line.substr(0, 2) == "E ") {
      sh.ended = true;
      if (!whole_number(line.substr(2), 0, 255, sh.status)) return false;
    } else if (line.substr(0, 2) == "U ") {
      // The uncertain mode searches, then the tally: points, points without a mode, points
      // with a layer without an index; then, of a deck with THRESH only, the points that
      // looked for a threshold gain and those without one.
      std::string_view rest = line.substr(2);
      long* const fields[] = {&sh.uncertain,       &sh.tally.points,     &sh.tally.no_mode,
                              &sh.tally.bad_index, &sh.tally.thresholds, &sh.tally.no_threshold};
      int read = 0;
      for (long* f : fields) {
        if (read == 4 && rest.empty()) break;
        const std::size_t sp = std::min(rest.find(' '), rest.size());
        if (!whole_number(rest.substr(0, sp), 0, std::numeric_limits<int>::max(), *f)) return false;
        rest.remove_prefix(std::min(sp + 1, rest.size()));
        ++read;
      }
      if (!rest.empty() || sh.tally.no_threshold > sh.tally.thresholds) return false;
    } else if (line == "T") {
      sh.tail = at(in);
      if (!check_record(in, sh.base, sh.tracked)) return false;
      sh.tail_end = at(in);
    } else if (line.substr(0, 2) == "S ") {
      const std::string_view rest = line.substr(2);
      const std::size_t sp = rest.find(' ');
      if (sp == std::string_view::npos || !whole_number(rest.substr(0, sp), -1000, 1000, sh.nerr) ||
          !take_counted(rest.substr(sp + 1), sh.errmes))
        return false;
    } else {
      return line == "END" && in.empty();
    }
  }
}

// Console text of a share as the console may show it: control characters other than TAB,
// line end and the bell are shown as ^X (DEL as ^?), so that a share never sends the
// terminal an escape sequence.
std::string console_text(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\t' && c != '\n' && c != '\a') || u == 127) {
      r.push_back('^');
      r.push_back(u == 127 ? '?' : static_cast<char>(u + 64));
    } else {
      r.push_back(c);
    }
  }
  return r;
}

// The join of checked shares onto s.io: every file name of the output set comes from the
// merge's own base, never from a share.
class Joiner {
 public:
  Joiner(State& s, const std::string& base, const std::set<std::pair<dev_t, ino_t>>& shares)
      : s_(s), base_(base), shares_(shares) {}

  // Replays one record of share `sh` held in `m`; false (with `problem` set) on a failure or
  // a stop request.
  bool record(const Share& sh, const Mapped& m, std::string_view& in) {
    return each_op(in, [&](const Record::View& op) {
      if (s_.io.run().stop_signal() != 0) {
        problem = kStopped;
        return false;
      }
      Record::View v = op;
      std::string text;
      if (op.kind == Record::Kind::Console) {
        text = console_text(op.text);
        v.text = text;
      } else if (op.kind == Record::Kind::Stage || op.kind == Record::Kind::Empty) {
        std::string_view sfx;
        if (!set_suffix(op.text, sh.base, op.kind == Record::Kind::Stage ? op.unit : 0, sfx)) {
          problem = "damaged share file";
          return false;
        }
        text = base_ + std::string(sfx);
        struct stat st {};
        if (::stat(text.c_str(), &st) == 0 && shares_.count({st.st_dev, st.st_ino}) != 0) {
          problem = "output file " + text + " is one of the shares";
          return false;
        }
        v.text = text;
      }
      if (v.kind == Record::Kind::Console) {
        s_.io.raw(v.text);
        return true;
      }
      if (s_.io.replay(v, m.fd(), m.text().data())) return true;
      problem = "cannot write " + (v.unit != 0 ? s_.io.unit(v.unit).name() : std::string(v.text));
      return false;
    });
  }

  static constexpr const char* kStopped = "stopped";
  std::string problem;

 private:
  State& s_;
  const std::string& base_;
  const std::set<std::pair<dev_t, ino_t>>& shares_;
};

std::string join_names(const std::vector<std::string>& names) {
  std::string r;
  for (const std::string& n : names) r += (r.empty() ? "" : ", ") + n;
  return r;
}

// Checks share k (its header, every record, its place among the shares) into `sh`; returns
// what is wrong, or "".
std::string check_share(const std::string& name, int k, int n, const std::string& owner,
                        const Share* first, Share& sh) {
  if (!state::file_exists(name)) return "missing share " + std::to_string(k) + ": " + name;
  const Mapped m(name);
  if (!m.opened()) return "cannot read " + name;
  if (!parse_share(m.text(), sh) || ::fstat(m.fd(), &sh.file) != 0)
    return "damaged or incomplete share file: " + name;
  const bool ours =
      owner.empty() || (sh.id.size() > owner.size() &&
                        sh.id.compare(sh.id.size() - owner.size(), owner.size(), owner) == 0 &&
                        sh.id[sh.id.size() - owner.size() - 1] == ' ');
  if (!ours || sh.k != k || sh.n != n ||
      (first != nullptr && (sh.id != first->id || sh.total != first->total)))
    return "foreign share: " + name + " (share " + std::to_string(sh.k) + " of " +
           std::to_string(sh.n) + ", not " + std::to_string(k) + " of " + std::to_string(n) +
           " of this run" + (ours ? "" : "; another deck, program version or output base") + ")";
  long lo = 0, hi = 0;
  share_range(sh.total, k, n, lo, hi);
  bool whole = sh.in_order && (sh.points == 0 || sh.first == lo);
  if (!sh.ended) whole = whole && sh.points == hi - lo;
  if (!whole) return "damaged or incomplete share file: " + name;
  return {};
}

// Replays the checked shares; "" or what went wrong (Joiner::kStopped for a stop request).
std::string join(State& s, const std::vector<Share>& shares,
                 const std::function<std::string(int)>& name, const std::string& base,
                 int& status) {
  std::set<std::pair<dev_t, ino_t>> inputs;
  for (const Share& sh : shares) inputs.insert({sh.file.st_dev, sh.file.st_ino});
  Joiner j(s, base, inputs);
  s.modes_uncertain = 0;
  s.tally = {};
  for (std::size_t k = 0; k < shares.size(); ++k) {
    const Share& sh = shares[k];
    const std::string file = name(static_cast<int>(k) + 1);
    const Mapped m(file);
    struct stat st {};
    if (!m.opened() || ::fstat(m.fd(), &st) != 0 || st.st_ino != sh.file.st_ino ||
        st.st_dev != sh.file.st_dev || st.st_size != sh.file.st_size ||
        st.st_mtim.tv_sec != sh.file.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != sh.file.st_mtim.tv_nsec)
      return "share file changed during the merge: " + file;
    s.modes_uncertain += static_cast<int>(sh.uncertain);
    add(s.tally, sh.tally);
    std::string_view body = m.text().substr(sh.body, sh.body_end - sh.body);
    std::string_view head;
    while (take_line(body, head))
      if (!j.record(sh, m, body) || !j.record(sh, m, body)) return j.problem;
    if (sh.ended) {
      status = sh.status == 0 ? state::kStatusFailure : sh.status;
      return {};
    }
  }
  const Share& last = shares.back();
  const Mapped m(name(static_cast<int>(shares.size())));
  std::string_view tail = m.text().substr(last.tail, last.tail_end - last.tail);
  if (!j.record(last, m, tail)) return j.problem;
  s.err.NERR = last.nerr;
  s.err.ERRMES = last.errmes;
  return {};
}

}  // namespace

std::string shard_name(const std::string& base, int k, int n) {
  return base + ".shard" + std::to_string(k) + "-of-" + std::to_string(n);
}

std::string merge_shards(State& s, const std::string& base, int n, const std::string& owner,
                         int& status, const std::function<std::string(int)>& named) {
  status = 0;
  const std::function<std::string(int)> name =
      named ? named : [&base, n](int k) { return shard_name(base, k, n); };
  if (n < 1 || n > kMaxShares)
    return "the number of shares is not in 1.." + std::to_string(kMaxShares);
  // Every share is checked whole before anything is written; nothing is kept per share
  // before the first one is found.
  std::vector<Share> shares;
  for (int k = 1; k <= n; ++k) {
    Share sh;
    const std::string problem =
        check_share(name(k), k, n, owner, shares.empty() ? nullptr : &shares[0], sh);
    if (!problem.empty()) return problem;
    shares.push_back(std::move(sh));
    if (s.io.run().stop_signal() != 0) return {};
  }
  // The files are put in place together once all of them were written completely; a
  // failure or a stop on the way leaves the earlier files as they were.
  s.io.hold_commits(true);
  std::string problem = join(s, shares, name, base, status);
  std::vector<std::string> incomplete, failed;
  s.io.staged_complete(incomplete);
  if (problem.empty() && incomplete.empty()) {
    s.io.drop_unconfirmed();
    if (!s.io.commit_staged(failed, &incomplete) && incomplete.empty())
      problem = "could not put in place: " + join_names(failed);
  }
  if (!incomplete.empty())
    problem =
        "the disk is full or a file was removed; incomplete, so the earlier files are "
        "kept: " +
        join_names(incomplete);
  if (!problem.empty()) s.io.discard_staged();
  s.io.hold_commits(false);
  if (problem == Joiner::kStopped) return {};
  return problem;
}

}  // namespace sweeps
