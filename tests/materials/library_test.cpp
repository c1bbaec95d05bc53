// Names and page paths, the default list, the database a run uses, and the floor the
// library stands on.
#include "materials/library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "materials/thrown.h"
#include "support/testutil.h"

namespace {

using materials::Error;
using materials::Library;
using materials_test::kind_thrown;

TEST(Names, NamesAndPathsFindTheirPages) {
  Library lib;
  const struct {
    const char* asked;
    const char* path;
    const char* file;
  } cases[] = {
      {"Au", "main/Au/Johnson", "main/Au/nk/Johnson.yml"},
      {"AU", "main/Au/Johnson", "main/Au/nk/Johnson.yml"},  // a deck written in capitals
      {"SiN", "main/Si3N4/Luke", "main/Si3N4/nk/Luke.yml"},
      {"ITO", "other/In2O3-SnO2/Minenkov-glass",
       "other/mixed crystals/In2O3-SnO2/nk/Minenkov-glass.yml"},
      {"InGaAsP", "other/GaAs-InAs-GaP-InP/Adachi",
       "other/semiconductor alloys/GaAs-InAs-GaP-InP/nk/Adachi.yml"},
      {"main/Si3N4/Luke", "main/Si3N4/Luke", "main/Si3N4/nk/Luke.yml"},
      {"MAIN/SI3N4/PHILIPP", "main/Si3N4/Philipp", "main/Si3N4/nk/Philipp.yml"},
      {"main/Au", "main/Au/Johnson", "main/Au/nk/Johnson.yml"},  // a book: its first page
      {"In2O3-SnO2", "other/In2O3-SnO2/Konig", "other/mixed crystals/In2O3-SnO2/nk/Konig.yml"},
      {"main/Au/nk/McPeak.yml", "main/Au/McPeak", "main/Au/nk/McPeak.yml"},  // a page file
  };
  for (const auto& c : cases) {
    const materials::Material m = lib.find(c.asked);
    EXPECT_EQ(m.path, c.path) << c.asked;
    EXPECT_EQ(m.file, c.file) << c.asked;
    EXPECT_EQ(m.page->name(), c.path) << c.asked;
  }
  // A page is read once and shared by every name that reaches it, and by copies.
  Library copy = lib;
  EXPECT_EQ(copy.find("main/Au/Johnson").page, lib.find("au").page);
}

// Every default name finds its page in the bundled pages, and the page answers at the middle
// of its range.
TEST(Names, EveryDefaultPageIsBundled) {
  Library lib;
  for (const materials::DefaultPage& d : materials::default_pages()) {
    const materials::Material m = lib.find(d.name);
    EXPECT_EQ(m.path, d.path) << d.name;
    const materials::Range r = m.page->range();
    const materials::Index i = m.index(std::sqrt(r.lo * r.hi));
    EXPECT_TRUE(std::isfinite(i.n) && i.n > 0 && std::isfinite(i.k) && i.k >= 0) << d.name;
  }
}

TEST(Names, UnknownNamesListTheClosest) {
  Library lib;
  const struct {
    const char* asked;
    const char* first_closest;  // nullptr: nothing close
  } cases[] = {
      {"Aux", "Au"},
      {"Si3N5", "Si3N4"},
      {"sio", "SiO2"},
      {"main/Si3N4/Luk", "main/Si3N4/Luke"},
      {"main/Au/johnsen", "main/Au/Johnson"},
      {"main/Auu", "main/Au"},
      {"main/Au/nk/Jonson.yml", "main/Au/nk/Johnson.yml"},
      {"unobtainium", nullptr},
  };
  for (const auto& c : cases) {
    std::string m;
    std::vector<std::string> closest;
    EXPECT_EQ(kind_thrown([&] { lib.find(c.asked); }, m, &closest), Error::Kind::Name) << c.asked;
    EXPECT_NE(m.find(std::string("\"") + c.asked + "\""), std::string::npos) << m;
    if (c.first_closest == nullptr) {
      EXPECT_TRUE(closest.empty()) << m;
    } else {
      ASSERT_FALSE(closest.empty()) << m;
      EXPECT_EQ(closest.front(), c.first_closest) << m;
      EXPECT_NE(m.find(std::string("the closest: ") + c.first_closest), std::string::npos) << m;
    }
  }
}

// A deck is untrusted: a page file it names stays inside the database's data folder.
TEST(Names, PageFilesStayInsideTheDataFolder) {
  Library lib;
  for (const char* asked : {"../catalog-nk.yml", "main/../../LICENSE.yml", "/etc/passwd.yml"}) {
    std::string m;
    EXPECT_EQ(kind_thrown([&] { lib.find(asked); }, m), Error::Kind::Name) << asked;
    EXPECT_NE(m.find("not a page file inside"), std::string::npos) << m;
  }
}

// A database of one's own: a clone's folder or its database/ folder; a missing one is an
// error naming the folder; a catalog entry cannot point outside; letter case decides between
// pages or books that differ in it alone; a malformed page is reported with file and line.
TEST(Databases, AFolderOfOnesOwn) {
  testutil::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories("clone/database/data/main/X/nk");
  testutil::write_file("clone/database/catalog-nk.yml",
                       "- SHELF: main\n  name: main\n  content:\n"
                       "    - BOOK: Co\n      name: Co\n      content:\n"
                       "        - PAGE: A\n          name: a\n          data: main/X/nk/A.yml\n"
                       "    - BOOK: CO\n      name: CO\n      content:\n"
                       "        - PAGE: B\n          name: b\n          data: main/X/nk/B.yml\n"
                       "        - PAGE: b\n          name: b\n          data: main/X/nk/C.yml\n");
  testutil::write_file(
      "clone/database/data/main/X/nk/A.yml",
      "DATA:\n  - type: tabulated n\n    data: |\n        1.0 1.5\n        2.0 1.6\n");
  testutil::write_file(
      "clone/database/data/main/X/nk/B.yml",
      "DATA:\n  - type: tabulated n\n    data: |\n        1.0 1.5\n        2.0 x\n");
  for (const char* root : {"clone", "clone/database"}) {
    Library lib(root);
    EXPECT_EQ(lib.find("Co").path, "main/Co/A") << root;
    EXPECT_DOUBLE_EQ(lib.find("main/Co/A").index(1.5).n, 1.55);
    std::string m;
    EXPECT_EQ(kind_thrown([&] { lib.find("CO"); }, m), Error::Kind::Page);
    EXPECT_NE(m.find("clone/database/data/main/X/nk/B.yml, line 5: \"x\" is not a number"),
              std::string::npos)
        << m;
    EXPECT_EQ(kind_thrown([&] { lib.find("co"); }, m), Error::Kind::Name);
    EXPECT_NE(m.find("main/Co, main/CO"), std::string::npos) << m;
    EXPECT_EQ(kind_thrown([&] { lib.find("main/co/b"); }, m), Error::Kind::Name);
    EXPECT_NE(m.find("main/CO/B, main/CO/b"), std::string::npos) << m;
    // The default list names pages this database does not have.
    EXPECT_EQ(kind_thrown([&] { lib.find("Au"); }, m), Error::Kind::Name);
    EXPECT_NE(m.find("main/Au/Johnson, is not in the catalog"), std::string::npos) << m;
  }
  std::string m;
  EXPECT_EQ(kind_thrown([&] { Library("nowhere").find("Au"); }, m), Error::Kind::Database);
  EXPECT_NE(m.find("no refractive-index database in nowhere"), std::string::npos) << m;

  testutil::write_file("clone/database/catalog-nk.yml",
                       "- SHELF: main\n  content:\n    - BOOK: Co\n      content:\n"
                       "        - PAGE: A\n          data: ../../secret.yml\n");
  EXPECT_EQ(kind_thrown([&] { Library("clone").find("Co"); }, m), Error::Kind::Database);
  EXPECT_NE(m.find("catalog-nk.yml, line 5: page main/Co/A names the file"), std::string::npos)
      << m;
}

TEST(Databases, TheRunChoosesOptionThenEnvironmentThenBundled) {
  EXPECT_EQ(materials::choose_root("opt", "env"), "opt");
  EXPECT_EQ(materials::choose_root("", "env"), "env");
  EXPECT_EQ(materials::choose_root("", ""), materials::bundled_root());
  EXPECT_EQ(materials::choose_root("", nullptr), materials::bundled_root());
  EXPECT_EQ(Library().root(), materials::bundled_root());
}

// The library stands on the ground floor: the standard library and yaml-cpp, nothing of
// the program above it.
TEST(Floors, MaterialsIncludeOnlyTheStandardLibraryAndYaml) {
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  int files = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(testutil::source_path("src/materials"))) {
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string h = m[2];
      const bool ok =
          m[1] == "\"" ? h.rfind("materials/", 0) == 0
                       : h.rfind("yaml-cpp/", 0) == 0 || h.find_first_of("./") == std::string::npos;
      EXPECT_TRUE(ok) << e.path().filename() << " includes " << h;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
