#include "platform/exit_signal.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {
volatile std::sig_atomic_t exitSignal = 0;
// Signals of any of the three kinds received since the handler was installed. Lock-free, so the handler may
// count on it whichever thread each signal reaches.
std::atomic<int> signalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnExitSignal(int signal) {
  if (signalsReceived.fetch_add(1) == 0) {
    exitSignal = signal;
    return;
  }
  // The second signal, of any kind: its default action, which ends the process as soon as
  // the handler returns and unblocks it.
  struct sigaction fallBack = {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(signal, &fallBack, nullptr);
  raise(signal);
}
}  // namespace

void ListenForExitSignals() {
  signalsReceived = 0;
  struct sigaction action = {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  // Calls the handler interrupts go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int TakeExitSignal() {
  const int signal = exitSignal;
  exitSignal = 0;
  return signal;
}

bool ExitSignalPending() { return exitSignal != 0; }

}  // namespace platform
