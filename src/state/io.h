// Console and file channels: the seams through which every part talks to the outside.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/files.h"
#include "state/lines.h"
#include "state/run.h"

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

class Unit;

// A staged file that was closed complete and waits under its temporary name for the commit.
struct HeldFile {
  std::string name, tmp, target;
  bool failed = false;     // a write or the close failed
  bool confirmed = false;  // its set reached a commit (see Io::hold_commits)
};

// A stretch of output held in memory: console text and file operations in the order they
// happened, so that a sweep point computed on another thread (or on another machine) is
// written later exactly as if it had been written at once. See Io::record and Io::replay.
struct Record {
  // Track: a point's per-mode rows waiting for their identities (state/tracked.h), turned into
  // rows by the Io that writes the file (Io::track).
  enum class Kind : unsigned char {
    Console,
    Open,
    Stage,
    Put,
    Close,
    Empty,
    Commit,
    Discard,
    Track
  };
  struct Op {
    Kind kind;
    int unit;                 // 1..10 for Open, Stage, Put and Close; 0 otherwise
    std::size_t begin, size;  // its text in `data`
  };
  // An operation read in place from the text form.
  struct View {
    Kind kind;
    int unit;
    std::string_view text;
  };
  std::vector<Op> ops;
  std::string data;  // the texts of the operations, one after the other
  std::string_view text(const Op& op) const { return {data.data() + op.begin, op.size}; }
  // Appends an operation; with `newline`, a '\n' after the text (a whole line in one step).
  void add(Kind k, int unit, std::string_view text, bool newline = false);
  // Empties the record and keeps its memory for the next one.
  void clear() {
    ops.clear();
    data.clear();
  }
  // A line-oriented text form (for shard files): "R <count>", then each operation as its
  // letter, unit, text length, the text and a line end. write_to(Unit&) streams it to a file.
  void write_to(std::string& out) const;
  void write_to(Unit& out) const;
  // Readers of the text form; false on a malformed or truncated text. read_count and read_op
  // read in place, without copying the texts: read_count the head, then read_op once for
  // each operation.
  static bool read_from(std::string_view& in, Record& r);
  static bool read_count(std::string_view& in, std::size_t& count);
  static bool read_op(std::string_view& in, View& op);
};

// One sequential output file (a Fortran unit): buffered, remembers write failures.
// While its Io records, the unit writes nothing to disk and appends to the record instead.
class Unit {
 public:
  Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  ~Unit();

  // Creates or replaces the file at once; false when it cannot be opened.
  bool open_replace(const std::string& name);
  // Opens a new file for `name` that takes the old file's place only at commit(): until
  // then it is written under a unique temporary name beside the file (beside the target of
  // a symbolic link), so the old file stays whole. A device, a pipe or any other file that
  // is not a plain file is written directly. False, with nothing changed, when the file
  // cannot be created or an existing one may not be written by this user.
  bool open_staged(const std::string& name);
  // Hands the buffered text to the system; false when any write so far failed.
  bool flush();
  // Renames a staged file into place; it stays open for writing. True when nothing waits.
  bool commit();
  // Written under its temporary name, waiting for commit().
  bool staged() const { return !tmp_.empty(); }
  // The file the unit writes now: the temporary name while staged, else the name.
  const std::string& path() const { return tmp_.empty() ? name_ : tmp_; }
  // Its set reached a commit while commits were held (Io::hold_commits).
  bool confirmed() const { return confirmed_; }
  // Flushes and closes; false when any write or the close failed. A staged file that was
  // never committed is removed: closing it abandons it and the old file stays.
  bool close();
  bool is_open() const { return f_ != nullptr || recorded_open_; }
  // Flushes and closes a staged file without abandoning it: its temporary name and the file it
  // replaces are handed to `held` for a later commit (see Io::hold_commits). False when any
  // write or the close failed; the temporary is handed over even then.
  bool close_held(std::vector<HeldFile>& held);
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }

  // Remembers how much of the file is written (mark) and cuts the file back to that (rollback):
  // a sweep point abandoned part way leaves nothing of itself. A unit opened again since its
  // mark, recording, or on a file that cannot be cut (a pipe, a device) is left alone.
  void mark();
  void rollback();

  // Writes text without ending the line.
  void put(std::string_view text);
  // Writes text that also stands at `offset` in the open file `fd`: the system copies it
  // from there (no pass through this process's memory) where it can, else it is written
  // as put(text) does.
  void put_copy(std::string_view text, int fd, long offset);
  // Writes text and ends the line.
  void line(std::string_view text);

 private:
  friend class Io;
  std::FILE* f_ = nullptr;
  std::string name_;
  std::string tmp_, target_;  // a staged file's temporary name and the file it replaces
  bool failed_ = false;
  Record* rec_ = nullptr;  // set while recording
  int number_ = 0;
  bool recorded_open_ = false;
  bool confirmed_ = false;
  long long mark_ = -1;
};

// Gives the rows of the per-mode table their identities, in the order the rows are written:
// it keeps what it needs of the point written before.
class RowTracker {
 public:
  virtual ~RowTracker() = default;
  // The rows of one point as written (each ended by a line end) from the text form of
  // state/tracked.h; false when the text cannot be read. `warning` gets a console line when the
  // point's modes could not be matched (its work over the tracker's limit).
  virtual bool rows(std::string_view tracked, std::string& out, std::string& warning) = 0;
};

// The console and the numbered output units of one run.
//   3 layer summary (.ly), 4 listing (.ot), 5 near fields (.nf), 6 far fields (.ff),
//   7 per-mode table (.modes), 9 scratch layer summary (T98LAYER.TMP), 10 result table (.db).
class Io {
 public:
  Io();
  explicit Io(Console& con);
  // A copy talks to the same console, with the same run control, but has no file of its own
  // open: it exists so that a worker thread can own a copy of the case state (see record).
  Io(const Io& other);
  Io& operator=(const Io& other);
  // Held files never committed are abandoned (their temporaries removed).
  ~Io();

  Console& con() { return *con_; }
  void set_console(Console& con) { con_ = &con; }

  // Raw text on the console, no line end.
  void raw(std::string_view text);
  // A list-directed console line: one blank, then the text.
  void say(std::string_view text);
  // An empty list-directed line.
  void blank() { raw("\n"); }
  // The bell as a line of its own.
  void bell();
  // Reads a console line; end of input ends the program. In an unattended run nobody can
  // answer: the question is reported as an error and the program ends with a failure status.
  std::string read_line();

  // Unit n, 1..10.
  Unit& unit(int n);
  // The staged file set. An empty file that replaces `name` when the set is committed (the
  // old contents of a switched-off output); false when it cannot be created.
  bool stage_empty(const std::string& name);
  // True when some unit or empty replacement waits for commit_staged().
  bool any_staged() const;
  // Flushes every staged file; the names of those whose writing failed (a full disk) are added
  // to `incomplete`. True when every staged file was written completely so far.
  bool staged_complete(std::vector<std::string>& incomplete);
  // Renames every staged file into place together; the names that failed are added to
  // `failed`. Empty replacements are closed once in place. Nothing is renamed when a staged
  // file is incomplete (staged_complete): its name is added to `failed` and to `incomplete`
  // when given, and the set stays staged for the caller to abandon.
  bool commit_staged(std::vector<std::string>& failed,
                     std::vector<std::string>* incomplete = nullptr);
  // While held, a replayed commit only checks that the staged files are complete, and a
  // replayed close of a staged file keeps its temporary (Unit::close_held): the whole output
  // is put in place by one commit_staged at the end, or abandoned by discard_staged.
  // A held commit marks the files staged so far as confirmed; drop_unconfirmed abandons the
  // others (a set whose first point never ended, as in the run that was recorded).
  void hold_commits(bool hold) { hold_ = hold; }
  void drop_unconfirmed();
  // Abandons every staged file: the temporaries are removed, the old files stay.
  void discard_staged();

  // The run's control record: unattended or not, its failure status, stop requests.
  RunControl& run() { return run_; }
  const RunControl& run() const { return run_; }

  // Recording: from now on console text and every file operation go to `rec` (nullptr ends
  // recording); nothing is written, opened or renamed. `like`, when given, is the Io whose
  // open units this one pretends to have open (same names). While recording, a staged set
  // always counts as waiting, and committing it is recorded.
  void record(Record* rec, const Io* like = nullptr);
  bool recording() const { return rec_ != nullptr; }

  // The identities of the per-mode table's rows: the tracker of the files this Io writes (a
  // copy of the Io has none), replaced at the start of every evaluation.
  void set_tracker(std::unique_ptr<RowTracker> t) { tracker_ = std::move(t); }
  // A point's rows waiting for their identities (state/tracked.h): recorded as they are while
  // recording; else given their identities and written to unit n (an open unit only, like
  // Unit::put). False when there is no tracker or the text cannot be read: nothing is written
  // and the unit counts as failed. A point the tracker could not match is written with new
  // identities, after its warning on the console; an unattended run then fails (run().fail).
  bool track(int n, std::string_view tracked);

  // Performs a record on the console and the files. Stops at the first operation that fails
  // (an open, a close, a commit) and returns it; nullptr when everything succeeded.
  const Record::Op* replay(const Record& r);
  // Performs one operation; false when it failed. With `fd`, the text of the operation also
  // stands in that open file, `base` being the address of the file's first byte (a mapped
  // file): long texts are copied file to file (Unit::put_copy).
  bool replay(const Record::View& op, int fd = -1, const char* base = nullptr);

 private:
  void init_units();
  Record* rec_ = nullptr;
  std::unique_ptr<StdConsole> own_;
  Console* con_;
  std::unique_ptr<Unit[]> units_;
  std::vector<std::unique_ptr<Unit>> empties_;
  std::vector<HeldFile> held_;
  bool hold_ = false;
  RunControl run_;
  std::unique_ptr<RowTracker> tracker_;
};

// The exit prompt after an error report: asks for Enter, then ends the program with a
// failure status. An unattended run does not wait.
[[noreturn]] void HITKEY(Io& io);

bool file_exists(const std::string& name);

// Text helpers for fixed-length fields.
std::string trim_right(std::string_view s);
std::string pad(std::string_view s, std::size_t width);  // blank-padded or cut to width

}  // namespace state
