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
#include "sweeps/identity.h"
#include "sweeps/loops.h"
#include "sweeps/shares.h"
#include "sweeps/sweeps.h"

namespace sweeps {

namespace {

using state::Record;
using state::State;

// Counts the points of a walk.
class Counter : public PointHook {
 public:
  void at_point(State&, int, int) override { ++n; }
  long n = 0;
};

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
  state::RunTally tally;      // what the point adds to the run's tally
  std::exception_ptr error;
};

void run_job(Job& j, bool dots) {
  const int uncertain = j.st->modes_uncertain;
  const state::RunTally before = j.st->tally;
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
  j.tally = state::since(j.st->tally, before);
  j.st.reset();
}

class Pipeline : public PointHook {
 public:
  Pipeline(State& s, const Options& o, bool parallel, long total)
      : s_(s), o_(o), out_(s.io), total_(total) {
    lo_ = 0;
    hi_ = total;
    if (o.shards > 0) share_range(total, o.shard, o.shards, lo_, hi_);
    out_.set_tracker(identity_tracker());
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
    // The real files' Io is a copy: a failure it recorded (a point whose modes could not be
    // matched, in an unattended run) is the run's.
    if (out_.run().status() != 0) s_.io.run().fail(out_.run().status());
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
    add(s_.tally, j.tally);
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
      case Record::Kind::Track:
        fail_writing({name});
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
    // A run whose rows wait for identities writes format 4 (its records hold Track
    // operations); any other run the format 3 it always wrote.
    shard_.line(s_.fileflag.MODTAB > 0 && s_.fileflag.MODEID > 0 ? kShardMagicTracked
                                                                 : kShardMagic);
    shard_.line(std::to_string(o_.shard) + " " + std::to_string(o_.shards) + " " +
                std::to_string(total_));
    shard_.line("I " + std::to_string(o_.identity.size()) + " " + o_.identity);
    const std::string base = state::trim_right(s_.filesm.IFILE);
    shard_.line("B " + std::to_string(base.size()) + " " + base);
  }

  void end_shard() {
    const std::string& m = s_.err.ERRMES;
    const state::RunTally& t = s_.tally;
    // The threshold counts follow only where the deck asked for thresholds, so that the
    // share of any other deck stays as it was.
    shard_.line("U " + std::to_string(s_.modes_uncertain) + " " + std::to_string(t.points) + " " +
                std::to_string(t.no_mode) + " " + std::to_string(t.bad_index) +
                (t.thresholds > 0
                     ? " " + std::to_string(t.thresholds) + " " + std::to_string(t.no_threshold)
                     : std::string()));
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

}  // namespace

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
  if (!check_material_points(s)) return;
  s.fileflag.OPENF = 0;
  s.modes_uncertain = 0;
  s.tally = {};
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
