#include "state/run.h"

#include <atomic>

namespace state {

namespace {

// The signal that asked for a stop, 0 when none. The only process-wide mutable value of
// the program: a signal handler receives no context, so it can write nowhere else. A
// lock-free atomic is safe in a handler and is read correctly by every thread (the handler
// may run on any of them).
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void on_stop_signal(int sig) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, sig);
}

}  // namespace

int RunControl::stop_signal() const { return g_stop_signal.load(); }

void request_stop(int sig) { g_stop_signal.store(sig); }

void clear_stop_request() { g_stop_signal.store(0); }

StopSignals::StopSignals() {
  clear_stop_request();
  for (int k = 0; k < 4; ++k) {
    // A signal the caller ignores stays ignored (nohup, a background job started without
    // SIGINT): whoever started us decided that it must not stop the run.
    sigaction(kSignals[k], nullptr, &old_[k]);
    if (old_[k].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: a signal never cuts a file write short. SIGPIPE repeats with
    // every write to a closed pipe, so its handler stays.
    sa.sa_flags = SA_RESTART | (kSignals[k] == SIGPIPE ? 0 : SA_RESETHAND);
    sigaction(kSignals[k], &sa, &old_[k]);
  }
}

StopSignals::~StopSignals() {
  for (int k = 0; k < 4; ++k) sigaction(kSignals[k], &old_[k], nullptr);
  clear_stop_request();
}

}  // namespace state
