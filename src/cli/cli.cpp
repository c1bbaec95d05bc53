// The batch command line: parsing, the verbs, progress and the program entry.
#include "cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "deck/rdnpt.h"
#include "materials/library.h"
#include "output/files.h"
#include "overlap/overlap.h"
#include "plot/plot.h"
#include "shell/commands.h"
#include "shell/config.h"
#include "shell/edit.h"
#include "state/lock.h"
#include "sweeps/identity.h"
#include "sweeps/sweeps.h"

namespace cli {

namespace {

// Runs the tool without the interactive shell. parse matches the first argument against kVerbs and
// accepts only the options that verb's row allows. run then sets up the state, the material
// database, a BatchConsole and a Progress line. Run::dispatch takes the output lock for the verb's
// files and calls it. Every verb shares the one state::State that the deck reader, the sweeps and
// the output write into. BatchConsole's belled flag lets done() fail a run that only reported an
// error. ProgramEnd exceptions and stop signals are turned into the exit status at the end of run.
constexpr std::size_t kMaxName = 72;  // file names, as in the configuration file

// The console of a batch run: text goes to stderr (a drawn progress line is ended first);
// any read is a prompt nobody can answer, so the run ends as failed. A bell marks a
// reported failure.
class BatchConsole : public state::Console {
 public:
  // progress may be null; writes then go out without ending a drawn progress line first.
  BatchConsole(std::ostream& err, Progress* progress) : err_(err), progress_(progress) {}
  void write(std::string_view text) override {
    // Recorded before anything else, so that done() fails the command even when the run's own
    // status stays 0.
    if (text.find('\a') != std::string_view::npos) belled = true;
    if (progress_ != nullptr) progress_->clear();
    err_ << text;
    err_.flush();
  }
  // No input is possible unattended. The throw unwinds to run(), which returns kFailed.
  bool read_line(std::string&) override {
    err_ << "\ntarnix98: the run needs an answer from the keyboard; stopped (unattended)\n";
    throw state::ProgramEnd{kFailed};
  }
  bool belled = false;

 private:
  std::ostream& err_;
  Progress* progress_;
};

// Takes only 1 to 9 ASCII digits, so the value is at most 999999999 and cannot overflow an int. A
// sign fails, so "-1" and "+3" are both rejected.
bool parse_int(const std::string& t, int& v) {
  if (t.empty() || t.size() > 9) return false;
  v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

struct Verb {
  const char* name;
  int min_operands, max_operands;
  bool base, jobs, shard, shards, matdb;  // options it takes
};

// overlap's maximum of 21 operands is the reference plus at most 20 others. Only merge accepts
// --shards.
constexpr Verb kVerbs[] = {
    {"eval", 1, 1, true, true, true, false, true},
    {"layer", 1, 1, false, false, false, false, true},
    {"profile", 1, 1, true, false, false, false, true},
    {"overlap", 1, 21, false, false, false, false, false},
    {"merge", 1, 1, false, false, false, true, false},
    {"plot", 1, 1, false, false, false, false, false},
};

// Splits "--name=value" and finds an option's value (next argument when not attached).
bool option_value(const std::vector<std::string>& argv, std::size_t& i, const std::string& arg,
                  std::string& value) {
  const std::size_t eq = arg.find('=');
  // Long form with the value attached: "--jobs=4" gives "4". "--shard=" gives an empty value,
  // which need() in parse rejects.
  if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    value = arg.substr(eq + 1);
    return true;
  }
  // Short form with the value attached: "-j4" gives "4". A bare "-j" falls through and takes the
  // next argument.
  if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {  // -j4, -obase
    value = arg.substr(2);
    return true;
  }
  // i is advanced past the value, so parse does not also take it as an operand.
  if (i + 1 >= argv.size()) return false;
  value = argv[++i];
  return true;
}

// Folds each byte in with an xor and a multiply on 64 bits and prints the result as 16 lowercase
// hex digits. It tags a share with the deck's exact bytes.
std::string fnv_hex(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// A file that cannot be opened gives an empty string; eval has already checked that the deck
// exists.
std::string read_all(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using sweeps::shard_name;

// Example: 8 cores give 32 threads, and 100 cores are capped at 256.
int max_jobs(int cores) { return std::min(256, 4 * cores); }

// Whose shares these are, beside the deck: this program's version and the output base
// resolved to an absolute name, so that shares of another base or version are never joined.
std::string share_owner(const state::State& s, const std::string& base) {
  const std::string where = state::resolved_name(base);
  // An empty owner makes both callers fail with "cannot find the directory".
  if (where.empty()) return {};
  const std::string version = state::trim_right(s.info.VERSION);
  // Drops leading blanks. For an all-blank version, find_first_not_of returns npos, the min turns
  // it into size(), and the substring is empty.
  return version.substr(std::min(version.size(), version.find_first_not_of(' '))) + " " + where;
}

// Everything a verb needs.
struct Run {
  // Run is built inside run() and holds only references, so it must not outlive the arguments,
  // state, streams, console and progress there.
  const Args& a;
  state::State& s;
  std::ostream& out;
  std::ostream& err;
  BatchConsole& con;
  Progress& progress;

  // Returns kFailed so that callers can write return fail(...).
  int fail(const std::string& what) {
    progress.clear();
    err << "tarnix98: " << a.verb << ": " << what << "\n";
    return kFailed;
  }

  // Reads the deck the way the shell's INFILE does; false (after a message) on an error.
  bool read_deck(const std::string& deck, const std::string& base) {
    // The comma discards fail's status and returns false after the message is printed.
    if (!state::file_exists(deck)) return fail("file not found: " + deck), false;
    s.filesm.TFILE = deck;
    // With no -o, the base name comes from the deck's name.
    s.filesm.IFILE = base.empty() ? shell::deck_base(deck) : base;
    deck::RDNPT(s, deck);
    if (s.err.NERR != 0) return fail("deck error: " + error_text()), false;
    return true;
  }

  // The run's error message, and its note when it has one.
  std::string error_text() const {
    std::string t = state::trim_right(s.err.ERRMES);
    if (!s.err.NOTE.empty()) t += "\n" + s.err.NOTE;
    return t;
  }

  std::string uncertain_modes() const {
    return std::to_string(s.modes_uncertain) +
           " complete mode searches (KGSS=4) could not confirm their mode count (see the warnings)";
  }

  int eval() {
    const std::string& deck = a.operands[0];
    if (!read_deck(deck, a.base)) return kFailed;
    s.io.blank();
    s.io.say(" Processing File...");
    sweeps::Options o;
    // hardware_concurrency may report 0; the max keeps at least one thread.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Example: -j 100 on 8 cores uses 32 and prints the notice below; with no -j, every core is
    // used.
    o.jobs = a.jobs > 0 ? std::min(a.jobs, max_jobs(cores)) : cores;
    if (a.jobs > o.jobs) {
      err << "tarnix98: -j " << a.jobs << " is more threads than are useful here; using " << o.jobs
          << " (at most 4 per core, 256 in all)\n";
    }
    // The dots are turned off because the Progress line reports the progress instead.
    o.dots = false;
    o.progress = [this](long done, long total) { progress.update(done, total); };
    o.note = [this](const std::string& text) {
      progress.clear();
      err << "tarnix98: " << text << "\n";
    };
    const std::string base = state::trim_right(s.filesm.IFILE);
    // For a share, the output goes to the share file. The identity joins the deck's hash and the
    // owner, so a share of a changed deck, another base or another version is told apart when
    // shares are merged.
    if (a.shards > 0) {
      o.shard = a.shard;
      o.shards = a.shards;
      o.shard_file = shard_name(base, a.shard, a.shards);
      const std::string owner = share_owner(s, base);
      if (owner.empty()) return fail("cannot find the directory of " + base);
      // Keeps a share from overwriting its own deck.
      if (state::same_file(o.shard_file, deck))
        return fail("the share file " + o.shard_file + " is the input file " + deck);
      o.identity = fnv_hex(read_all(deck)) + " " + owner;
    }
    sweeps::EVALUATE(s, o);
    progress.clear();
    if (s.err.NERR != 0) return fail(error_text());
    // Uncertain modes and the tally are judged only for an unsharded run. A share leaves them to
    // merge, which checks both after joining.
    if (a.shards == 0 && s.modes_uncertain > 0) return fail(uncertain_modes());
    if (a.shards == 0 && !tally()) return kFailed;
    return done();
  }

  int layer(bool profile) {
    const std::string& deck = a.operands[0];
    if (!read_deck(deck, a.base)) return kFailed;
    std::string summary;
    if (!shell::write_layer_file(s, &summary))
      return fail("cannot write " + std::string(shell::kLayerFile));
    // profile writes the index profile instead of printing the summary; both forms write the layer
    // file first.
    if (profile) {
      output::IPROFILE(s, s.filesm.IFILE);
    } else {
      out << summary;
    }
    return done();
  }

  int overlap() {
    // All files are checked before the report is started, so a missing file writes nothing.
    for (const std::string& f : a.operands)
      if (!state::file_exists(f)) return fail("file not found: " + f);
    const std::string& ref = a.operands[0];
    const std::vector<std::string> files(a.operands.begin() + 1, a.operands.end());
    const std::string report = shell::overlap_name(ref);
    s.io.say("Computing Overlap Integral for: " + ref);
    s.io.say(" Output filename: " + report);
    overlap::OLAP(s, ref, report, static_cast<int>(files.size()), files);
    return done();
  }

  // The figures of an output base name. Succeeds only when every figure was drawn: nothing to
  // plot, a script that could not be written, gnuplot missing or failing are failures (the
  // scripts that were written stay, and the report says how to draw them).
  int plot() {
    const std::string& base = a.operands[0];
    const plot::Report r = plot::plot_base(base);
    for (const std::string& line : r.lines) s.io.say(line);
    // Fails on nothing to plot, on any script that was not written, and on any script whose figure
    // was not drawn.
    if (r.scripts.empty() || !r.unwritten.empty() || r.figures.size() < r.scripts.size())
      return fail("not every figure of " + base + " was drawn (see above)");
    return kOk;
  }

  // Takes the lock of the output base name (another run writing the same files refuses).
  bool lock(state::OutputLock& l, const std::string& base) {
    // Only Busy refuses; any other result of acquire lets the verb go ahead.
    if (l.acquire(base) != state::OutputLock::Result::Busy) return true;
    fail("another run is writing the files of " + base);
    return false;
  }

  int dispatch() {
    state::OutputLock l;
    const std::string deck = a.operands[0];
    const std::string base = a.base.empty() ? shell::deck_base(deck) : a.base;
    if (a.verb == "eval") {
      // A share locks its own share file, so the shares of one base can run side by side while a
      // plain run locks the whole base. The lock l is held until dispatch returns.
      const std::string locked = a.shards > 0 ? shard_name(base, a.shard, a.shards) : base;
      return lock(l, locked) ? eval() : kFailed;
    }
    // layer takes no lock.
    if (a.verb == "layer") return layer(false);
    if (a.verb == "profile") return lock(l, base) ? layer(true) : kFailed;
    if (a.verb == "overlap") return overlap();
    if (a.verb == "plot") return lock(l, deck) ? plot() : kFailed;
    // Only merge is left: parse admits just the kVerbs rows, and run handles help and version
    // before dispatch.
    return lock(l, deck) ? merge() : kFailed;
  }

  // Points without modes, on stderr; false when the run fails for them.
  bool tally() {
    bool failed = false;
    const std::vector<std::string> lines = sweeps::tally_report(s.tally, failed);
    for (const std::string& l : lines) {
      progress.clear();
      err << "tarnix98: " << a.verb << ": " << l << "\n";
    }
    return !failed;
  }

  // A failure the run reported (its status, or a report with the bell) fails the command.
  int done() {
    // The run's status and the bell catch errors that were reported without setting NERR.
    if (s.io.run().status() != 0 || con.belled)
      return fail("the run reported an error (see above)");
    return kOk;
  }

  int merge() {
    const std::string& base = a.operands[0];
    const std::string owner = share_owner(s, base);
    if (owner.empty()) return fail("cannot find the directory of " + base);
    int status = 0;
    // Set before the merge, so that it sees the rows of a run with OUTPUT MODEID=1.
    s.io.set_tracker(sweeps::identity_tracker());  // rows of a run with OUTPUT MODEID=1
    const std::string problem = sweeps::merge_shards(s, base, a.shards, owner, status);
    if (!problem.empty()) return fail(problem);
    // Returns without a message; run() then prints the interruption and exits with the signal's
    // status.
    if (s.io.run().stop_signal() != 0) return kFailed;
    // A nonzero status from merge_shards is returned as it is.
    if (status != 0) return status;
    if (s.err.NERR != 0) return fail(state::trim_right(s.err.ERRMES));
    if (s.modes_uncertain > 0) return fail(uncertain_modes());
    if (!tally()) return kFailed;
    // A point whose modes could not be matched (warned about above).
    if (s.io.run().status() != 0) return fail("the run reported an error (see above)");
    return kOk;
  }
};

}  // namespace

// help and version are recognised only as the first argument; everything else must begin with a
// verb from kVerbs.
Args parse(const std::vector<std::string>& argv) {
  Args a;
  if (argv.empty()) {
    a.error = "no verb given";
    return a;
  }
  const std::string& first = argv[0];
  if (first == "--help" || first == "-h" || first == "help") {
    a.verb = "help";
    return a;
  }
  if (first == "--version" || first == "version") {
    a.verb = "version";
    return a;
  }
  const Verb* v = nullptr;
  for (const Verb& k : kVerbs)
    if (first == k.name) v = &k;
  if (v == nullptr) {
    a.error = first[0] == '-' ? "options go after the verb: " + first : "unknown verb: " + first;
    return a;
  }
  a.verb = first;
  bool options = true;
  bool shard_given = false, shards_given = false;
  for (std::size_t i = 1; i < argv.size() && a.error.empty(); ++i) {
    const std::string& arg = argv[i];
    // After "--", any argument that does not start with '-', and a lone "-" are all operands.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      a.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    // A long option's name runs up to '=', or is the whole argument when there is none (npos takes
    // the rest). A short option's name is its first two characters: "-j4" gives "-j".
    const std::string name = arg.substr(0, arg.rfind("--", 0) == 0 ? arg.find('=') : 2);
    std::string value;
    // Checks first that the verb takes the option, then that it has a value that is not empty.
    auto need = [&](bool allowed) {
      if (!allowed) {
        a.error = a.verb + " takes no option " + name;
      } else if (!option_value(argv, i, arg, value) || value.empty()) {
        a.error = "option " + name + " needs a value";
      }
      return a.error.empty();
    };
    if (name == "-o" || name == "--output") {
      if (need(v->base)) a.base = value;
    } else if (name == "-j" || name == "--jobs") {
      if (need(v->jobs) && (!parse_int(value, a.jobs) || a.jobs < 1))
        a.error = "-j needs a whole number of threads, 1 or more: " + value;
    } else if (name == "--shard") {
      std::size_t slash = std::string::npos;
      // Example: "3/4" sets shard 3 and shards 4, while "0/4", "5/4" and "3" are refused.
      if (need(v->shard) && ((slash = value.find('/')) == std::string::npos ||
                             !parse_int(value.substr(0, slash), a.shard) ||
                             !parse_int(value.substr(slash + 1), a.shards) || a.shards < 1 ||
                             a.shard < 1 || a.shard > a.shards))
        a.error = "--shard needs K/N with 1 <= K <= N: " + value;
      // Checked only after the K/N form has passed.
      if (a.error.empty() && a.shards > sweeps::kMaxShares)
        a.error = "--shard: at most " + std::to_string(sweeps::kMaxShares) + " shares: " + value;
      shard_given = true;
    } else if (name == "--matdb") {
      if (need(v->matdb)) a.matdb = value;
    } else if (name == "--shards") {
      if (need(v->shards) &&
          (!parse_int(value, a.shards) || a.shards < 1 || a.shards > sweeps::kMaxShares))
        a.error = "--shards needs a whole number from 1 to " + std::to_string(sweeps::kMaxShares) +
                  ": " + value;
      shards_given = true;
    } else {
      a.error = "unknown option: " + arg;
    }
  }
  if (!a.error.empty()) return a;
  const int n = static_cast<int>(a.operands.size());
  // Example: overlap with 22 files reports "overlap: too many files (a reference and at most 20
  // others)".
  if (n < v->min_operands || n > v->max_operands) {
    a.error = a.verb + (n < v->min_operands ? ": missing " : ": too many ") +
              (a.verb == "overlap" ? "files (a reference and at most 20 others)" : "operands");
  } else if (v->shards && !shards_given) {
    a.error = "merge needs --shards N";
  }
  // Both the operands and the -o base are checked, since all of them become file names.
  std::vector<std::string> names = a.operands;
  if (!a.base.empty()) names.push_back(a.base);
  for (const std::string& f : names) {
    // The shell's rule for typed names; the name itself is not echoed, as it may hold
    // terminal escapes.
    if (!state::name_problem(f, true).empty()) {
      a.error = "file names may not hold control characters";
    } else if (f.size() > kMaxName) {
      // 72 is kMaxName.
      a.error = "file names have at most 72 characters: " + f;
    }
  }
  (void)shard_given;
  return a;
}

std::string usage() {
  return "Usage: tarnix98                       the interactive shell\n"
         "       tarnix98 eval DECK [-o BASE] [-j N] [--shard K/N] [--matdb DIR]\n"
         "       tarnix98 layer DECK [--matdb DIR]\n"
         "       tarnix98 profile DECK [-o BASE] [--matdb DIR]\n"
         "       tarnix98 overlap REF.nf [FILE.nf ...]\n"
         "       tarnix98 merge BASE --shards N\n"
         "       tarnix98 plot BASE\n"
         "       tarnix98 --help | --version\n"
         "\n"
         "  eval     evaluates every sweep point of DECK; output files BASE.* (BASE: DECK\n"
         "           without .t98)\n"
         "  layer    writes the layer summary T98LAYER.TMP and prints it\n"
         "  profile  writes the layer summary and the index profile BASE.ip\n"
         "  overlap  overlap integrals of REF.nf with each FILE.nf (at most 20) into REF.ovp\n"
         "  merge    joins the files of N shares of one sweep into the files of a single run\n"
         "  plot     draws the figures of the files of BASE with gnuplot: BASE_profile,\n"
         "           BASE_farfield, BASE_sweep (.svg, with the script .gp and data .dat)\n"
         "\n"
         "  -o, --output BASE   output base name\n"
         "  -j, --jobs N        threads for independent sweep points (default: all cores)\n"
         "  --shard K/N         evaluate share K of N of the points into BASE.shardK-of-N\n"
         "  --shards N          the number of shares to merge\n"
         "  --matdb DIR         the refractive-index database for LAYER MAT= (a clone of the\n"
         "                      refractiveindex.info database; default: $TARNIX98_MATDB, else\n"
         "                      the pages bundled with the program)\n"
         "  --                  ends the options\n"
         "\n"
         "Never reads or writes tarnix98.cfg and never waits for a key. Exit status: 0 success,\n"
         "1 deck or run failure, 2 usage error, 130 interrupted.\n";
}

Progress::Progress(std::ostream& err, bool terminal, std::function<Clock::time_point()> now)
    : err_(err), terminal_(terminal), now_(std::move(now)), start_(now_()) {
  // Setting last_ one second back lets the first terminal update draw at once instead of waiting
  // out the 250 ms gap.
  last_ = start_ - std::chrono::seconds(1);
}

std::string Progress::line(long done, long total) const {
  const double secs = std::chrono::duration<double>(now_() - start_).count();
  // Before any time has passed or any point is done, the rate is 0 and only the counts are shown.
  const double rate = secs > 0 ? static_cast<double>(done) / secs : 0;
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, "%ld/%ld points", done, total);
  if (rate > 0) {
    // Example: done 50 of 200 after 10 s gives 5 points/s and 150/5 = 30 s left, shown as "0:00:30
    // left".
    const long left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n),
                       ", %.1f points/s, %ld:%02ld:%02ld left", rate, left / 3600, left / 60 % 60,
                       left % 60);
  }
  return buf;
}

void Progress::update(long done, long total) {
  const Clock::time_point t = now_();
  if (total <= 0) return;
  if (terminal_) {
    // Redraws at most every 250 ms, but the final count is always drawn.
    if (done < total && t - last_ < std::chrono::milliseconds(250)) return;
    last_ = t;
    // "\r" returns to the start of the line and "\033[K" erases the rest of it, so a shorter line
    // leaves nothing behind.
    err_ << "\r" << line(done, total) << "\033[K";
    drawn_ = true;
    // At completion the line is ended with a newline, so later text starts on a fresh line.
    if (done >= total) clear();
    err_.flush();
    return;
  }
  // Without a terminal, one line is printed each time a new tenth is reached. For 200 points that
  // means lines at 20, 40 and so on.
  const int tenth = static_cast<int>(done * 10 / total);
  if (tenth > tenth_) {
    tenth_ = tenth;
    err_ << line(done, total) << "\n";
    err_.flush();
  }
}

void Progress::clear() {
  // Ends the line only if a terminal line is on screen; tenth lines already end with their own
  // newline.
  if (!drawn_) return;
  err_ << "\n";
  err_.flush();
  drawn_ = false;
}

int run(const std::vector<std::string>& argv, state::State& s, std::ostream& out, std::ostream& err,
        bool err_terminal) {
  const Args a = parse(argv);
  if (!a.error.empty()) {
    err << "tarnix98: " << a.error << "\nTry 'tarnix98 --help'.\n";
    return kUsage;
  }
  if (a.verb == "help") {
    out << usage();
    return kOk;
  }
  // Must come before the version output, which prints fields of s.info.
  state::INITIALV(s);
  // An explicit --matdb comes first, then the environment variable. getenv may return null when
  // the variable is not set.
  const std::filesystem::path matdb =
      materials::choose_root(a.matdb, std::getenv(materials::kDatabaseVariable));
  // Only an explicit --matdb is validated here; a root taken from the environment or the default
  // is not.
  if (!a.matdb.empty() && !materials::is_database(matdb)) {
    err << "tarnix98: --matdb: no refractive-index database in " << a.matdb
        << " (neither it nor its folder database/ holds catalog-nk.yml)\nTry 'tarnix98 --help'.\n";
    return kUsage;
  }
  s.materials.library = materials::Library(matdb);
  if (a.verb == "version") {
    // The first character of PROGRAM and of REVDATE is dropped.
    out << state::trim_right(s.info.PROGRAM.substr(1)) << " " << state::trim_right(s.info.VERSION)
        << ", " << state::trim_right(s.info.REVDATE.substr(1)) << "\n";
    return kOk;
  }
  Progress progress(err, err_terminal);
  BatchConsole con(err, &progress);
  s.io.set_console(con);
  s.io.run().set_unattended(true);
  Run r{a, s, out, err, con, progress};
  int status = kOk;
  // Its lifetime spans the whole dispatch, so a signal at any point during the verb can be seen
  // afterwards through stop_signal.
  const state::StopSignals stop_signals;
  try {
    status = r.dispatch();
  } catch (const state::ProgramEnd& e) {
    progress.clear();
    // An end through ProgramEnd is never a success; a status of 0 is turned into kFailed.
    status = e.status == 0 ? kFailed : e.status;
  }
  // Checked after the verb's status, so an interruption overrides it.
  if (const int sig = s.io.run().stop_signal(); sig != 0) {
    progress.clear();
    err << "tarnix98: " << a.verb << ": interrupted by signal " << sig
        << (a.verb == "merge"  ? "; the earlier files are as they were\n"
            : a.verb == "plot" ? "; the earlier figures, scripts and data files are as they were\n"
                               : "; the output files hold the points finished before it\n");
    // Per the usage text, an interrupted run exits with 130.
    return state::signal_status(sig);
  }
  return status;
}

int main(int argc, char** argv) {
  // Drops the program's own name.
  std::vector<std::string> args(argv + 1, argv + argc);
  auto s = std::make_unique<state::State>();
  // A terminal on stderr (descriptor 2) gets the redrawn progress line; anything else gets one
  // line per tenth.
  return run(args, *s, std::cout, std::cerr, ::isatty(2) != 0);
}

}  // namespace cli
