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

// Where the private folders go: $TMPDIR when set, else the memory file system /dev/shm when
// there is one, else the temporary directory. The targets rewrite their files at every input;
// on a disk file system, a file truncated and written again is flushed when it is closed, and
// while other jobs fill the disk that can stall one input past the fuzzer's timeout.
inline std::filesystem::path private_root() {
  const char* tmp = std::getenv("TMPDIR");
  if ((tmp == nullptr || *tmp == '\0') && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// For LLVMFuzzerInitialize: rewrites the arguments and enters a new folder named after
// `name` in private_root().
inline void enter_private_dir(int* argc, char*** argv, const std::string& name) {
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  for (int i = 0; i < *argc; ++i) args.push_back(i == 0 ? (*argv)[0] : absolute_arg((*argv)[i]));
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  *argv = ptrs.data();
  static std::string dir = (private_root() / (name + ".XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

}  // namespace fuzzsetup
