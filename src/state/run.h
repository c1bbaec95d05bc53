// Run control: whether anyone is at the console, the first failure of an unattended run,
// and the stop requests the operating system delivers as signals.
#pragma once

#include <csignal>

namespace state {

// Exit statuses: 0 when everything worked, 1 for any failure, 128 + n for signal n.
constexpr int kStatusFailure = 1;
constexpr int signal_status(int sig) { return 128 + sig; }

// One run's control record (held by Io). It owns no process state: the stop request
// below is the only process-wide value, because a signal handler can reach nothing else.
// Every worker of a run may ask stop_signal(); it is safe from any thread.
class RunControl {
 public:
  // An unattended run (automatic mode, the batch command line) has no one to answer a
  // question: asking is an error, and the exit prompt does not wait.
  void set_unattended(bool u) { unattended_ = u; }
  bool unattended() const { return unattended_; }

  // Records a failure; the first failure's status is the run's status.
  void fail(int status = kStatusFailure) {
    if (status_ == 0) status_ = status;
  }
  int status() const { return status_; }

  // The signal that asked the run to stop, 0 when none has (see StopSignals).
  int stop_signal() const;

 private:
  bool unattended_ = false;
  int status_ = 0;
};

// While one of these lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE do not end the process:
// their handler records the signal, and the sweeps stop between two points, close their
// files and end with status 128 + n. A second SIGINT, SIGTERM or SIGHUP acts as usual (the
// handler is reset on delivery), so a stuck point can still be ended at once. A closed
// console pipe then shows as failed writes (EPIPE), which the run ignores while it stops.
// A signal that is ignored when the guard is made (SIG_IGN inherited from nohup or a shell's
// background job) stays ignored. The previous handlers come back on destruction; the stop
// request is cleared on both ends, so one guard at a time: the outermost caller of a run
// installs it.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_[4];
};

// Records a stop request as the handler does (tests, and a caller that stops a run itself).
void request_stop(int sig);
// Forgets a stop request.
void clear_stop_request();

}  // namespace state
