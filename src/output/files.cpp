// FILES: names, opens and empties the output file set of an evaluation.
#include "output/files.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "output/codes.h"
#include "output/modes.h"
#include "output/report.h"

namespace output {

namespace {

using state::State;

const char kHeadSlash[] = " Tarnix98 Error Report: ERROR OPENING FILE / FILE SHARING ERROR:";
const char kHeadBackslash[] = " Tarnix98 Error Report: ERROR OPENING FILE \\ FILE SHARING ERROR:";
const char kProblem[] = " > Possible problem: another program is currently using: ";
const char kProblemDb[] = " > Possbile problem: another program is currently using: ";
const char kProblemLy[] = " > Possible probelm: another program is currently using: ";

// Nothing of the new set is kept: the files opened before this one are abandoned.
[[noreturn]] void open_failure(State& s, const char* heading, const char* problem,
                               const std::string& name) {
  s.io.discard_staged();
  s.io.say(heading);
  s.io.say(problem + name);
  s.io.say("   Close the file in the other program and restart Tarnix98");
  s.io.say(" > Possible problem: directory does not exist.");
  s.io.blank();
  state::HITKEY(s.io);
}

// Opens unit n on a new file (the old file of the unit is closed first), with the creation
// line. The file is staged: it replaces an old file of its name when the set is committed.
void open_on(State& s, int n, const std::string& name, const char* heading) {
  close_unit_checked(s, n);
  if (!s.io.unit(n).open_staged(name)) open_failure(s, heading, kProblem, name);
  s.io.raw(" Created OUTPUT file:  ");
  s.io.say(name);
}

// Empties an existing file whose output is switched off, together with the rest of the set.
void empty_old(State& s, const std::string& name, const char* heading, const char* problem) {
  if (!state::file_exists(name)) return;
  if (!s.io.stage_empty(name)) open_failure(s, heading, problem, name);
}

std::string z_token(const State& s, int code) {
  const ZCode* c = zcode(code);
  if (c == nullptr) return {};
  return c->token + round_text(z_get(s, code) * c->scale);
}

std::string x_token(const State& s, int code, int layer) {
  const XCode* c = xcode(code);
  if (c == nullptr || !x_valid(s, code, layer)) return {};
  return c->token + round_text(x_get(s, code, layer) * c->scale);
}

// The split suffix: "_" and one token per swept value that tells this file set apart.
std::string split_suffix(const State& s) {
  const int split = s.fileflag.SPLTFL;
  const int nz = s.nloop.NLOOPZ, nx = s.nloop.LOOPN;
  std::string sfx = "_";
  for (int ii = 1; ii <= std::min(nz, 20); ++ii) {
    if (split == 1 && nx == 0 && ii == nz) continue;
    for (int iii = 1; iii <= z_entries(s, ii); ++iii) sfx += z_token(s, s.loopz.ILZ(ii, iii));
  }
  for (int ii = 1; ii <= nx; ++ii) {
    if (split == 1 && ii == nx) continue;
    for (int iii = 1; iii <= x_entries(s, ii); ++iii)
      sfx += x_token(s, s.loop.ILX(ii, iii), s.loop.LAYCH(ii, iii));
  }
  return sfx;
}

// Refuses a file set whose names the system cannot take or that would replace an input of
// the run, before any file of the set is opened or emptied.
void check_names(State& s, std::initializer_list<const std::string*> names) {
  for (const std::string* n : names) {
    if (state::name_too_long(*n)) {
      s.io.say(" Tarnix98 Error Report: ERROR OPENING FILE / FILE NAME TOO LONG:");
      s.io.say(" > The name is longer than the system allows for a file: " + *n);
      s.io.say("   Shorten the output name or split by fewer sweep values, and restart Tarnix98");
      s.io.blank();
      state::HITKEY(s.io);
    }
    const std::string input = replaced_input(s, *n);
    if (!input.empty()) {
      s.io.say(" Tarnix98 Error Report: OUTPUT FILE WOULD REPLACE AN INPUT FILE:");
      s.io.say(" > " + *n + " is the input file " + input);
      s.io.say("   Choose another output name and restart Tarnix98");
      s.io.blank();
      state::HITKEY(s.io);
    }
  }
}

}  // namespace

std::string replaced_input(const State& s, const std::string& name) {
  for (const std::string& input :
       {state::trim_right(s.filesm.TFILE), std::string(state::kEditScratchFile)}) {
    if (state::same_file(name, input)) return input;
  }
  return {};
}

void FILES(State& s) {
  state::FILEFLAG& ff = s.fileflag;
  state::FILESM& fm = s.filesm;
  if (ff.OPENF == 0) {  // the first set of an evaluation
    fm.SUFFIXES.clear();
    fm.SETS = 0;
  }
  ff.OPENF = 1;
  ++fm.SETS;
  const std::string base = state::trim_right(fm.IFILE);
  std::string sfx = ff.SPLTFL > 0 ? split_suffix(s) : std::string();
  // Points whose values round to the same tokens would overwrite each other's files: a suffix
  // already given out in this evaluation is told apart by the number of its set.
  if (!sfx.empty() && !fm.SUFFIXES.insert(sfx).second) {
    sfx += "_P" + std::to_string(fm.SETS);
    fm.SUFFIXES.insert(sfx);
  }
  fm.DFILE = base + ".db" + sfx;
  fm.NFILE = base + ".nf" + sfx;
  fm.FFILE = base + ".ff" + sfx;
  fm.OFILE = base + ".ot" + sfx;
  fm.LFILE = base + ".ly" + sfx;
  fm.modes_file = base + ".modes" + sfx;

  check_names(s, {&fm.OFILE, &fm.DFILE, &fm.LFILE, &fm.NFILE, &fm.FFILE});

  s.io.blank();
  s.io.blank();

  if (ff.MODOUT > 0) {
    open_on(s, 4, fm.OFILE, kHeadBackslash);
  } else {
    empty_old(s, fm.OFILE, kHeadBackslash, kProblem);
  }
  if (ff.DBOUT > 0) {
    open_on(s, 10, fm.DFILE, kHeadSlash);
  } else {
    empty_old(s, fm.DFILE, kHeadSlash, kProblemDb);
  }
  if (ff.LYROUT > 0) {
    open_on(s, 3, fm.LFILE, kHeadSlash);
  } else {
    empty_old(s, fm.LFILE, kHeadSlash, kProblemLy);
  }

  if (s.plot.NFPLT > 0 && ff.NFOUT > 0) {
    open_on(s, 5, fm.NFILE, kHeadSlash);
    if (s.plot.IFFPLT > 0 && ff.FFOUT > 0) {
      open_on(s, 6, fm.FFILE, kHeadSlash);
    } else {
      empty_old(s, fm.FFILE, kHeadSlash, kProblem);
      s.outflag.FWHPFO = 0;
    }
  } else {
    empty_old(s, fm.NFILE, kHeadSlash, kProblem);
    empty_old(s, fm.FFILE, kHeadSlash, kProblem);
    s.outflag.FWHPFO = 0;
    s.outflag.FWHPNO = 0;
  }

  if (ff.MODTAB > 0) {
    open_on(s, kModesUnit, fm.modes_file, kHeadSlash);
  } else {
    empty_old(s, fm.modes_file, kHeadSlash, kProblem);
  }

  // With a single sweep level there is nothing to split by: one file set serves every point.
  if (s.nloop.NLOOPZ + s.nloop.LOOPN == 1 && ff.SPLTFL < 2) ff.SPLTFL = 0;
}

[[noreturn]] void write_failure(State& s, const std::string& name) {
  write_failure(s, std::vector<std::string>{name});
}

[[noreturn]] void write_failure(State& s, const std::vector<std::string>& names) {
  s.io.say(" Tarnix98 Error Report: ERROR WRITING FILE:");
  for (const std::string& name : names)
    s.io.say(" > Possible problem: the disk is full or the file was removed: " + name);
  s.io.say(names.size() == 1
               ? "   The file is incomplete. Free some space and restart Tarnix98"
               : "   These files are incomplete. Free some space and restart Tarnix98");
  s.io.blank();
  state::HITKEY(s.io);
}

void close_unit_checked(State& s, int n) {
  state::Unit& u = s.io.unit(n);
  if (!u.is_open()) return;
  if (!u.close()) write_failure(s, u.name());
}

void close_result_files(State& s) {
  std::vector<std::string> failed;
  for (int n : kResultUnits) {
    state::Unit& u = s.io.unit(n);
    if (u.is_open() && !u.close()) failed.push_back(u.name());
  }
  if (!failed.empty()) write_failure(s, failed);
}

void commit_result_files(State& s) {
  if (!s.io.any_staged()) return;
  std::vector<std::string> failed, incomplete;
  if (!s.io.commit_staged(failed, &incomplete)) {
    if (!incomplete.empty()) {
      // The first point could not be written whole: the earlier set stays as it was.
      s.io.discard_staged();
      write_failure(s, incomplete);
    }
    s.io.say(" Tarnix98 Error Report: ERROR REPLACING FILE:");
    for (const std::string& name : failed)
      s.io.say(" > The new file could not take the place of: " + name);
    s.io.blank();
    state::HITKEY(s.io);
  }
}

bool result_file_failed(State& s) {
  for (int n : kResultUnits)
    if (s.io.unit(n).failed()) return true;
  return false;
}

}  // namespace output