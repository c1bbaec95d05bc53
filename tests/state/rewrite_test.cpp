// Name rules, bounded line reading and rewrites that keep links, permissions and owners.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "state/files.h"
#include "state/lines.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer builds, where HugeLineUnderAMemoryLimit skips itself.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Runs `check` in a child process and returns its exit status (or -1 when it died).
int in_child(const std::function<int()>& check) {
  // The child leaves through _exit with check's result, so it runs no exit handlers inherited from
  // the test process. A fork failure, a waitpid mismatch or a signal death all give -1.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(check());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `check` as the unprivileged user "nobody"; 77 when the child cannot become it.
int as_nobody(const std::function<int()>& check) {
  return in_child([&] {
    // setgid must come before setuid, because once the user id is dropped the group can no longer
    // be changed. Returning 77 tells the caller to skip the test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 77;
    return check();
  });
}

// Names containing ".tmp~" are counted as rewrite temporaries; every rewrite test expects none to
// remain.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> tmp;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".tmp~") != std::string::npos) tmp.push_back(n);
  }
  return tmp;
}

// name_problem returns an empty string for an acceptable name. blanks_allowed admits spaces only:
// tab and DEL are refused either way. The length-7 constructor keeps the embedded NUL inside the
// name.
TEST(NameRules, ControlCharactersNeverBlanksWhereAsked) {
  const struct {
    std::string name;
    bool blanks_allowed;
    bool ok;
  } cases[] = {
      {"deck.t98", false, true},
      {std::string("d.t98\0x", 7), false, false},
      {"a\x1b[2Jb", false, false},
      {"tab\there", true, false},
      {"del\x7f", true, false},
      {"two words", false, false},
      {"two words", true, true},
      {"gr\xc3\xbcn.t98", false, true},  // UTF-8 letters are ordinary characters
  };
  // An empty problem string means the name is accepted.
  for (const auto& c : cases)
    EXPECT_EQ(state::name_problem(c.name, c.blanks_allowed).empty(), c.ok) << c.name;
}

// same_file follows "." and ".." and symbolic links. A missing file is never the same as anything,
// not even itself, and an empty name is never the same.
TEST(NameRules, SameFileAndOverlongNames) {
  testutil::TempDir dir;
  write_file("run.db", "x");
  fs::create_symlink("run.db", "alias");
  fs::create_directory("sub");
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"run.db", "./run.db", true},      {"run.db", "alias", true},
      {"sub/../run.db", "run.db", true}, {"run.db", "missing", false},
      {"missing", "missing", false},     {"run.db", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(state::same_file(c.a, c.b), c.same) << c.a << " " << c.b;
  // A 207-character name passes and a 307-character one fails. In the last case the long part
  // follows a directory.
  EXPECT_FALSE(state::name_too_long("run.db_" + std::string(200, 'W')));
  EXPECT_TRUE(state::name_too_long("run.db_" + std::string(300, 'W')));
  EXPECT_TRUE(state::name_too_long("sub/" + std::string(300, 'W')));
}

// LineFile(8) keeps at most 8 characters of a line, and line_cut tells whether the last line read
// was shortened. Trailing blanks are dropped before the count, so 8 characters followed by blanks
// are not cut. A byte-order mark is skipped only at the very start and only when all three bytes
// are present.
TEST(LineReading, LineEndsMarksAndLongLines) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
    std::vector<bool> cut;
  } cases[] = {
      {"LF", "CASE\nEND\n", {"CASE", "END"}, {false, false}},
      {"CR LF", "CASE\r\nEND\r\n", {"CASE", "END"}, {false, false}},
      {"lone CR", "CASE\rEND\r", {"CASE", "END"}, {false, false}},
      {"mixed, empty lines kept", "A\r\rB\n\nC", {"A", "", "B", "", "C"}, {0, 0, 0, 0, 0}},
      {"byte-order mark", bom + "CASE\n", {"CASE"}, {false}},
      {"mark only", bom, {}, {}},
      {"two bytes of a mark are text", "\xEF\xBBX\n", {"\xEF\xBBX"}, {false}},
      {"mark later is text", "A\n" + bom + "B\n", {"A", bom + "B"}, {false, false}},
      {"long line kept to 8", "0123456789AB\nX\n", {"01234567", "X"}, {true, false}},
      {"trailing blanks do not count", "01234567    \t \n", {"01234567"}, {false}},
  };
  for (const auto& c : cases) {
    state::LineFile in(8);
    in.open_text(c.text);
    std::vector<std::string> got;
    std::vector<bool> cut;
    // LineFile works with std::getline, so it reads like an input stream.
    for (std::string l; std::getline(in, l);) {
      got.push_back(l);
      cut.push_back(in.line_cut());
    }
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_EQ(cut, c.cut) << c.what;
    EXPECT_FALSE(in.failed()) << c.what;
  }
}

TEST(LineReading, ReadErrorIsNotEndOfFile) {
  testutil::TempDir dir;
  // A directory opens for reading but every read fails. getline then returns false just as at end
  // of file, and failed() is what tells the two apart.
  fs::create_directory("deck.t98");  // opens, but every read fails
  state::LineFile in("deck.t98", 72);
  ASSERT_TRUE(in.is_open());
  std::string l;
  EXPECT_FALSE(std::getline(in, l));
  EXPECT_TRUE(in.failed());
  EXPECT_NE(in.failure(), "");
  std::vector<std::string> lines;
  EXPECT_FALSE(state::read_lines("deck.t98", lines));
}

TEST(LineReading, HugeLineUnderAMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  testutil::TempDir dir;
  // 400 MB of a comment line between two cards; sparse, so it costs no disk.
  {
    const int fd = ::open("huge.t98", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = "CASE\n!";
    const std::string tail = "\nEND\n";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // Seeking 400 MB past the start before writing the tail leaves a hole, so one comment line
    // spans about 400 MB.
    ASSERT_EQ(::lseek(fd, 400L << 20, SEEK_SET), 400L << 20);
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  // In the child, the address-space limit is the current size from the first statm field plus 256
  // MB. read_lines with width 72 can pass this only if it never holds the whole line. The return
  // codes 2 to 5 name the step that failed.
  const int status = in_child([] {
    // Room for what the process holds now and 256 MB more: less than the line.
    long pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr || std::fscanf(f, "%ld", &pages) != 1) return 2;
    std::fclose(f);
    const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (256L << 20);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) return 3;
    std::vector<std::string> lines;
    if (!state::read_lines("huge.t98", lines, 72)) return 4;
    return lines.size() == 3 && lines[0] == "CASE" && lines[1].size() == 72 && lines[2] == "END"
               ? 0
               : 5;
  });
  EXPECT_EQ(status, 0);
}

// Each case runs in a fresh folder. rewrite_text returns an error code that tests false on
// success. A dangling chain f to g to h ends with h created, and a hard link still counts 2
// afterwards, with the new text visible through both names.
TEST(Rewrite, KeepsLinksModesAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void()> setup;  // in a fresh folder; the rewrite goes to "f"
    std::function<void()> check;
  };
  const Case cases[] = {
      {"plain file keeps its mode",
       [] {
         write_file("f", "old\n");
         fs::permissions("f", fs::perms(0640));
       },
       [] { EXPECT_EQ(fs::status("f").permissions(), fs::perms(0640)); }},
      {"a symbolic link stays a link; its target changes",
       [] {
         fs::create_directory("real");
         write_file("real/t", "old\n");
         fs::create_symlink("real/t", "f");
       },
       [] {
         EXPECT_TRUE(fs::is_symlink("f"));
         EXPECT_EQ(read_file("real/t"), "new\n");
       }},
      {"a link chain to a file not there yet creates the target",
       [] {
         fs::create_symlink("g", "f");
         fs::create_symlink("h", "g");
       },
       [] {
         EXPECT_TRUE(fs::is_symlink("f"));
         EXPECT_EQ(read_file("h"), "new\n");
       }},
      {"hard links stay one file",
       [] {
         write_file("f", "old content that is longer\n");
         fs::create_hard_link("f", "other");
       },
       [] {
         EXPECT_EQ(read_file("other"), "new\n");
         EXPECT_EQ(fs::hard_link_count("f"), 2u);
       }},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    c.setup();
    // The rewrite must succeed for every kind of target.
    EXPECT_FALSE(state::rewrite_text("f", "new\n")) << c.what;
    EXPECT_EQ(read_file("f"), "new\n") << c.what;
    c.check();
    EXPECT_TRUE(leftovers(".").empty()) << c.what;
  }
}

// The writer writes part of its output and then reports failure. rewrite_file must return an error
// and leave the old content, both for the hard-linked f and for the plain g created on the second
// pass.
TEST(Rewrite, FailedWriterLeavesTheFileWhole) {
  testutil::TempDir dir;
  write_file("f", "old\n");
  fs::create_hard_link("f", "other");
  for (const char* name : {"f", "g"}) {
    if (std::string(name) == "g") write_file("g", "old\n");
    const auto ec = state::rewrite_file(name, [](std::FILE* out) {
      std::fputs("half", out);
      return false;
    });
    EXPECT_TRUE(ec) << name;
    EXPECT_EQ(read_file(name), "old\n") << name;
  }
  EXPECT_TRUE(leftovers(".").empty());
}

TEST(Rewrite, AsAnUnprivilegedUser) {
  testutil::TempDir dir;
  // The folder is opened to everyone, so a refusal of ro.t98 comes from the file's own mode, not
  // from the folder.
  fs::permissions(dir.path(), fs::perms(0777));
  write_file("ro.t98", "CASE MN=1\n");
  fs::permissions("ro.t98", fs::perms(0444));
  write_file("shared.cfg", "old\n");
  fs::permissions("shared.cfg", fs::perms(0666));  // owned by root, writable by all
  const int status = as_nobody([] {
    // A read-only deck is refused although the folder is writable.
    if (state::rewrite_text("ro.t98", "X\n") != std::errc::permission_denied) return 1;
    if (read_file("ro.t98") != "CASE MN=1\n") return 2;
    // A file another user owns keeps its owner: it is rewritten in place.
    if (state::rewrite_text("shared.cfg", "new\n")) return 3;
    return 0;
  });
  if (status == 77) GTEST_SKIP() << "cannot become the user nobody";
  ASSERT_EQ(status, 0);
  // After the child returns, shared.cfg must still belong to this process's user, keep mode 0666,
  // and hold the new text.
  struct stat st {};
  ASSERT_EQ(::stat("shared.cfg", &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(read_file("shared.cfg"), "new\n");
  EXPECT_TRUE(leftovers(".").empty());
}

// A forked child rewrites the file with b 300 times while the parent rewrites it with a and reads
// it back. Each read must be entirely a or entirely b. The child leaves through _exit so it skips
// the test framework's teardown and the TempDir cleanup.
TEST(Rewrite, TwoProcessesNeverMixTheirVersions) {
  testutil::TempDir dir;
  const std::string a(3000, 'a'), b(5000, 'b');
  write_file("tarnix98.cfg", a);
  const pid_t other = ::fork();
  if (other == 0) {
    int failed = 0;
    for (int i = 0; i < 300; ++i) failed += state::rewrite_text("tarnix98.cfg", b) ? 1 : 0;
    ::_exit(failed == 0 ? 0 : 1);
  }
  int bad = 0;
  for (int i = 0; i < 300; ++i) {
    if (state::rewrite_text("tarnix98.cfg", a)) ++bad;
    const std::string now = read_file("tarnix98.cfg");
    if (now != a && now != b) ++bad;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(leftovers(".").empty());
}

}  // namespace
