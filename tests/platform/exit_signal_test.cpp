// SIGTERM and SIGINT are noted for the main loop, once; a second signal takes its default course.
#include "platform/exit_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace platform {
namespace {

TEST(ExitSignal, TermAndIntAreNotedForTheLoop) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ListenForExitSignals();
    EXPECT_EQ(TakeExitSignal(), 0);
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(TakeExitSignal(), signal);
    EXPECT_EQ(TakeExitSignal(), 0);
  }
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST(ExitSignal, ASecondSignalEndsAProcessThatDoesNotAnswer) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ListenForExitSignals();
    raise(SIGTERM);
    if (TakeExitSignal() != SIGTERM) _exit(1);
    raise(SIGTERM);
    _exit(2);  // not reached: the default action ends the process
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ended == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
  ASSERT_EQ(ended, child) << "the child did not end within 10 s";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace platform
