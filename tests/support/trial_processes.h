// The processes of plug-in trials (platform/library_trial.h), found through /proc, for tests of
// what a trial leaves running.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace nivalo::testing_support {

// What a file of /proc holds; empty once its process is gone (a stream would throw then).
inline std::string ProcFileText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

// The state letter and parent of a process ('\0' and 0 when it is gone).
inline std::pair<char, pid_t> ProcessStateAndParent(pid_t pid) {
  const std::string stat = ProcFileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');  // the name may hold anything but ends at the last ')'
  char state = 0;
  int parent = 0;
  if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
    return {0, 0};
  return {state, pid_t(parent)};
}

// Whether the process still runs (a zombie has ended).
inline bool Runs(pid_t pid) {
  const char state = ProcessStateAndParent(pid).first;
  return state != 0 && state != 'Z';
}

// The running trial processes whose arguments hold `naming` (their scratch folder's temporary
// folder, say), and whose parent is `parent` unless that is 0.
inline std::vector<pid_t> TrialProcesses(const std::string& naming, pid_t parent = 0) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stoi(name));
    const std::string command = ProcFileText(entry.path() / "cmdline");
    const auto [state, itsParent] = ProcessStateAndParent(pid);
    if (command.find("--nivalo-library-trial") != std::string::npos &&
        command.find(naming) != std::string::npos && state != 0 && state != 'Z' &&
        (parent == 0 || itsParent == parent))
      found.push_back(pid);
  }
  return found;
}

}  // namespace nivalo::testing_support
