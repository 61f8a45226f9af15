#include "platform/exit_signal.h"

#include <csignal>

namespace platform {

namespace {
volatile std::sig_atomic_t exitSignal = 0;
void OnExitSignal(int signal) { exitSignal = signal; }
}  // namespace

void ListenForExitSignals() {
  struct sigaction action = {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  // The handler gives way to the default action after one signal; calls it interrupts go on.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int TakeExitSignal() {
  const int signal = exitSignal;
  exitSignal = 0;
  return signal;
}

}  // namespace platform
