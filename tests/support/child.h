// The built program as a child process in the current directory, its console on a pipe, for
// tests that need a real process: signals, exit statuses, two runs at once.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testutil {

class Child {
 public:
  // Starts the program with standard input from /dev/null and its output on a pipe.
  Child() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(TX_BINARY, TX_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    close_output();
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Reads the console until it holds `text` `times` times, or the output ends; false then.
  bool read_until(const std::string& text, int times = 1) {
    for (;;) {
      int seen = 0;
      for (auto p = console_.find(text); p != std::string::npos; p = console_.find(text, p + 1))
        ++seen;
      if (seen >= times) return true;
      if (!read_more()) return false;
    }
  }

  void signal(int sig) { ::kill(pid_, sig); }

  // Closes our end of the console pipe: the program's next write meets a closed pipe.
  void close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  // Reads the rest of the console and waits for the end: the exit status, or 128 + n when
  // signal n ended the process. A run that lasts longer than `limit` is killed (status 137).
  int wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (status_ < 0) {
      if (out_ >= 0) {
        ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
        read_more();
      }
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        killed_ = !WIFEXITED(st);
        status_ = killed_ ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
        if (out_ >= 0) ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) & ~O_NONBLOCK);
        while (read_more()) {
        }
        break;
      }
      if (std::chrono::steady_clock::now() > end) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  const std::string& console() const { return console_; }
  // Ended by a signal rather than by its own exit.
  bool killed() const { return killed_; }

 private:
  // Appends what the pipe holds; false at its end (or with nothing there yet, non-blocking).
  bool read_more() {
    if (out_ < 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) console_.append(buf, static_cast<std::size_t>(n));
    if (n == 0) close_output();
    return n > 0;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  bool killed_ = false;
  std::string console_;
};

}  // namespace testutil
