// SIGTERM, SIGINT and SIGHUP are noted for the main loop, once; a second signal of any of them
// takes its default course. SIGPIPE is ignored.
#include "platform/exit_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace platform {
namespace {

TEST(ExitSignal, TermIntAndHupAreNotedForTheLoop) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ListenForExitSignals();
    EXPECT_EQ(TakeExitSignal(), 0);
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(TakeExitSignal(), signal);
    EXPECT_EQ(TakeExitSignal(), 0);
  }
  // SIGPIPE is no exit request, and ends nothing.
  ASSERT_EQ(raise(SIGPIPE), 0);
  EXPECT_EQ(TakeExitSignal(), 0);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
}

// The second signal may be of any kind: SIGTERM from a desktop logging out, then Ctrl+C, or the
// session's hang-up.
TEST(ExitSignal, ASecondSignalOfEitherKindEndsAProcessThatDoesNotAnswer) {
  const int pairs[][2] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGINT, SIGTERM},
                        {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(strsignal(pair[0])) + " then " + strsignal(pair[1]));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ListenForExitSignals();
      raise(pair[0]);
      if (TakeExitSignal() != pair[0]) _exit(1);
      raise(pair[1]);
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
    EXPECT_EQ(WTERMSIG(status), pair[1]);
  }
}

}  // namespace
}  // namespace platform
