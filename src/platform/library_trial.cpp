#include "platform/library_trial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// argv[1] of a child that tries a library: argv[2] is its path, the rest the entries to look up.
constexpr char kTrialMarker[] = "--nivalo-library-trial";
// The child's exit status when dlopen refused the library by itself, its message on stderr.
constexpr int kRefusedByLoader = 3;
// What of the child's stderr is kept for the reason; the rest is read and dropped.
constexpr size_t kKeptOutput = 2048;

// Runs from the program's constructors, before main and before anything main would start, in
// every program that can try a library (this file is linked with TryLibrary). glibc hands
// constructors the process arguments.
__attribute__((constructor)) void ServeLibraryTrialBeforeMain(int argc, char** argv, char**) {
  if (argc < 3 || argv == nullptr || std::strcmp(argv[1], kTrialMarker) != 0) return;
  // A crash here is the expected way to say no: no core file for it.
  const struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  void* handle = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    std::fputs(error != nullptr ? error : "dlopen failed", stderr);
    std::fflush(stderr);
    std::_Exit(kRefusedByLoader);
  }
  for (int i = 3; i < argc; ++i) ::dlsym(handle, argv[i]);
  ::dlclose(handle);
  // A library the loader keeps loaded runs its destructors here, as it would at the program's
  // exit.
  std::exit(0);
}

// The first line of what the child wrote, if any.
std::string FirstLine(const std::string& output) {
  const size_t start = output.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const size_t end = output.find_first_of("\r\n", start);
  return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Waits for the child to end until the deadline, keeping the start of what it writes to stderr;
// false when it still runs then. What the child wrote before it ended is in the pipe by then; a
// process it started that keeps the pipe open is not waited for.
bool WaitForTrial(pid_t child, int errorPipe, std::chrono::steady_clock::time_point deadline,
                  int& status, std::string& kept) {
  bool open = true;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) status = -1;
    const bool gone = ended != 0;
    while (open) {
      struct pollfd wait = {errorPipe, POLLIN, 0};
      const int ready = ::poll(&wait, 1, gone ? 0 : 10);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) break;
      char buffer[512];
      const ssize_t n = ready < 0 ? -1 : ::read(errorPipe, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        open = false;
        break;
      }
      kept.append(buffer, std::min(size_t(n), kKeptOutput - std::min(kKeptOutput, kept.size())));
      if (!gone) break;
    }
    if (gone) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// posix_spawn of this program's own image with the trial marker, stdin and stdout on /dev/null,
// stderr into `errorPipe`, no other descriptor of ours, and signals as a new process has them.
int SpawnTrial(std::vector<char*>& argv, int errorPipe, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorPipe, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int result =
      ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

}  // namespace

LibraryTrial TryLibrary(const std::string& nativePath, std::initializer_list<const char*> entries,
                        int timeoutMs) {
  LibraryTrial trial;
  std::vector<std::string> words = {"nivalo", kTrialMarker, nativePath};
  for (const char* entry : entries) words.emplace_back(entry);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    trial.reason = std::string("it cannot be tried: ") + std::strerror(errno);
    return trial;
  }
  pid_t child = -1;
  const int spawned = SpawnTrial(argv, errorPipe[1], child);
  ::close(errorPipe[1]);
  if (spawned != 0) {
    ::close(errorPipe[0]);
    trial.reason = std::string("it cannot be tried: ") + std::strerror(spawned);
    return trial;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string output;
  int status = 0;
  const bool ended = WaitForTrial(child, errorPipe[0], deadline, status, output);
  ::close(errorPipe[0]);
  if (!ended) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    trial.reason = "loading it on trial did not end within " +
                   std::to_string((timeoutMs + 999) / 1000) + " s";
    return trial;
  }
  const std::string said = FirstLine(output);
  if (status == -1) {
    trial.reason = "loading it on trial gave no verdict: its process was lost";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    trial.verdict = LibraryTrial::Verdict::Loads;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kRefusedByLoader) {
    trial.verdict = LibraryTrial::Verdict::RefusedByLoader;
    trial.reason = said.empty() ? "dlopen failed" : said;
  } else if (WIFSIGNALED(status)) {
    const char* name = ::sigdescr_np(WTERMSIG(status));
    trial.reason = "loading it on trial ended the process with signal " +
                   std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "") +
                   (said.empty() ? "" : ": " + said);
  } else {
    trial.reason = "loading it on trial ended the process with exit status " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status) +
                   (said.empty() ? "" : ": " + said);
  }
  return trial;
}

}  // namespace platform
