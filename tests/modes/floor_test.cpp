// The core is the ground floor: none of its files reaches into the layers above it, and none
// does I/O or ends the program. (The build compiles it against its own headers only; this also
// catches a relative path around that, and a header that is included but not compiled.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kCore = fs::path(TX_SOURCE_DIR) / "src" / "modes";

std::vector<fs::path> core_files() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kCore)) {
    const auto ext = e.path().extension();
    if (ext == ".h" || ext == ".cpp") files.push_back(e.path());
  }
  return files;
}

// True when an include names a header of another folder of src/ (every one is above the core).
bool above_core(const std::string& name) {
  const auto slash = name.find('/');
  if (slash == std::string::npos) return false;
  const std::string top = name.substr(0, slash);
  return top != "modes" && fs::is_directory(fs::path(TX_SOURCE_DIR) / "src" / top);
}

// Why a line of a core file breaks the floor, or an empty text.
std::string violation(const std::string& line) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");
  static const std::regex io_header(R"(^(iostream|fstream|cstdio|stdio\.h|unistd\.h|thread)$)");
  static const std::regex ends(R"(\b(std::)?(exit|abort|quick_exit|_Exit|getchar|getenv)\s*\()");
  static const std::regex streams(R"(\b(std::)?(cout|cerr|clog|cin|printf|puts)\b)");
  std::smatch m;
  if (std::regex_search(line, m, include)) {
    const std::string name = m[2];
    if (name.find("..") != std::string::npos) return "a relative include";
    if (above_core(name)) return "a header of a layer above the core";
    if (m[1] == "\"") {
      if (name.rfind("modes/", 0) != 0) return "a quoted include outside modes/";
      if (!fs::exists(kCore / name.substr(6))) return "a quoted include of no core file";
    } else if (std::regex_search(name, io_header)) {
      return "an I/O or thread header";
    }
    return "";
  }
  // Comments may name anything; code may not.
  const std::string code = line.substr(0, line.find("//"));
  if (std::regex_search(code, ends)) return "ends the program or reads the environment";
  if (std::regex_search(code, streams)) return "writes or reads a console";
  return "";
}

TEST(Floor, TheRuleCatchesWhatItShould) {
  const struct {
    const char* line;
    bool bad;
  } cases[] = {
      {"#include \"modes/charfn.h\"", false},
      {"#include <complex>", false},
      {"#include \"state/state.h\"", true},
      {"#  include <solver/solver.h>", true},
      {"#include \"../output/format.h\"", true},
      {"#include \"fields/fields.h\"", true},
      {"#include \"materials/library.h\"", true},
      {"#include \"modes/no_such_file.h\"", true},
      {"#include <iostream>", true},
      {"  std::exit(1);", true},
      {"  printf(\"%d\", n);", true},
      {"  const double exit_angle = 0;", false},
      {"  // the rule puts f'/f in gs", false},
      {"  x = 1;  std::abort();", true},
  };
  for (const auto& c : cases) EXPECT_EQ(!violation(c.line).empty(), c.bad) << c.line;
}

TEST(Floor, NoCoreFileIncludesAHigherLayerOrDoesIo) {
  const auto files = core_files();
  ASSERT_FALSE(files.empty()) << kCore;
  for (const fs::path& f : files) {
    std::ifstream in(f);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const std::string why = violation(line);
      EXPECT_TRUE(why.empty()) << f.filename().string() << ":" << n << ": " << why << ": " << line;
    }
  }
}

}  // namespace
