// What the shell does with the user's file names and files: unusable names are refused where
// they are typed or configured, an output never replaces an input, and rewrites of the deck and
// the configuration keep links, permissions and owners.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "session.h"
#include "shell/config.h"

namespace {

namespace fs = std::filesystem;
using shelltest::file_lines;
using shelltest::Session;
using shelltest::write_config;
using testutil::read_file;
using testutil::write_file;

// A small runnable deck: one CASE, one MODCON and a three-layer stack.
const std::string kStack =
    "CASE KASE=1 MN=1 QZMR=11.5 QZMI=0\nMODCON KPOL=1\n"
    "LAYER NREAL=3.2 NLOSS=0 TL=0\nLAYER NREAL=3.5 NLOSS=0 TL=0.2\n"
    "LAYER NREAL=3.2 NLOSS=0 TL=0\n";

TEST(ShellFileNames, TypedNamesWithControlCharactersOrBlanksAreRefused) {
  // The explicit length keeps the embedded NUL in the string.
  const std::string nul("d.t98\0x", 7);
  const struct {
    const char* what;
    std::vector<std::string> typed;
    const char* message;
  } cases[] = {
      {"INFILE name with NUL", {"INFILE " + nul}, "File names may not hold control characters"},
      {"INFILE base with ESC", {"INFILE d.t98 r\x1b[2J"}, "File names may not hold control"},
      {"OUTFILE with NUL", {"OUTFILE " + std::string("a\0b", 3)}, "may not hold control"},
      {"OUTFILE with DEL", {"OUTFILE a\x7f"}, "may not hold control"},
      {"OVERLAP reference with a tab", {"OVERLAP r\tf.nf"}, "may not hold control"},
      {"editor name with a blank",
       {"edit", "CASE MN=2", "x", "n", "new deck.t98", "x"},
       "File names may not hold blanks"},
      {"editor name with ESC",
       {"edit", "CASE MN=2", "x", "n", "n\x1b.t98", "x"},
       "may not hold control"},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    write_config("d.t98", "d");
    write_file("d.t98", "CASE MN=1\n");
    const std::string cfg = read_file("tarnix98.cfg");
    Session r(c.typed);
    EXPECT_NE(r.out().find(c.message), std::string::npos) << c.what;
    EXPECT_EQ(r.s->filesm.TFILE, "d.t98") << c.what;
    EXPECT_EQ(r.s->filesm.IFILE, "d") << c.what;
    EXPECT_EQ(read_file("tarnix98.cfg"), cfg) << c.what;
    EXPECT_EQ(read_file("d.t98"), "CASE MN=1\n") << c.what;
    // No name with a control character or blank may have been created anywhere in the directory.
    for (const auto& e : fs::directory_iterator("."))
      EXPECT_TRUE(state::name_problem(e.path().filename().string(), false).empty()) << c.what;
  }
}

TEST(ShellFileNames, ConfiguredNamesWithControlCharactersEndTheProgram) {
  for (const int line : {5, 6}) {
    testutil::TempDir dir;
    const std::string bad = "x\x7fy";
    write_config(line == 5 ? bad : "d.t98", line == 6 ? bad : "d");
    const std::string cfg = read_file("tarnix98.cfg");
    Session r({});
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_NE(r.out().find(" > Line " + std::to_string(line) + " holds a control character"),
              std::string::npos);
    EXPECT_EQ(read_file("tarnix98.cfg"), cfg);
  }
  testutil::TempDir dir;
  write_config("d.t98", "d", "AUTO", "OVER", {" ref.nf", " 'a\x1b b.nf'", " ."});
  state::State s;
  std::string reference;
  std::vector<std::string> files;
  state::ScriptConsole con;
  s.io.set_console(con);
  EXPECT_FALSE(shell::read_overlap_list(s, reference, files));
  EXPECT_NE(con.output().find(" > Line 10 holds a control character"), std::string::npos);
}

// The run must refuse whenever an output it would write is the deck itself, whether by name or
// through a symbolic or hard link, and must leave the deck unchanged.
TEST(ShellInputsAndOutputs, AnOutputNeverReplacesAnInput) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  const struct {
    const char* what;
    const char* deck;
    const char* base;
    const char* command;
    const char* link;  // a second name of the deck, made before the run
  } cases[] = {
      {"EVAL table is the deck", "run.db", "run", "eval", nullptr},
      {"EVAL listing of a switched-off output is the deck", "run.ot", "run", "eval", nullptr},
      {"EVAL through a symbolic link", "deck.t98", "run", "eval", "run.nf"},
      {"EVAL through a hard link", "deck.t98", "run", "eval", "run.ly"},
      {"LAYER summary is the deck", "T98LAYER.TMP", "x", "layer", nullptr},
      {"PROFILE profile is the deck", "run.ip", "run", "profile", nullptr},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    write_config(c.deck, c.base);
    // The "run.ot" case switches output off so that its listing name is the one that collides.
    const std::string deck = kStack + (std::string(c.deck) == "run.ot" ? "OUTPUT MODOUT=0\n" : "");
    write_file(c.deck, deck);
    // The case text alone decides between a symbolic and a hard link.
    if (c.link != nullptr && std::string(c.what).find("symbolic") != std::string::npos)
      fs::create_symlink(c.deck, c.link);
    else if (c.link != nullptr)
      fs::create_hard_link(c.deck, c.link);
    Session r({c.command, "", ""});
    EXPECT_NE(r.out().find("OUTPUT FILE WOULD REPLACE AN INPUT FILE"), std::string::npos)
        << c.what << "\n"
        << r.out();
    EXPECT_EQ(read_file(c.deck), deck) << c.what;
  }
}

TEST(ShellInputsAndOutputs, AutomaticLayerRefusalEndsWithAFailure) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  testutil::TempDir dir;
  write_config("run.ip", "run", "AUTO", "PROF");
  write_file("run.ip", kStack);
  Session r({});
  // In automatic mode the refusal is a failing exit, and no layer summary is left behind.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file("run.ip"), kStack);
  EXPECT_FALSE(fs::exists("T98LAYER.TMP"));
}

// Runs `check` in a child process as the user "nobody"; 77 when it cannot become it.
int as_nobody(const std::function<int()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is dropped first, because after setuid an unprivileged process can no longer
    // change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    ::_exit(check());
  }
  int status = 0;
  // -1 covers a failed fork or wait, or a child that did not exit normally.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The deck and configuration are symbolic links into decks/, and the deck target also has a hard
// link and mode 0640. After an edit save and "cricket", the links, link count and mode must
// survive, and the targets hold the new content.
TEST(ShellRewrites, EditorAndConfigurationKeepWhatTheUserSetUp) {
  testutil::TempDir dir;
  fs::create_directory("decks");
  write_file("decks/real.t98", "CASE MN=1\n");
  fs::permissions("decks/real.t98", fs::perms(0640));
  fs::create_symlink("decks/real.t98", "deck.t98");
  fs::create_hard_link("decks/real.t98", "decks/twin.t98");
  write_config("deck.t98", "deck");
  fs::rename("tarnix98.cfg", "decks/real.cfg");
  fs::create_symlink("decks/real.cfg", "tarnix98.cfg");
  Session r({"edit", "CASE MN=2", "x", "y", "cricket"});
  EXPECT_TRUE(fs::is_symlink("deck.t98"));
  EXPECT_TRUE(fs::is_symlink("tarnix98.cfg"));
  EXPECT_EQ(read_file("decks/twin.t98"), "CASE MN=1\nCASE MN=2\n");
  EXPECT_EQ(fs::hard_link_count("decks/real.t98"), 2u);
  EXPECT_EQ(fs::status("decks/real.t98").permissions(), fs::perms(0640));
  EXPECT_EQ(file_lines("decks/real.cfg")[3], " ON");
  // The session re-read the deck, so the appended card took effect.
  EXPECT_EQ(r.s->kasets.MN, 2);
}

TEST(ShellRewrites, AReadOnlyDeckIsNotReplaced) {
  testutil::TempDir dir;
  // An open directory lets "nobody" create and rename files there, so the refusal can come only
  // from the deck's own read-only mode.
  fs::permissions(dir.path(), fs::perms(0777));
  write_config("ro.t98", "ro");
  // Lets "nobody" rewrite the configuration during the session.
  fs::permissions("tarnix98.cfg", fs::perms(0666));
  write_file("ro.t98", "CASE MN=1\n");
  fs::permissions("ro.t98", fs::perms(0444));
  const int status = as_nobody([] {
    Session r({"edit", "CASE MN=2", "x", "y"});
    const bool refused =
        r.out().find("Cannot write ro.t98 (Permission denied)") != std::string::npos;
    // The refusal must name the file and reason, leave the deck as it was, and keep the typed line
    // waiting in the scratch file.
    return refused && read_file("ro.t98") == "CASE MN=1\n" &&
                   read_file(state::kEditScratchFile) == "CASE MN=2\n"
               ? 0
               : 1;
  });
  if (status == 77) GTEST_SKIP() << "cannot become the user nobody";
  EXPECT_EQ(status, 0);
  struct stat st {};
  ASSERT_EQ(::stat("ro.t98", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
