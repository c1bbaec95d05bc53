// Running gnuplot on a written script, without a shell between us and it.
#include "plot/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace plot {

// A name containing a slash is checked as that path alone; otherwise each PATH entry is tried in
// turn, with "/usr/bin:/bin" when PATH is unset.
bool find_program(const std::string& program) {
  namespace fs = std::filesystem;
  auto runnable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return runnable(program);
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t b = 0;
  // The `<=` bound lets a trailing colon yield one more, empty entry, which like any empty entry
  // means the current directory: "/usr/bin:" tries "/usr/bin" then ".".
  while (b <= dirs.size()) {
    std::size_t e = dirs.find(':', b);
    if (e == std::string::npos) e = dirs.size();
    const std::string d = e > b ? dirs.substr(b, e - b) : ".";
    if (runnable(fs::path(d) / program)) return true;
    b = e + 1;
  }
  return false;
}

namespace {

// Output past this cap is still read but dropped, so the pipe keeps draining and the child never
// blocks on a full pipe.
constexpr std::size_t kMaxOutput = 64 * 1024;

// Ends a child that was asked to stop: SIGTERM, then SIGKILL after a grace of half a second.
void end_child(pid_t pid) {
  ::kill(pid, SIGTERM);
  // 50 checks 10 ms apart make the half-second grace.
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  // Blocking reap after SIGKILL, retried on EINTR, so no zombie is left.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Returns the child's exit code, -1 when it cannot start or ends by a signal, or kRunStopped; the
// child's own 126 (chdir failed) and 127 (exec failed) look like ordinary exit codes.
int run_in(const std::string& dir, const std::vector<std::string>& argv, std::string& output,
           const std::function<bool()>& stop) {
  int fds[2];
  if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Built before the fork: the child only calls what is safe after it.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Input from /dev/null, so the program cannot wait on the terminal.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  for (;;) {
    if (stop && stop()) {
      ::close(fds[0]);
      end_child(pid);
      return kRunStopped;
    }
    pollfd p{fds[0], POLLIN, 0};
    // The 100 ms timeout lets stop() be checked even while the child is silent.
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file: every copy of the write end is closed.
    if (n <= 0) break;
    const std::size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
    output.append(buf, std::min(static_cast<std::size_t>(n), room));
  }
  ::close(fds[0]);
  // The output has ended; the program may still be finishing.
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    if (stop && stop()) {
      end_child(pid);
      return kRunStopped;
    }
    ::usleep(10000);
  }
}

}  // namespace plot
