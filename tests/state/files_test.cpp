// Staged output files and the output-base lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "state/io.h"
#include "state/lock.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Each case runs twice, without and then with commit: the target keeps its old content until
// commit and holds "new\n" after close only if committed, and for a link the write lands in the
// link's target, not in the link.
TEST(StagedFile, ReplacesItsTargetOnlyWhenCommitted) {
  const struct {
    const char* what;
    void (*prepare)();
    const char* name;    // the name written to
    const char* target;  // the file that holds the result
  } cases[] = {
      {"a new file", [] {}, "a.db", "a.db"},
      {"an existing file", [] { write_file("a.db", "old\n"); }, "a.db", "a.db"},
      {"a link into another directory",
       [] {
         fs::create_directory("d");
         write_file("d/t.db", "old\n");
         fs::create_symlink("d/t.db", "a.db");
       },
       "a.db", "d/t.db"},
      {"a dangling link", [] { fs::create_symlink("made.db", "a.db"); }, "a.db", "made.db"},
  };
  for (bool commit : {false, true}) {
    for (const auto& c : cases) {
      testutil::TempDir dir;
      c.prepare();
      // Kept so the uncommitted pass can check that close left the target exactly as it was.
      const std::string before = read_file(c.target);
      const bool existed = fs::exists(c.target);
      const std::size_t files = entries(".");
      {
        state::Unit u;
        ASSERT_TRUE(u.open_staged(c.name)) << c.what;
        EXPECT_TRUE(u.staged()) << c.what;
        u.line("new");
        // Lines written before commit must not show through at the target.
        EXPECT_EQ(read_file(c.target), before) << c.what;
        if (commit) {
          EXPECT_TRUE(u.commit()) << c.what;
        }
        EXPECT_TRUE(u.close()) << c.what;
      }
      EXPECT_EQ(read_file(c.target), commit ? "new\n" : before) << c.what;
      // For the link cases the name must still be a link afterwards, so the link's target was
      // replaced rather than the link itself.
      if (std::string(c.name) != c.target) {
        EXPECT_TRUE(fs::is_symlink(c.name)) << c.what;
      }
      // The bool converts to 0 or 1: one new entry only when a commit creates a file that did not
      // exist before (the new file, or the dangling link's target); otherwise the count must not
      // change, so no temporary survives close.
      const std::size_t created = commit && !existed;
      EXPECT_EQ(entries("."), files + created) << c.what << ": a temporary was left";
    }
  }
}

// A link to a device is opened for direct writing, not staged, and stays a link; an overlong name,
// a missing directory and a directory as the name are each refused.
TEST(StagedFile, DevicesAreWrittenDirectlyAndBadNamesRefused) {
  testutil::TempDir dir;
  fs::create_symlink("/dev/null", "null.db");
  state::Unit u;
  ASSERT_TRUE(u.open_staged("null.db"));
  EXPECT_FALSE(u.staged());
  u.line("discarded");
  EXPECT_TRUE(u.close());
  EXPECT_TRUE(fs::is_symlink("null.db"));

  const std::string long_name(300, 'x');
  EXPECT_FALSE(u.open_staged(long_name));
  EXPECT_FALSE(u.open_staged("nodir/a.db"));
  fs::create_directory("adir");
  EXPECT_FALSE(u.open_staged("adir"));
  // Only null.db and adir are left, so the refused opens created nothing.
  EXPECT_EQ(entries("."), 2u);
}

// Refused for an ordinary user even where the directory would allow a rename; root may write
// any file, so the check runs in a child process that gives up root first.
TEST(StagedFile, AReadOnlyFileIsNotReplaced) {
  testutil::TempDir dir;
  write_file("ro.db", "keep\n");
  ::chmod("ro.db", 0444);
  ::chmod(".", 0777);
  // The privilege change happens in a forked child so the test process keeps its own ids.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit codes: 2 when the child cannot give up root, 1 when the read-only file was opened, 0
    // when it was refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    if (::geteuid() == 0) ::_exit(2);
    state::Unit u;
    ::_exit(u.open_staged("ro.db") ? 1 : 0);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // Code 2 means the check could not run unprivileged, so the test is skipped instead of failing.
  if (WIFEXITED(st) && WEXITSTATUS(st) == 2) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
      << "a read-only file was opened for replacement";
  EXPECT_EQ(read_file("ro.db"), "keep\n");
  // Only ro.db remains, so the refused open left no temporary behind.
  EXPECT_EQ(entries("."), 1u);
}

// The lock is per output base: a second holder of the same base gets Busy, another base locks on
// its own, a missing directory gives Unavailable, and release removes the lock file so the base
// can be taken again.
TEST(OutputLock, OneHolderPerBase) {
  testutil::TempDir dir;
  state::OutputLock a, b, other;
  EXPECT_EQ(a.acquire("run"), state::OutputLock::Result::Locked);
  EXPECT_EQ(b.acquire("run"), state::OutputLock::Result::Busy);
  EXPECT_EQ(other.acquire("run2"), state::OutputLock::Result::Locked);
  EXPECT_EQ(b.acquire("nodir/run"), state::OutputLock::Result::Unavailable);
  a.release();
  EXPECT_FALSE(fs::exists("run.lock"));
  EXPECT_EQ(b.acquire("run"), state::OutputLock::Result::Locked);
  // A lock file left by a killed run locks nothing; a non-empty file is someone else's.
  b.release();
  write_file("run.lock", "a user's notes\n");
  EXPECT_EQ(a.acquire("run"), state::OutputLock::Result::Locked);
  a.release();
  // Release leaves a lock file it did not write in place, with its content unchanged.
  EXPECT_EQ(read_file("run.lock"), "a user's notes\n");
}

}  // namespace
