// The shell's MATDB command: the refractive-index database of LAYER MAT= for the session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "materials/library.h"
#include "session.h"

namespace {

using shelltest::Session;
using shelltest::write_config;

// Runs one scripted session that shows, refuses, sets, shows again and resets the refractive-index
// database, then checks that the printed lines come in that order. The environment variable is set
// first so the session starts from its value, and it is restored before any assertion can return
// early. A folder is accepted only when it holds database/catalog-nk.yml. The closing MATDB
// BUNDLED leaves the session's library rooted at the bundled folder.
TEST(ShellMatdb, ShowsAndSetsTheDatabaseOfTheSession) {
  testutil::TempDir dir;
  std::string saved;
  if (const char* e = std::getenv(materials::kDatabaseVariable)) saved = e;
  ::setenv(materials::kDatabaseVariable, "from variable", 1);
  write_config();
  // A folder with blanks, longer than the 30 characters of other commands' words.
  const std::string folder = "my databases/refractive index clone";
  std::filesystem::create_directories(folder + "/database");
  testutil::write_file(folder + "/database/catalog-nk.yml", "[]\n");
  Session r({"matdb", "MATDB nowhere", "matdb " + folder, "MATDB", "MATDB BUNDLED", "quit"});
  if (saved.empty()) {
    ::unsetenv(materials::kDatabaseVariable);
  } else {
    ::setenv(materials::kDatabaseVariable, saved.c_str(), 1);
  }
  EXPECT_EQ(r.status, 0);
  const std::string& out = r.out();
  const std::string shown = " Refractive-index database (LAYER MAT=): ";
  const std::size_t start = out.find(shown + "from variable");
  ASSERT_NE(start, std::string::npos) << "the variable names the database at start";
  const std::size_t refused =
      out.find(" No refractive-index database in nowhere (no catalog-nk.yml): nothing done", start);
  ASSERT_NE(refused, std::string::npos) << out;
  const std::size_t set = out.find(shown + folder, refused);
  ASSERT_NE(set, std::string::npos) << out;
  // Searching from set + 1 skips the line printed by the setting command, so a second hit can only
  // come from the bare MATDB.
  EXPECT_NE(out.find(shown + folder, set + 1), std::string::npos) << "MATDB alone shows it";
  EXPECT_NE(out.find(shown + materials::bundled_root().string(), set), std::string::npos);
  EXPECT_EQ(r.s->materials.library.root(), materials::bundled_root());
}

}  // namespace
