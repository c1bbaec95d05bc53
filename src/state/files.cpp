// Name rules, same-file tests and the rewrite that keeps links, permissions and owners.
#include "state/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace state {
namespace {

constexpr int kMaxLinkHops = 40;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The reason of a failure that may not have set errno.
std::error_code failure() {
  return errno != 0 ? last_error() : std::make_error_code(std::errc::io_error);
}

std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name leads to once every symbolic link on the way is followed; a link whose
// target does not exist yet leads to that target's name.
bool follow_links(const std::string& name, std::string& target, std::error_code& ec) {
  target = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      ec = last_error();
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : dir_of(target) + "/" + link;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return false;
}

// Writes all bytes to a descriptor, retrying interrupted and partial writes.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Copies the whole of `from` over the start of `to` and cuts `to` to that length.
bool copy_over(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
  char buf[1 << 16];
  off_t total = 0;
  for (;;) {
    const ssize_t r = ::read(from, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    if (!write_all(to, buf, static_cast<std::size_t>(r))) return false;
    total += r;
  }
  return ::ftruncate(to, total) == 0;
}

// A temporary file that is removed again unless it was renamed into place.
struct Temp {
  std::string name;
  int fd = -1;
  ~Temp() {
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlink(name.c_str());
  }
  bool make(const std::string& stem) {
    fd = create_unique(stem, name);
    if (fd < 0) name.clear();
    return fd >= 0;
  }
};

// A temporary file beside `target`, or in the temporary folder when its directory is closed.
bool make_temp_near(Temp& t, const std::string& target) {
  if (t.make(target)) return true;
  const char* dir = std::getenv("TMPDIR");
  return t.make(std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarnix98");
}

// Runs the writer into an open descriptor (which stays open); false when anything failed.
bool produce(int fd, const std::function<bool(std::FILE*)>& write) {
  const int dup = ::dup(fd);
  if (dup < 0) return false;
  std::FILE* f = ::fdopen(dup, "w");
  if (f == nullptr) {
    ::close(dup);
    return false;
  }
  bool ok = write(f);
  ok = std::fflush(f) == 0 && ok;
  ok = std::ferror(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// In-place rewrite of an existing file from a complete copy of its new content.
std::error_code rewrite_in_place(const std::string& target, const struct stat& st, Temp& fresh) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (!S_ISREG(st.st_mode)) {
    // A device or pipe: nothing to keep a copy of.
    if (::lseek(fresh.fd, 0, SEEK_SET) != 0) ec = last_error();
    char buf[1 << 16];
    for (ssize_t r; !ec && (r = ::read(fresh.fd, buf, sizeof buf)) != 0;) {
      if (r < 0 || !write_all(fd, buf, static_cast<std::size_t>(r))) ec = last_error();
    }
    ::close(fd);
    return ec;
  }
  Temp old;
  const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0 || !make_temp_near(old, target) || !copy_over(in, old.fd)) {
    ec = last_error();
  } else if (!copy_over(fresh.fd, fd)) {
    ec = last_error();
    copy_over(old.fd, fd);  // puts the old content back
  }
  if (in >= 0) ::close(in);
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

}  // namespace

std::string name_problem(std::string_view name, bool blanks_allowed) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "File names may not hold control characters";
  }
  if (!blanks_allowed && name.find(' ') != std::string_view::npos)
    return "File names may not hold blanks";
  return {};
}

bool name_too_long(const std::string& name) {
  if (name.size() >= PATH_MAX) return true;
  const std::size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  long limit = ::pathconf(dir_of(name).c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  return last.size() > static_cast<std::size_t>(limit);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string resolved_name(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return {};
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string r = real;
  std::free(real);
  if (r.empty() || r.back() != '/') r.push_back('/');
  return r + last;
}

int create_unique(const std::string& stem, std::string& made, std::string_view suffix) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}();
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t v =
        seed ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9e3779b97f4a7c15ULL);
    std::string tag;
    for (int k = 0; k < 8; ++k, v /= 36) tag.push_back(kDigits[v % 36]);
    made = stem + "." + tag;
    made += suffix;
    const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::error_code rewrite_file(const std::string& name,
                             const std::function<bool(std::FILE*)>& write) {
  std::error_code ec;
  std::string target;
  if (!follow_links(name, target, ec)) return ec;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return last_error();
  if (exists && ::access(target.c_str(), W_OK) != 0) return last_error();

  Temp fresh;
  const bool plain = !exists || (S_ISREG(st.st_mode) && st.st_nlink == 1);
  if (plain && !fresh.make(target)) {
    if (!exists) return last_error();
  }
  if (fresh.fd < 0 && !make_temp_near(fresh, target)) return last_error();
  errno = 0;
  if (!produce(fresh.fd, write)) return failure();

  // The temporary file takes the place of the old one only when it can look exactly like it.
  bool in_place = !plain || dir_of(fresh.name) != dir_of(target);
  if (exists && !in_place) {
    struct stat ts {};
    in_place = ::fstat(fresh.fd, &ts) != 0 || ::fchmod(fresh.fd, st.st_mode & 07777) != 0;
    if (!in_place && (ts.st_uid != st.st_uid || ts.st_gid != st.st_gid))
      in_place = ::fchown(fresh.fd, st.st_uid, st.st_gid) != 0;
  }
  if (exists && in_place) return rewrite_in_place(target, st, fresh);
  const int closed = ::close(fresh.fd);
  fresh.fd = -1;
  if (closed != 0) return last_error();
  if (::rename(fresh.name.c_str(), target.c_str()) != 0) return last_error();
  fresh.name.clear();
  return ec;
}

std::error_code rewrite_text(const std::string& name, std::string_view content) {
  return rewrite_file(name, [content](std::FILE* f) {
    return std::fwrite(content.data(), 1, content.size(), f) == content.size();
  });
}

bool replace_file(const std::string& name, std::string_view content) {
  return !rewrite_text(name, content);
}

}  // namespace state
