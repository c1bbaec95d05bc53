// EVALUATE: a whole evaluation, in order on one thread, on several threads, or one share of
// the points; and the join of the shares' files.
//
// Parallel points: the walk (point settings, stack rebuilds, opening file sets) runs on the
// calling thread with its output recorded. At each point it copies the case state for a
// worker, which computes the point with its own output recorded too. The calling thread
// writes the recordings in sweep order, so the files are those of the run in order.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "output/report.h"
#include "solver/solver.h"
#include "sweeps/loops.h"
#include "sweeps/sweeps.h"

namespace sweeps {

namespace {

using state::Record;
using state::State;

constexpr const char* kShardMagic = "TARNIX98 SHARD 2";

// Counts the points of a walk.
class Counter : public PointHook {
 public:
  void at_point(State&, int, int) override { ++n; }
  long n = 0;
};

// A contiguous share [lo, hi) of `total` points.
void share_range(long total, int k, int n, long& lo, long& hi) {
  lo = static_cast<long>(static_cast<long long>(total) * (k - 1) / n);
  hi = static_cast<long>(static_cast<long long>(total) * k / n);
}

// One point handed to a worker.
struct Job {
  long index = 0;
  Record prefix;  // the walk's output since the point before (file set opening, layer summary)
  Record out;     // the point's own output
  std::unique_ptr<State> st;
  bool done = false;
  bool ended = false;  // the point ended the program with `status`
  int status = 0;
  bool abandoned = false;     // a stop request ended the point: it is not written
  bool mode_changed = false;  // the search left the complete mode search for the next point
  int uncertain = 0;          // mode searches of the point whose mode count was not certified
  std::exception_ptr error;
};

void run_job(Job& j, bool dots) {
  const int uncertain = j.st->modes_uncertain;
  try {
    j.abandoned = !compute_point(*j.st, dots);
  } catch (const state::ProgramEnd& e) {
    j.ended = true;
    j.status = e.status;
  } catch (...) {
    j.error = std::current_exception();
  }
  j.mode_changed = !independent_points(*j.st);
  j.uncertain = j.st->modes_uncertain - uncertain;
  j.st.reset();
}

class Pipeline : public PointHook {
 public:
  Pipeline(State& s, const Options& o, bool parallel, long total)
      : s_(s), o_(o), out_(s.io), total_(total) {
    lo_ = 0;
    hi_ = total;
    if (o.shards > 0) share_range(total, o.shard, o.shards, lo_, hi_);
    if (sharded()) open_shard();
    const int workers = parallel ? o.jobs : 0;
    limit_ = static_cast<std::size_t>(4 * std::max(1, workers));
    for (int t = 0; t < workers; ++t) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error& e) {
        // The system has no thread for us (a process limit): a clean failure, nothing written.
        end_threads();
        s_.io.say(" Tarnix98 Error Report: CANNOT START THE THREADS:");
        s_.io.say(" > The system refused thread " + std::to_string(t + 1) + " of " +
                  std::to_string(workers) + ": " + e.what());
        s_.io.say("   Run with fewer threads (-j).");
        s_.io.blank();
        throw state::ProgramEnd{state::kStatusFailure};
      }
    }
    s_.io.record(&chunk_);
  }

  ~Pipeline() override {
    end_threads();
    s_.io.record(nullptr);
  }

  void at_point(State& s, int iz, int i) override {
    open_point(s, iz, i);
    const long k = index_++;
    if (k < lo_ || k >= hi_) {
      chunk_.clear();
      pass_point(s);
      return;
    }
    auto j = std::make_shared<Job>();
    j->index = k;
    j->prefix = spare(spare_prefix_);
    std::swap(j->prefix, chunk_);
    j->out = spare(spare_out_);
    j->st = std::make_unique<State>(s);
    j->st->io.record(&j->out, &s.io);
    pass_point(s);
    if (threads_.empty()) {
      run_job(*j, o_.dots);
      j->done = true;
      order_.push_back(j);
    } else {
      {
        std::lock_guard<std::mutex> lk(mu_);
        order_.push_back(j);
        todo_.push_back(j);
      }
      cv_work_.notify_one();
    }
    drain(false);
  }

  // After the walk: the remaining points, then what the walk wrote after the last one.
  void finish() {
    drain(true);
    s_.io.record(nullptr);
    if (sharded()) {
      shard_.put("T\n");
      chunk_.write_to(shard_);
      end_shard();
    } else {
      emit(chunk_);
    }
  }

 private:
  bool sharded() const { return o_.shards > 0; }

  void end_threads() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Job> j;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_work_.wait(lk, [this] { return stop_ || !todo_.empty(); });
        if (stop_) return;
        j = todo_.front();
        todo_.pop_front();
      }
      run_job(*j, o_.dots);
      {
        std::lock_guard<std::mutex> lk(mu_);
        j->done = true;
      }
      cv_done_.notify_all();
    }
  }

  // Writes the finished points at the head of the queue; with `all` (or a full queue) waits.
  void drain(bool all) {
    for (;;) {
      std::shared_ptr<Job> j;
      {
        std::unique_lock<std::mutex> lk(mu_);
        if (order_.empty()) return;
        if (!order_.front()->done) {
          if (!all && order_.size() <= limit_) return;
          cv_done_.wait(lk, [this] { return order_.front()->done; });
        }
        j = order_.front();
        order_.pop_front();
      }
      write(*j);
    }
  }

  // A record from the ones already written: its memory is reused, so a run does not keep
  // asking the system for fresh pages and copying texts as they grow. The walk's records and
  // the points' own (much longer) ones are kept apart.
  static Record spare(std::vector<Record>& pool) {
    Record r;
    if (!pool.empty()) {
      std::swap(r, pool.back());
      pool.pop_back();
    }
    return r;
  }

  void recycle(std::vector<Record>& pool, Record& r) const {
    if (pool.size() > limit_ + 1) return;
    r.clear();
    pool.push_back(std::move(r));
  }

  void write(Job& j) {
    if (stopped_ || j.abandoned) {
      // A point a stop request ended, and every point after it, is not written. What the
      // walk wrote before it (a file set's opening, the point's layer summary) is replayed
      // and cut back, so that earlier sets are closed as in a run in order.
      if (!stopped_ && !sharded()) {
        for (int n : output::kResultUnits) out_.unit(n).mark();
        emit(j.prefix);
        for (int n : output::kResultUnits) out_.unit(n).rollback();
      }
      stopped_ = true;
      return;
    }
    if (sharded()) {
      shard_.line("P " + std::to_string(j.index));
      j.prefix.write_to(shard_);
      j.out.write_to(shard_);
      if (shard_.failed()) shard_failed();  // the disk is full: no point in going on
    } else {
      emit(j.prefix);
      emit(j.out);
    }
    recycle(spare_prefix_, j.prefix);
    recycle(spare_out_, j.out);
    ++done_;
    s_.modes_uncertain += j.uncertain;
    if (o_.progress) o_.progress(done_, hi_ - lo_);
    if (j.error) std::rethrow_exception(j.error);
    if (j.ended) {
      if (sharded()) {
        shard_.line("E " + std::to_string(j.status));
        end_shard();
      }
      throw state::ProgramEnd{j.status};
    }
    if (!sharded()) {
      // The walk of a run in order stops before the next point once a write has failed.
      std::vector<std::string> failed;
      for (int n : output::kResultUnits)
        if (out_.unit(n).failed()) failed.push_back(out_.unit(n).name());
      if (!failed.empty()) fail_writing(failed);
    }
    if (j.mode_changed && !threads_.empty()) {
      // A point without a finite layer switches the search to common guesses for the
      // points after it, which were already computed afresh: their files would differ from a
      // run in order. Refuse rather than write them.
      out_.say(" Tarnix98 Error Report: a sweep point changed the search mode (KGSS);");
      out_.say(" > run this deck with -j 1.");
      throw state::ProgramEnd{state::kStatusFailure};
    }
  }

  // Replays a record on the real files; a failure is reported as the run in order reports
  // it and ends the run.
  void emit(const Record& r) {
    const Record::Op* bad = out_.replay(r);
    if (bad == nullptr) return;
    const std::string name =
        bad->unit != 0 ? out_.unit(bad->unit).name() : std::string(r.text(*bad));
    std::vector<std::string> incomplete;
    out_.staged_complete(incomplete);
    switch (bad->kind) {
      case Record::Kind::Close:
        if (std::find(incomplete.begin(), incomplete.end(), name) == incomplete.end())
          incomplete.insert(incomplete.begin(), name);
        fail_writing(incomplete);
      case Record::Kind::Commit:
        // A first point that could not be written whole: the earlier set stays.
        out_.discard_staged();
        if (!incomplete.empty()) fail_writing(incomplete);
        out_.say(" Tarnix98 Error Report: ERROR REPLACING FILE:");
        out_.say(" > A new file of the set could not take the place of the old one.");
        break;
      default:
        out_.discard_staged();
        out_.say(" Tarnix98 Error Report: ERROR OPENING FILE / FILE SHARING ERROR:");
        out_.say(" > Possible problem: another program is currently using: " + name);
        out_.say(" > Possible problem: directory does not exist.");
        break;
    }
    out_.blank();
    throw state::ProgramEnd{state::kStatusFailure};
  }

  [[noreturn]] void fail_writing(const std::vector<std::string>& names) {
    out_.say(" Tarnix98 Error Report: ERROR WRITING FILE:");
    for (const std::string& n : names)
      out_.say(" > Possible problem: the disk is full or the file was removed: " + n);
    out_.blank();
    throw state::ProgramEnd{state::kStatusFailure};
  }

  // The share file is written as the points finish, under a temporary name; it takes its
  // place only when its end is written (end_shard), so a share that failed or was killed
  // never leaves a file that looks whole.
  void open_shard() {
    if (!shard_.open_staged(o_.shard_file)) shard_failed();
    shard_.line(kShardMagic);
    shard_.line(std::to_string(o_.shard) + " " + std::to_string(o_.shards) + " " +
                std::to_string(total_));
    shard_.line("I " + std::to_string(o_.identity.size()) + " " + o_.identity);
    const std::string base = state::trim_right(s_.filesm.IFILE);
    shard_.line("B " + std::to_string(base.size()) + " " + base);
  }

  void end_shard() {
    const std::string& m = s_.err.ERRMES;
    shard_.line("U " + std::to_string(s_.modes_uncertain));
    shard_.line("S " + std::to_string(s_.err.NERR) + " " + std::to_string(m.size()) + " " + m);
    shard_.line("END");
    if (!shard_.flush() || !shard_.commit() || !shard_.close()) shard_failed();
  }

  [[noreturn]] void shard_failed() {
    out_.say(" Tarnix98 Error Report: ERROR WRITING FILE: " + o_.shard_file);
    throw state::ProgramEnd{state::kStatusFailure};
  }

  State& s_;
  const Options& o_;
  state::Io out_;  // the real files: the recordings are replayed here
  long total_, lo_ = 0, hi_ = 0, index_ = 0, done_ = 0;
  Record chunk_;
  std::vector<Record> spare_prefix_, spare_out_;  // written records, emptied (see spare)
  state::Unit shard_;                             // the share file
  std::size_t limit_ = 4;
  std::mutex mu_;
  std::condition_variable cv_work_, cv_done_;
  std::deque<std::shared_ptr<Job>> order_, todo_;
  bool stop_ = false;
  bool stopped_ = false;  // a point was abandoned: nothing more is written
  std::vector<std::thread> threads_;
};

// Plain run: the evaluation of LOOPZSUB with progress.
class Plain : public PointHook {
 public:
  Plain(const Options& o, long total) : o_(o), total_(total) {}
  void at_point(State& s, int iz, int i) override {
    mark_point(s);
    open_point(s, iz, i);
    if (!compute_point(s, o_.dots)) {
      abandon_point(s);
      return;
    }
    if (o_.progress) o_.progress(++done_, total_);
  }

 private:
  const Options& o_;
  long total_, done_ = 0;
};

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
// character). Share records are data: a name they hold that is not one of these is refused.
bool set_suffix(std::string_view name, std::string_view base, int unit, std::string_view& sfx) {
  if (base.empty() || name.substr(0, base.size()) != base) return false;
  sfx = name.substr(base.size());
  for (const auto& f : kSetFiles) {
    if ((unit != 0 && unit != f.unit) || sfx.substr(0, f.ext.size()) != f.ext) continue;
    const std::string_view split = sfx.substr(f.ext.size());
    if (split.empty()) return true;
    return split[0] == '_' && split.find('/') == std::string_view::npos &&
           state::name_problem(split, false).empty();
  }
  return false;
}

// A file operation a share may hold: the output set's files only, under its own base.
bool allowed_op(const Record::View& op, std::string_view base) {
  std::string_view sfx;
  switch (op.kind) {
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

bool check_record(std::string_view& in, std::string_view base) {
  return each_op(in, [base](const Record::View& op) { return allowed_op(op, base); });
}

// Checks a share's whole text (every count in range, every file name one of the set) and notes
// where its parts lie; nothing is copied but the header's fields.
bool parse_share(const std::string_view all, Share& sh) {
  std::string_view in = all, line;
  auto at = [&all](std::string_view rest) { return all.size() - rest.size(); };
  if (!take_line(in, line) || line != kShardMagic || !take_line(in, line)) return false;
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
      if (!check_record(in, sh.base) || !check_record(in, sh.base)) return false;
      continue;
    }
    if (in_body) sh.body_end = start;
    in_body = false;
    if (line.substr(0, 2) == "E ") {
      sh.ended = true;
      if (!whole_number(line.substr(2), 0, 255, sh.status)) return false;
    } else if (line.substr(0, 2) == "U ") {
      if (!whole_number(line.substr(2), 0, std::numeric_limits<int>::max(), sh.uncertain))
        return false;
    } else if (line == "T") {
      sh.tail = at(in);
      if (!check_record(in, sh.base)) return false;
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

bool independent_points(const State& s) { return s.kasets.KGSS == 4; }

long count_points(const State& s) {
  auto c = std::make_unique<State>(s);
  Record scratch;
  c->io.record(&scratch);
  c->fileflag.OPENF = 0;
  Counter counter;
  walk(*c, &counter);
  c->io.record(nullptr);
  return counter.n;
}

void EVALUATE(State& s, const Options& o) {
  count_sweeps(s);
  s.fileflag.OPENF = 0;
  s.modes_uncertain = 0;
  const bool independent = independent_points(s);
  if (o.jobs > 1 && !independent && o.note) {
    o.note("Each sweep point starts from the roots of the point before it (KGSS=" +
           std::to_string(s.kasets.KGSS) + "): the points run in order on one thread.");
  }
  const bool sharded = o.shards > 0;
  if (sharded && !independent) {
    // A share would need every point before it: it cannot run on a machine of its own.
    s.err.NERR = -1;
    s.err.ERRMES = "SHARES NEED INDEPENDENT POINTS (KGSS=4); THIS DECK HAS KGSS=" +
                   std::to_string(s.kasets.KGSS);
    return;
  }
  if (!sharded && (o.jobs <= 1 || !independent)) {
    Plain plain(o, o.progress ? count_points(s) : 0);
    walk(s, &plain);
    return;
  }
  const long total = count_points(s);
  Pipeline p(s, o, o.jobs > 1 && independent, total);
  walk(s, &p);
  p.finish();
}

}  // namespace sweeps
