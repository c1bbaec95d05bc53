// TARNIX, the main program: start-up, the prompt loop, the command table and automatic mode.
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "deck/rdnpt.h"
#include "materials/library.h"
#include "output/files.h"
#include "output/format.h"
#include "overlap/overlap.h"
#include "plot/plot.h"
#include "shell/commands.h"
#include "shell/config.h"
#include "shell/edit.h"
#include "shell/shell.h"
#include "shell/view.h"
#include "state/lock.h"
#include "sweeps/sweeps.h"

namespace shell {
namespace {

const std::string kStars(72, '*');
const std::string kDashes(72, '-');
constexpr const char* kPrompt = " Tarnix98 BETA v1.1> ";

// The banner picture (41 columns, the first one blank) and the text beside it. Lines 8 to
// 10 of the text column hold the program's name, version and date.
constexpr std::array<const char*, 15> kPicture = {
    "",
    "      ____________________________",
    "     |        p-contact           |",
    "     |____________________________|",
    "     |        p-cladding          |  .",
    "     |____________________________| ..",
    "     |        guide               |...",
    "     |~~~~~~~ active wells ~~~~~~~|===>",
    "     |        guide               |...",
    "     |____________________________| ..",
    "     |        n-cladding          |  .",
    "     |____________________________|",
    "     |        substrate           |",
    "     |____________________________|",
    "",
};
constexpr std::array<const char*, 15> kCredits = {
    "",
    "  Guided modes of planar",
    "  multilayer optical waveguides",
    "",
    "  Complex eigenvalue search,",
    "  near and far fields,",
    "  confinement factors",
    nullptr,
    nullptr,
    nullptr,
    "",
    "  Type COMMANDS for the command",
    "  list, HELP for the manual.",
    "",
    "",
};

// The shell's working fields for the whole run.
struct Session {
  state::State& s;
  std::string AUTOCALC = "MANUAL";
  std::string AUTOCMD = "NONE";
  bool AC = false;
  Words w;
};

bool starts(const std::string& cmd1, const char* word, std::size_t n) {
  return state::pad(cmd1, kCmd1Width).compare(0, n, word, n) == 0;
}

void not_found(state::Io& io, const std::string& name) {
  io.bell();
  io.say("FILE NOT FOUND: " + state::trim_right(name));
}

// The report of a deck or sweep error: bell, bell, the message in 72 columns and its note.
void show_error(state::State& s) {
  s.io.bell();
  s.io.bell();
  s.io.say(state::pad(s.err.ERRMES, 72));
  if (!s.err.NOTE.empty()) s.io.say(s.err.NOTE);
}

void clear_error(state::State& s) {
  s.err.NERR = 0;
  s.err.ERRMES.clear();
  s.err.NOTE.clear();
}

// Reads the active deck. A missing file is reported (false; in an unattended run the
// program ends); a deck error is shown and ends the program through the exit prompt.
bool read_deck(Session& z, bool test_exists) {
  state::State& s = z.s;
  if (test_exists && !state::file_exists(s.filesm.TFILE)) {
    not_found(s.io, s.filesm.TFILE);
    if (s.io.run().unattended()) throw state::ProgramEnd{state::kStatusFailure};
    s.io.run().fail();
    return false;
  }
  deck::RDNPT(s, s.filesm.TFILE);
  if (s.err.NERR != 0) {
    show_error(s);
    clear_error(s);
    state::HITKEY(s.io);
  }
  return true;
}

// False, after the reason on the screen, when a typed name cannot be a file name.
bool names_usable(state::Io& io, std::initializer_list<std::string> names,
                  bool blanks_allowed = false) {
  for (const std::string& n : names) {
    const std::string problem = state::name_problem(n, blanks_allowed);
    if (!problem.empty()) {
      io.bell();
      io.say(problem + ": nothing done");
      return false;
    }
  }
  return true;
}

void usage_outfile(state::Io& io) {
  io.blank();
  io.say(" Usage: OUTFILE <filename>");
  io.blank();
  io.say(" [Where <filename> is the file prefix (no extension please)]");
  io.blank();
}

void usage_infile(state::Io& io) {
  io.blank();
  io.say(" Usage:  INFILE <input-filename> [<output-filename>]");
  io.blank();
  io.say(" [Where <input-filename> is the input file (*.t98) ]");
  io.say(" [and <output-filename> is the file prefix for the ]");
  io.say(" [output files (no extension please).              ]");
  io.say(" [The <output-filename> is optional. if it is not  ]");
  io.say(" [present, the default will be the <input-filename>]");
  io.say(" [prefix.                                          ]");
  io.blank();
}

void commands_box(state::Io& io) {
  io.blank();
  io.say(kStars);
  io.say("Commands - Command Summary            Infile  - Set Active Input File");
  io.say("Help     - On-Line Help               Outfile - Set Active Output File");
  io.say("About    - About Tarnix98             Eval    - Evaluate Active File");
  io.say("View     - View any file              Layer   - View Layer Summary");
  io.say("Profile  - Create index profile file  Cricket - Toggle * in output files");
  io.say("Overlap  - Compute Overlap Integral   Quit    - Quit the program");
  io.say("Example  - View example input file    Exit    - Quit the program");
  io.blank();
  io.say("                 [See HELP command for usage and examples] ");
  io.say(kStars);
  io.blank();
}

void page(state::State& s, const std::string& name) {
  int status = 0;
  VIEW(s, name, status);
}

// Takes the lock of an output base name for the command that writes its files. When another
// run holds it, the command is refused (a failure of the run). A lock file that cannot be
// created is no refusal: the outputs' own opens then report what is wrong.
bool lock_base(state::State& s, state::OutputLock& lock, const std::string& base) {
  if (lock.acquire(state::trim_right(base)) != state::OutputLock::Result::Busy) return true;
  s.io.bell();
  s.io.say(" Tarnix98 Error Report: OUTPUT FILES IN USE:");
  s.io.say(" > Another Tarnix98 run is writing the files of: " + state::trim_right(base));
  s.io.say("   Wait until it ends, or choose another output name.");
  s.io.blank();
  s.io.run().fail();
  return false;
}

void cmd_eval(Session& z) {
  state::State& s = z.s;
  state::Io& io = s.io;
  state::OutputLock lock;
  if (!lock_base(s, lock, s.filesm.IFILE)) return;
  if (!read_deck(z, true)) return;
  io.blank();
  io.say(" Processing File...");
  sweeps::count_sweeps(s);
  s.fileflag.OPENF = 0;
  s.modes_uncertain = 0;
  s.tally = {};
  sweeps::LOOPZSUB(s, 1);
  if (!z.AC) io.blank();
  // Points without modes are counted; a run without any mode, or with a layer the material
  // models gave no index, fails.
  bool failed = false;
  if (s.err.NERR == 0) {
    const std::vector<std::string> lines = sweeps::tally_report(s.tally, failed);
    if (!lines.empty() && z.AC) io.blank();  // after the progress dots
    for (const std::string& l : lines) io.say(" Tarnix98: " + l + ".");
    if (failed && !s.io.run().unattended()) s.io.run().fail();
  }
  // An unattended run whose complete mode search missed modes (warned about already) fails.
  if (s.io.run().unattended() && (s.modes_uncertain > 0 || failed) && s.err.NERR == 0)
    throw state::ProgramEnd{state::kStatusFailure};
  if (s.err.NERR != 0) {
    show_error(s);
    if (s.io.run().unattended()) throw state::ProgramEnd{state::kStatusFailure};
    s.io.run().fail();
    clear_error(s);
    io.blank();
  }
}

// LAYER and PROFILE: the short layer summary of the active deck, then the profile or a page.
void cmd_layer(Session& z, bool profile, bool show) {
  state::State& s = z.s;
  state::OutputLock lock;
  if (profile && !lock_base(s, lock, s.filesm.IFILE)) return;
  if (!read_deck(z, true)) return;
  const bool written =
      (!profile || refuse_input_clash(s, state::trim_right(s.filesm.IFILE) + ".ip", kLayerFile)) &&
      write_layer_file(s);
  if (!written) {
    s.io.run().fail();
    return;
  }
  if (profile) {
    output::IPROFILE(s, s.filesm.IFILE);
  } else if (show) {
    page(s, kLayerFile);
  }
}

void run_overlap(state::State& s, const std::string& reference,
                 const std::vector<std::string>& files) {
  const std::string OOFILE = overlap_name(reference);
  state::OutputLock lock;
  if (!lock_base(s, lock, OOFILE.substr(0, OOFILE.size() - 4))) return;
  s.io.say("Computing Overlap Integral for: " + reference);
  s.io.say(" Output filename: " + OOFILE);
  overlap::OLAP(s, reference, OOFILE, static_cast<int>(files.size()), files);
}

void cmd_overlap(Session& z) {
  state::State& s = z.s;
  state::Io& io = s.io;
  if (z.w.CMD2.empty()) {
    io.blank();
    io.say(" Usage: OVERLAP <reference-filename>.nf");
    io.blank();
    return;
  }
  if (!names_usable(io, {z.w.CMD2})) return;
  io.blank();
  io.raw(" Comparison Files: 20 max, (!) to cancel, (.) to signify end of list\n");
  std::vector<std::string> OCMPFILES;
  while (OCMPFILES.size() < static_cast<std::size_t>(kMaxCompare)) {
    io.raw(" File" + output::edit_I(2, static_cast<long>(OCMPFILES.size() + 1)) + ":  ");
    bool found = false;
    std::string v;
    while (!found) v = list_value(io.read_line(), found);  // blank lines are skipped
    if (v == "!") return;
    if (v == ".") break;
    if (v.size() > kNameWidth) {
      io.say("File names have at most 72 characters");
      continue;
    }
    if (!names_usable(io, {v}, true)) continue;
    OCMPFILES.push_back(v);
  }
  run_overlap(s, z.w.CMD2, OCMPFILES);
}

void cmd_infile(Session& z) {
  state::State& s = z.s;
  if (z.w.CMD2.empty()) {
    usage_infile(s.io);
    return;
  }
  const std::string TEMPFILE = z.w.CMD2;
  if (!names_usable(s.io, {TEMPFILE, z.w.CMD3})) return;
  if (!state::file_exists(TEMPFILE)) {
    not_found(s.io, TEMPFILE);
    return;
  }
  s.filesm.TFILE = TEMPFILE;
  s.filesm.IFILE = z.w.CMD3.empty() ? deck_base(TEMPFILE) : z.w.CMD3;
  z.AUTOCALC = "MANUAL";
  z.AUTOCMD = "NONE";
  UPDATECFG(s, z.AUTOCALC, z.AUTOCMD);
  read_deck(z, false);
}

void cmd_edit(Session& z) {
  state::State& s = z.s;
  int flag = 0;
  EDIT(s, flag);
  // A deck that does not exist (nothing saved into a new name) is not read: the typed
  // lines then stay waiting for the next deck read.
  if (!state::file_exists(s.filesm.TFILE)) {
    not_found(s.io, s.filesm.TFILE);
    return;
  }
  deck::RDNPT(s, s.filesm.TFILE);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "a signal";
  }
}

constexpr const char* kPointsKept = " > The output files hold the points finished before the stop.";

// Runs a command that writes files with the stop signals caught. When one arrived, the
// command has already ended its work cleanly; the program says what the files hold (`kept`,
// nothing when the command said it itself) and ends with status 128 + n.
template <class Command>
void with_stop_signals(state::State& s, Command&& command, const char* kept = kPointsKept) {
  const state::StopSignals guard;
  command();
  if (const int sig = s.io.run().stop_signal(); sig != 0) {
    s.io.blank();
    s.io.say(std::string(" Tarnix98: STOPPED BY ") + signal_name(sig) + ".");
    if (*kept != '\0') s.io.say(kept);
    throw state::ProgramEnd{state::signal_status(sig)};
  }
}

// PLOT: the figures of the output base name's files; it reports what it could not draw and
// never fails the run.
void cmd_plot(Session& z) {
  state::Io& io = z.s.io;
  const plot::Report r = plot::plot_base(state::trim_right(z.s.filesm.IFILE));
  io.blank();
  for (const std::string& line : r.lines) io.say(line);
  io.blank();
}

// MATDB [folder]: shows or sets the refractive-index database of LAYER MAT= for the session;
// MATDB BUNDLED goes back to the pages bundled with the program.
void cmd_matdb(Session& z) {
  state::State& s = z.s;
  state::Io& io = s.io;
  const std::string& dir = z.w.CMD2;
  if (!dir.empty()) {
    const std::filesystem::path root =
        dir == "BUNDLED" ? materials::bundled_root() : std::filesystem::path(dir);
    if (!materials::is_database(root)) {
      io.bell();
      io.say(" No refractive-index database in " + dir + " (no catalog-nk.yml): nothing done");
      return;
    }
    s.materials.library = materials::Library(root);
  }
  io.say(" Refractive-index database (LAYER MAT=): " + s.materials.library.root().string());
}

// Runs one typed command; returns after it, or ends the program (QUIT, EXIT).
void dispatch(Session& z) {
  state::State& s = z.s;
  state::Io& io = s.io;
  const std::string& c = z.w.CMD1;
  if (starts(c, "QUIT", 4) || starts(c, "EXIT", 4)) {
    z.AUTOCALC = "MANUAL";
    z.AUTOCMD = "NONE";
    UPDATECFG(s, z.AUTOCALC, z.AUTOCMD);
    throw state::ProgramEnd{0};
  } else if (starts(c, "COMM", 4)) {
    commands_box(io);
  } else if (starts(c, "HELP", 4)) {
    page(s, "T98HELP.TXT");
  } else if (starts(c, "ABOU", 4)) {
    page(s, "T98ABOUT.TXT");
  } else if (starts(c, "EXAM", 4)) {
    page(s, "T98EXAMP.TXT");
  } else if (starts(c, "CRIC", 4)) {
    s.outflag.CRICKET = !s.outflag.CRICKET;
    io.say(s.outflag.CRICKET ? "CRICKET GRAPH = ON" : "CRICKET GRAPH = OFF");
    UPDATECFG(s, z.AUTOCALC, z.AUTOCMD);
  } else if (starts(c, "OVER", 4)) {
    with_stop_signals(s, [&] { cmd_overlap(z); });
  } else if (starts(c, "VIEW", 4)) {
    if (z.w.CMD2.empty()) {
      io.blank();
      io.say("Usage: VIEW <filename>");
      io.blank();
    } else {
      page(s, z.w.CMD2);
    }
  } else if (starts(c, "PLOT", 4)) {
    with_stop_signals(
        s, [&] { cmd_plot(z); }, "");  // PLOT's report says what was kept
  } else if (starts(c, "PROF", 4)) {
    with_stop_signals(s, [&] { cmd_layer(z, true, false); });
  } else if (starts(c, "LAYE", 4)) {
    with_stop_signals(s, [&] { cmd_layer(z, false, true); });
  } else if (starts(c, "OUT", 3)) {
    if (z.w.CMD2.empty()) {
      usage_outfile(io);
    } else if (names_usable(io, {z.w.CMD2})) {
      s.filesm.IFILE = z.w.CMD2;
      z.AUTOCALC = "MANUAL";
      z.AUTOCMD = "NONE";
      UPDATECFG(s, z.AUTOCALC, z.AUTOCMD);
    }
  } else if (starts(c, "IN", 2)) {
    cmd_infile(z);
  } else if (starts(c, "EDIT", 4)) {
    cmd_edit(z);
  } else if (starts(c, "EVAL", 4)) {
    with_stop_signals(s, [&] { cmd_eval(z); });
  } else if (starts(c, "MATD", 4)) {
    cmd_matdb(z);
  } else {
    io.say("Unrecognized Command");
  }
}

// The stored command of automatic mode, compared exactly as written.
void run_automatic(Session& z) {
  state::State& s = z.s;
  const std::string head = z.AUTOCMD.substr(0, 4);
  if (head == "EVAL") {
    s.io.say(kStars);
    cmd_eval(z);
  } else if (head == "LAYE") {
    cmd_layer(z, false, false);
  } else if (head == "PROF") {
    cmd_layer(z, true, false);
  } else if (head == "PLOT") {
    cmd_plot(z);
  } else if (head == "OVER") {
    std::string reference;
    std::vector<std::string> files;
    if (read_overlap_list(s, reference, files)) {
      run_overlap(s, reference, files);
    } else {
      s.io.run().fail();
    }
  } else {
    s.io.say("Unrecognized Command");
    s.io.run().fail();
  }
}

// Ends whatever a command left open when the program ends: a file set not yet committed is
// abandoned (the old files stay), every other file is flushed and closed.
void close_everything(state::State& s) {
  s.io.discard_staged();
  for (int n = 1; n <= 10; ++n) s.io.unit(n).close();
}

// The exit status of an unattended command that ended with `ended` (0 when it returned).
int unattended_status(state::State& s, int ended) {
  close_everything(s);
  return ended != 0 ? ended : s.io.run().status();
}

[[noreturn]] void main_loop(Session& z) {
  state::State& s = z.s;
  state::Io& io = s.io;
  for (;;) {
    io.say(kDashes);
    io.say("[Infile=" + state::trim_right(s.filesm.TFILE) +
           " : Outfile=" + state::trim_right(s.filesm.IFILE) + "]");
    clear_error(s);
    s.grin.LGRAD = 0;
    io.raw(kPrompt);
    z.w = split_command(io.read_line());
    if (!z.w.problem.empty()) {
      io.say(z.w.problem);
      continue;
    }
    dispatch(z);
  }
}

}  // namespace

Words split_command(const std::string& line) {
  Words w;
  const std::string l = state::trim_right(line);
  if (l.size() > kLineWidth) {
    w.problem = "Command line longer than 70 characters: nothing done";
    return w;
  }
  std::size_t i = 0;
  while (i < l.size() && l[i] != ' ') {
    char ch = l[i++];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    w.CMD1.push_back(ch);
  }
  if (w.CMD1.size() > kCmd1Width) w.CMD1.resize(kCmd1Width);
  auto next_word = [&]() {
    while (i < l.size() && l[i] == ' ') ++i;
    const std::size_t b = i;
    while (i < l.size() && l[i] != ' ') ++i;
    return l.substr(b, i - b);
  };
  if (w.CMD1.rfind("MATD", 0) == 0) {
    // A folder may be long and hold blanks: MATDB takes the rest of the line.
    while (i < l.size() && l[i] == ' ') ++i;
    w.CMD2 = l.substr(i);
    return w;
  }
  w.CMD2 = next_word();
  w.CMD3 = next_word();
  for (const std::string* word : {&w.CMD2, &w.CMD3}) {
    if (word->size() > kWordWidth) {
      w.problem = "Word longer than 30 characters: " + *word;
    }
  }
  return w;
}

void PONY(state::State& s, int FLAG) {
  state::Io& io = s.io;
  const state::INFO& info = s.info;
  io.say(kStars);
  for (std::size_t k = 0; k < kPicture.size(); ++k) {
    std::string text;
    if (k == 7) text = state::pad(info.PROGRAM, 20);
    if (k == 8) text = state::pad(info.VERSION, 20);
    if (k == 9) text = state::pad(info.REVDATE, 20);
    if (kCredits[k] != nullptr) text = kCredits[k];
    io.raw(" " + state::pad(kPicture[k], 40) + state::pad(text, 31) + "\n");
  }
  if (FLAG != 0) return;
  io.say(kStars);
  io.say("Commands - Command Summary            Infile  - Set Active Input File");
  io.say("Help     - On-Line Help               Outfile - Set Active Output File");
  io.say("About    - About Tarnix98             Eval    - Evaluate Active File");
  io.say("Profile  - Create index profile file  Layer   - View Layer Summary");
  io.say("View     - View any file              Quit    - Quit Program");
}

std::string deck_base(const std::string& deck) {
  const std::string d = state::trim_right(deck);
  if (d.size() > 4) {
    const std::string ext = d.substr(d.size() - 4);
    if (ext == ".t98" || ext == ".T98") return d.substr(0, d.size() - 4);
  }
  return d;
}

std::string overlap_name(const std::string& reference) {
  const std::string r = state::trim_right(reference);
  if (r.size() >= 3 && r.compare(r.size() - 3, 3, ".nf") == 0) {
    return r.substr(0, r.size() - 3) + ".ovp";
  }
  return r + ".ovp";
}

int run_unattended(state::State& s, const std::string& command) {
  s.io.run().set_unattended(true);
  Session z{s, "MANUAL", command, true, {}};
  int ended = 0;
  try {
    with_stop_signals(
        s, [&] { run_automatic(z); }, command.compare(0, 4, "PLOT") == 0 ? "" : kPointsKept);
  } catch (const state::ProgramEnd& e) {
    ended = e.status;
  }
  return unattended_status(s, ended);
}

int TARNIX(state::State& s) {
  state::INITIALV(s);
  s.materials.library =
      materials::Library(materials::choose_root("", std::getenv(materials::kDatabaseVariable)));
  try {
    s.filesm.TFILE = "default.t98";
    s.filesm.IFILE = "default";
    Session z{s, "MANUAL", "NONE", false, {}};
    CONFIG(s, z.AC, z.AUTOCMD);
    if (!z.AC) {
      PONY(s, 0);
      main_loop(z);
    }
    PONY(s, 1);
    s.io.say(kDashes);
    // Automatic mode lasts for one start, however the command ends; a configuration that
    // cannot be set back is a failure too, since the next start would repeat the command.
    const int status = run_unattended(s, z.AUTOCMD);
    if (!UPDATECFG(s, "MANUAL", z.AUTOCMD) && status == 0) return state::kStatusFailure;
    return status;
  } catch (const state::ProgramEnd& e) {
    close_everything(s);
    return e.status;
  }
}

}  // namespace shell
