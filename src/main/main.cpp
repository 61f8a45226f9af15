// The process entry: creates the platform's window and input and hands them to the program.
#include <cstdio>
#include <string>

#include "navigator/program.h"
#include "platform/display_backend.h"
#include "platform/exit_signal.h"
#include "platform/input_source.h"

int main() {
  // From the first moment on, SIGTERM, SIGINT and SIGHUP end the program as its exit command does.
  platform::ListenForExitSignals();
  std::string error;
  std::unique_ptr<platform::DisplayBackend> window = platform::CreateDisplayBackend(error);
  if (!window) {
    std::fprintf(stderr, "nivalo: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<platform::InputSource> input = platform::CreateInputSource(*window, error);
  if (!input) {
    std::fprintf(stderr, "nivalo: %s\n", error.c_str());
    return 2;
  }
  return nivalo::RunNavigator(window.get(), std::move(input));
}
