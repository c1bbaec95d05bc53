// Structure and layer sweep drivers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/state.h"

namespace sweeps {

// Counts the sweeps of the deck just read, as an evaluation needs them: NLOOP.NLOOPZ (1 when
// any structure-sweep entry has a parameter code), NLOOP.LOOPN (layer-sweep entries, not
// levels) and LASTM.XLASTLOOP (the highest level with an entry).
void count_sweeps(state::State& s);

// Runs every point of the deck's sweeps, starting at structure level `level` (always 1).
void LOOPZSUB(state::State& s, int level);

// Before the sweeps of a stack with database layers (LAYER MAT=): builds the stack of every
// structure point once on a copy of the state, so that a wavelength outside a page's range
// ends the evaluation before any file is written. False, with ERR as the failing layer pass
// left it. LOOPZSUB and EVALUATE call it first.
bool check_material_points(state::State& s);

// Runs layer-sweep level m (and the levels inside it) for structure point iz.
void LOOPX(state::State& s, int iz, int& m);

// How a whole evaluation runs (the batch front end sets these; the shell uses the defaults).
struct Options {
  // Threads computing points; more than one only when the points are independent.
  int jobs = 1;
  // Share K of N of the sweep points (contiguous, in sweep order); 0/0 is the whole sweep.
  // A share's output goes to `shard_file` (see merge_shards) instead of the output files.
  int shard = 0, shards = 0;
  std::string shard_file;
  // The run a share belongs to, written into its file: the hash of the deck's text, then
  // what merge_shards calls the owner (the program version and the resolved output base).
  std::string identity;
  bool dots = true;  // the shell's "." per point on the console
  // Called after each point is written: points done, points of this run.
  std::function<void(long, long)> progress;
  // One-off notes for the user (why points run in order).
  std::function<void(const std::string&)> note;
};

// True when every point of the deck just read is searched afresh, so points may be computed
// in any order.
bool independent_points(const state::State& s);

// Number of innermost points the sweeps of the deck just read will evaluate (count_sweeps
// first). Walks a copy of the state; the state itself is unchanged.
long count_points(const state::State& s);

// A whole evaluation of the deck just read: counts the sweeps, then runs every point (or
// the points of one share). Files, console text and errors are exactly those of LOOPZSUB.
// A stop signal ends the walk between points (see state::StopSignals); the points handed out
// before it are written. Ends by ProgramEnd when a point ends the program.
void EVALUATE(state::State& s, const Options& o);

// Most shares a sweep may be split into (--shard, --shards) and most points a share may say
// its run has.
constexpr int kMaxShares = 100000;
constexpr long kMaxSharePoints = 1000000000000L;

// The file of share k of n of the output base `base`: BASE.shardK-of-N.
std::string shard_name(const std::string& base, int k, int n);

// Joins the `n` share files of `base` (share k named shard_name(base, k, n), or `name(k)`
// when given) into the output of a single run on s.io. Every output file name is `base` and
// the extension and split suffix the share's record gives under the share's own base; a
// record naming any other file, a share whose identity does not end with `owner` (when not
// empty) or differs from share 1's, and an output that is one of the shares are refused.
// Returns an empty string, or what is wrong (a missing, foreign or damaged share, a file that
// could not be written completely, naming each); the files are put in place together only
// when all of them were written, so on any failure, and on a stop request (which returns ""),
// the earlier files stay as they were. `status` is the run's end status (0, or that of the
// point that ended the program, never 0 then) and s.err the run's error. The per-mode rows of a
// run with identities (OUTPUT MODEID=1) are given them by s.io's tracker
// (sweeps::identity_tracker, set by the caller); without one such a share cannot be written.
std::string merge_shards(state::State& s, const std::string& base, int n, const std::string& owner,
                         int& status, const std::function<std::string(int)>& name = {});

// What an evaluation's tally tells the user: a line for points without any mode and for
// points whose stack had a layer without an index (empty when every point found a mode).
// `failed` is set when the run must end with a failure status: a layer without an index at
// any point, or no mode at any point.
std::vector<std::string> tally_report(const state::RunTally& t, bool& failed);

}  // namespace sweeps
