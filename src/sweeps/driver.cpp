// EVALUATE: a whole evaluation, in order on one thread, on several threads, or one share of
// the points; and the join of the shares' files.
//
// Parallel points: the walk (point settings, stack rebuilds, opening file sets) runs on the
// calling thread with its output recorded. At each point it copies the case state for a
// worker, which computes the point with its own output recorded too. The calling thread
// writes the recordings in sweep order, so the files are those of the run in order.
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
    Record prefix;
    std::swap(prefix, chunk_);
    if (k < lo_ || k >= hi_) {
      pass_point(s);
      return;
    }
    auto j = std::make_shared<Job>();
    j->index = k;
    j->prefix = std::move(prefix);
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
      body_ += "T\n";
      chunk_.write_to(body_);
      write_shard();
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

  void write(Job& j) {
    if (sharded()) {
      body_ += "P " + std::to_string(j.index) + "\n";
      j.prefix.write_to(body_);
      j.out.write_to(body_);
    } else {
      emit(j.prefix);
      emit(j.out);
    }
    ++done_;
    s_.modes_uncertain += j.uncertain;
    if (o_.progress) o_.progress(done_, hi_ - lo_);
    if (j.error) std::rethrow_exception(j.error);
    if (j.ended) {
      if (sharded()) {
        body_ += "E " + std::to_string(j.status) + "\n";
        write_shard();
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
    const std::string name = bad->unit != 0 ? out_.unit(bad->unit).name() : bad->text;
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

  void write_shard() {
    std::string text = std::string(kShardMagic) + "\n" + std::to_string(o_.shard) + " " +
                       std::to_string(o_.shards) + " " + std::to_string(total_) + "\nI " +
                       std::to_string(o_.deck_id.size()) + " " + o_.deck_id + "\n" + body_;
    const std::string& m = s_.err.ERRMES;
    text += "U " + std::to_string(s_.modes_uncertain) + "\n";
    text += "S " + std::to_string(s_.err.NERR) + " " + std::to_string(m.size()) + " " + m + "\n";
    text += "END\n";
    if (!state::replace_file(o_.shard_file, text)) {
      out_.say(" Tarnix98 Error Report: ERROR WRITING FILE: " + o_.shard_file);
      throw state::ProgramEnd{state::kStatusFailure};
    }
  }

  State& s_;
  const Options& o_;
  state::Io out_;  // the real files: the recordings are replayed here
  long total_, lo_ = 0, hi_ = 0, index_ = 0, done_ = 0;
  Record chunk_;
  std::string body_;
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

// One share's file, read back.
struct Share {
  int k = 0, n = 0;
  long total = 0;
  std::string id;
  std::vector<long> points;
  std::vector<Record> records;  // two per point
  bool ended = false;
  int status = 0;
  Record tail;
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

bool parse_share(std::string_view in, Share& sh) {
  std::string line;
  if (!take_line(in, line) || line != kShardMagic || !take_line(in, line)) return false;
  if (std::sscanf(line.c_str(), "%d %d %ld", &sh.k, &sh.n, &sh.total) != 3) return false;
  int ignored = 0;
  if (!take_line(in, line) || line.compare(0, 2, "I ") != 0) return false;
  if (!take_counted("0 " + line.substr(2), 0, ignored, sh.id)) return false;
  for (;;) {
    if (!take_line(in, line)) return false;
    if (line.compare(0, 2, "P ") == 0) {
      sh.points.push_back(std::atol(line.c_str() + 2));
      sh.records.emplace_back();
      sh.records.emplace_back();
      if (!Record::read_from(in, sh.records[sh.records.size() - 2]) ||
          !Record::read_from(in, sh.records.back()))
        return false;
    } else if (line.compare(0, 2, "E ") == 0) {
      sh.ended = true;
      sh.status = std::atoi(line.c_str() + 2);
    } else if (line.compare(0, 2, "U ") == 0) {
      sh.uncertain = std::atoi(line.c_str() + 2);
    } else if (line == "T") {
      if (!Record::read_from(in, sh.tail)) return false;
    } else if (line.compare(0, 2, "S ") == 0) {
      if (!take_counted(line, 2, sh.nerr, sh.errmes)) return false;
    } else {
      return line == "END" && in.empty();
    }
  }
}

}  // namespace

std::string merge_shards(State& s, const std::vector<std::string>& files, int& status) {
  status = 0;
  const int n = static_cast<int>(files.size());
  std::vector<Share> shares(files.size());
  for (int k = 1; k <= n; ++k) {
    const std::string& name = files[static_cast<std::size_t>(k - 1)];
    std::vector<std::string> lines;
    if (!state::file_exists(name)) return "missing share " + std::to_string(k) + ": " + name;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return "cannot read " + name;
    std::string text;
    char buf[1 << 16];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
    std::fclose(f);
    Share& sh = shares[static_cast<std::size_t>(k - 1)];
    if (!parse_share(text, sh)) return "damaged or incomplete share file: " + name;
    const Share& first = shares[0];
    if (sh.k != k || sh.n != n || sh.id != first.id || sh.total != first.total)
      return "foreign share: " + name + " (share " + std::to_string(sh.k) + " of " +
             std::to_string(sh.n) + ", not " + std::to_string(k) + " of " + std::to_string(n) +
             " of this run)";
    long lo = 0, hi = 0;
    share_range(sh.total, k, n, lo, hi);
    bool whole = true;
    for (std::size_t p = 0; p < sh.points.size() && whole; ++p)
      whole = sh.points[p] == lo + static_cast<long>(p);
    if (!sh.ended) whole = whole && static_cast<long>(sh.points.size()) == hi - lo;
    if (!whole) return "damaged or incomplete share file: " + name;
  }
  s.modes_uncertain = 0;
  for (const Share& sh : shares) {
    s.modes_uncertain += sh.uncertain;
    for (const Record& r : sh.records) {
      if (const Record::Op* bad = s.io.replay(r)) {
        return "cannot write " + s.io.unit(bad->unit).name();
      }
    }
    if (sh.ended) {
      status = sh.status;
      return {};
    }
  }
  const Share& last = shares.back();
  if (const Record::Op* bad = s.io.replay(last.tail)) {
    return "cannot write " + s.io.unit(bad->unit).name();
  }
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
