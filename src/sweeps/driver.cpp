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

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "output/report.h"
#include "solver/solver.h"
#include "sweeps/loops.h"
#include "sweeps/sweeps.h"

namespace sweeps {

namespace {

using state::Record;
using state::State;

constexpr const char* kShardMagic = "TARNIX98 SHARD 1";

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
  bool mode_changed = false;  // the search left the complete mode search for the next point
  int uncertain = 0;          // mode searches of the point whose mode count was not certified
  std::exception_ptr error;
};

void run_job(Job& j, bool dots) {
  const int uncertain = j.st->modes_uncertain;
  try {
    compute_point(*j.st, dots);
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
    for (int t = 0; t < workers; ++t) threads_.emplace_back([this] { work(); });
    s_.io.record(&chunk_);
  }

  ~Pipeline() override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_work_.notify_all();
    for (std::thread& t : threads_) t.join();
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
    switch (bad->kind) {
      case Record::Kind::Close:
        fail_writing({name});
      case Record::Kind::Commit:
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
    shard_.line("I " + std::to_string(o_.deck_id.size()) + " " + o_.deck_id);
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
  std::vector<std::thread> threads_;
};

// Plain run: the evaluation of LOOPZSUB with progress.
class Plain : public PointHook {
 public:
  Plain(const Options& o, long total) : o_(o), total_(total) {}
  void at_point(State& s, int iz, int i) override {
    open_point(s, iz, i);
    compute_point(s, o_.dots);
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

// One share's file, checked: its header and end, and where its points' records lie.
struct Share {
  int k = 0, n = 0;
  long total = 0;
  std::string id;
  long first = 0, points = 0;  // the first point's index and the number of points
  bool in_order = true;        // the points follow each other from `first`
  std::string_view body;       // the points: "P <index>" and two records each
  bool ended = false;
  int status = 0;
  std::string_view tail;  // the record of what the walk wrote after the last point
  int nerr = 0, uncertain = 0;
  std::string errmes;
};

bool take_line(std::string_view& in, std::string& line) {
  const std::size_t e = in.find('\n');
  if (e == std::string_view::npos) return false;
  line.assign(in.substr(0, e));
  in.remove_prefix(e + 1);
  return true;
}

// "<len> <text>" at the start of a line.
bool take_counted(const std::string& line, std::size_t from, int& head, std::string& text) {
  char* end = nullptr;
  const std::string rest = line.substr(from);
  head = static_cast<int>(std::strtol(rest.c_str(), &end, 10));
  std::size_t len = 0;
  std::size_t used = static_cast<std::size_t>(end - rest.c_str());
  if (used == 0 || used >= rest.size() || rest[used] != ' ') return false;
  len = std::strtoul(rest.c_str() + used + 1, &end, 10);
  used = static_cast<std::size_t>(end - rest.c_str());
  if (used >= rest.size() || rest[used] != ' ' || rest.size() - used - 1 != len) return false;
  text = rest.substr(used + 1);
  return true;
}

// Reads a record in place, handing each operation to `each` (when given); false when the
// text is damaged or `each` failed.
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

bool skip_record(std::string_view& in) {
  return each_op(in, [](const Record::View&) { return true; });
}

// Checks a share's whole text and notes where its parts lie; nothing is copied but the
// header's fields.
bool parse_share(std::string_view in, Share& sh) {
  std::string line;
  if (!take_line(in, line) || line != kShardMagic || !take_line(in, line)) return false;
  if (std::sscanf(line.c_str(), "%d %d %ld", &sh.k, &sh.n, &sh.total) != 3) return false;
  int ignored = 0;
  if (!take_line(in, line) || line.compare(0, 2, "I ") != 0) return false;
  if (!take_counted("0 " + line.substr(2), 0, ignored, sh.id)) return false;
  sh.body = in;
  bool in_body = true;
  for (;;) {
    const std::string_view at = in;
    if (!take_line(in, line)) return false;
    if (in_body && line.compare(0, 2, "P ") == 0) {
      const long index = std::atol(line.c_str() + 2);
      if (sh.points == 0) sh.first = index;
      sh.in_order = sh.in_order && index == sh.first + sh.points;
      ++sh.points;
      if (!skip_record(in) || !skip_record(in)) return false;
      continue;
    }
    if (in_body) sh.body = sh.body.substr(0, static_cast<std::size_t>(at.data() - sh.body.data()));
    in_body = false;
    if (line.compare(0, 2, "E ") == 0) {
      sh.ended = true;
      sh.status = std::atoi(line.c_str() + 2);
    } else if (line.compare(0, 2, "U ") == 0) {
      sh.uncertain = std::atoi(line.c_str() + 2);
    } else if (line == "T") {
      sh.tail = in;
      if (!skip_record(in)) return false;
      sh.tail = sh.tail.substr(0, sh.tail.size() - in.size());
    } else if (line.compare(0, 2, "S ") == 0) {
      if (!take_counted(line, 2, sh.nerr, sh.errmes)) return false;
    } else {
      return line == "END" && in.empty();
    }
  }
}

// Replays a checked record of share file `m` in place on s.io; returns what could not be
// written, or "".
std::string replay_record(State& s, const Mapped& m, std::string_view& in) {
  std::string failed;
  each_op(in, [&](const Record::View& op) {
    if (s.io.replay(op, m.fd(), m.text().data())) return true;
    failed = op.unit != 0 ? s.io.unit(op.unit).name() : std::string(op.text);
    if (failed.empty()) failed = "the file set";  // its files could not be put in place
    return false;
  });
  return failed;
}

// Replays a checked share's points: "P <index>" and two records each.
std::string replay_points(State& s, const Mapped& m, std::string_view body) {
  std::string line, failed;
  while (failed.empty() && take_line(body, line)) {
    failed = replay_record(s, m, body);
    if (failed.empty()) failed = replay_record(s, m, body);
  }
  return failed;
}

}  // namespace

std::string merge_shards(State& s, const std::vector<std::string>& files, int& status) {
  status = 0;
  const int n = static_cast<int>(files.size());
  std::vector<std::unique_ptr<Mapped>> maps;
  std::vector<Share> shares(files.size());
  for (int k = 1; k <= n; ++k) {
    const std::string& name = files[static_cast<std::size_t>(k - 1)];
    if (!state::file_exists(name)) return "missing share " + std::to_string(k) + ": " + name;
    maps.push_back(std::make_unique<Mapped>(name));
    if (!maps.back()->opened()) return "cannot read " + name;
    Share& sh = shares[static_cast<std::size_t>(k - 1)];
    if (!parse_share(maps.back()->text(), sh)) return "damaged or incomplete share file: " + name;
    const Share& first = shares[0];
    if (sh.k != k || sh.n != n || sh.id != first.id || sh.total != first.total)
      return "foreign share: " + name + " (share " + std::to_string(sh.k) + " of " +
             std::to_string(sh.n) + ", not " + std::to_string(k) + " of " + std::to_string(n) +
             " of this run)";
    long lo = 0, hi = 0;
    share_range(sh.total, k, n, lo, hi);
    bool whole = sh.in_order && (sh.points == 0 || sh.first == lo);
    if (!sh.ended) whole = whole && sh.points == hi - lo;
    if (!whole) return "damaged or incomplete share file: " + name;
  }
  s.modes_uncertain = 0;
  for (std::size_t k = 0; k < shares.size(); ++k) {
    const Share& sh = shares[k];
    s.modes_uncertain += sh.uncertain;
    const std::string failed = replay_points(s, *maps[k], sh.body);
    if (!failed.empty()) return "cannot write " + failed;
    if (sh.ended) {
      status = sh.status;
      return {};
    }
  }
  const Share& last = shares.back();
  std::string_view tail = last.tail;
  const std::string failed = replay_record(s, *maps.back(), tail);
  if (!failed.empty()) return "cannot write " + failed;
  s.err.NERR = last.nerr;
  s.err.ERRMES = last.errmes;
  return {};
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
