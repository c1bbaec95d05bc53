// The exclusive lock a run holds on its output base name.
#pragma once

#include <string>

namespace state {

// An exclusive lock on the output files of one base name: "<base>.lock" beside them, locked
// with flock(2). The lock is the kernel's: it ends with the process however that ends, so a
// lock file left behind by a killed run never blocks a later one. An empty lock file is
// removed on release; a non-empty file of that name is a user's own and is left alone.
class OutputLock {
 public:
  enum class Result { Locked, Busy, Unavailable };

  OutputLock() = default;
  ~OutputLock() { release(); }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock of `base` without waiting: Busy when another run holds it, Unavailable
  // when the lock file cannot be created (then the outputs' own opens report the cause).
  Result acquire(const std::string& base);
  void release();
  bool held() const { return fd_ >= 0; }

  static std::string file_name(const std::string& base) { return base + ".lock"; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace state
