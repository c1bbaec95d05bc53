// What every fuzz target does before its first input: path arguments made absolute, then a
// private working directory (removed at exit), since the targets write files of fixed names.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzsetup {

// Makes path arguments absolute before the target leaves the starting directory.
inline std::string absolute_arg(const std::string& arg) {
  namespace fs = std::filesystem;
  if (arg.empty()) return arg;
  if (arg[0] != '-') return fs::absolute(arg).string();
  for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
    const std::string f(flag);
    if (arg.compare(0, f.size(), f) == 0 && arg.size() > f.size()) {
      std::string path = fs::absolute(arg.substr(f.size())).string();
      if (arg.back() == '/') path += '/';
      return f + path;
    }
  }
  return arg;
}

// For LLVMFuzzerInitialize: rewrites the arguments and enters a new folder named after
// `name` in the temporary directory.
inline void enter_private_dir(int* argc, char*** argv, const std::string& name) {
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  for (int i = 0; i < *argc; ++i) args.push_back(i == 0 ? (*argv)[0] : absolute_arg((*argv)[i]));
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  *argv = ptrs.data();
  static std::string dir = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

}  // namespace fuzzsetup
