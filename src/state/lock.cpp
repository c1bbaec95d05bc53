#include "state/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace state {

OutputLock::Result OutputLock::acquire(const std::string& base) {
  release();
  const std::string path = file_name(base);
  // A run that releases removes the file; a lock taken on a file that was removed meanwhile
  // locks nothing, so the file is opened again until the locked file is the one in place.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return Result::Locked;
    }
    ::close(fd);
  }
  return Result::Unavailable;
}

void OutputLock::release() {
  if (fd_ < 0) return;
  struct stat st {};
  // Removed while still locked, so no other run can lock this file after us.
  if (::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace state
