// Starting the real executable from a test and waiting for it with a bound.
//
// The test process may run threads of its own when it forks (a receiver writing to a
// pseudo-terminal). A thread that holds a lock of the memory allocator at the fork leaves that
// lock held in the child for good; the sanitizers' allocator has no fork handler, so the child
// hung in its first allocation. The child therefore makes only async-signal-safe calls: the
// environment and the paths are all made before the fork.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nivalo {

namespace program_test {

// The environment of a child: the test process's own, with changes.
class ChildEnvironment {
 public:
  ChildEnvironment() {
    for (char** e = environ; *e; ++e) entries_.emplace_back(*e);
  }
  void Set(const std::string& name, const std::string& value) {
    Unset(name);
    entries_.push_back(name + "=" + value);
  }
  // Only when the test process has not set it.
  void Default(const std::string& name, const std::string& value) {
    if (Find(name) == entries_.end()) entries_.push_back(name + "=" + value);
  }
  void Unset(const std::string& name) {
    for (auto it = Find(name); it != entries_.end(); it = Find(name)) entries_.erase(it);
  }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string>::iterator Find(const std::string& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->compare(0, name.size(), name) == 0 && it->size() > name.size() &&
          (*it)[name.size()] == '=')
        return it;
    return entries_.end();
  }

  std::vector<std::string> entries_;
};

// Starts `exe` with `env`, its standard output going to `out` (appended to or written anew),
// its standard error to `err` when given, as the user `runAs` when given. Returns the child's
// pid, -1 when it could not be started.
inline pid_t StartProcess(const std::string& exe, const ChildEnvironment& env,
                          const std::string& out, bool append, const std::string& err = {},
                          uid_t runAs = uid_t(-1)) {
  std::vector<char*> envp;
  for (const std::string& e : env.entries()) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), flags, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    close(fd);
    if (!err.empty()) {
      const int errFd = open(err.c_str(), flags, 0644);
      if (errFd < 0 || dup2(errFd, STDERR_FILENO) < 0) _exit(126);
      close(errFd);
    }
    if (runAs != uid_t(-1) && (setgroups(0, nullptr) != 0 || setgid(gid_t(runAs)) != 0 ||
                               setuid(runAs) != 0))
      _exit(126);
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// Long enough for the slowest run (a sanitizer build sharing two cores with other tests), short
// enough to fail before the test runner's own time-out kills the whole test program.
constexpr std::chrono::seconds kRunLimit{150};

// The wait status (as waitpid gives it), -1 when the wait failed. A run that does not end
// within `limit` is killed and fails the test.
inline int WaitForStatus(pid_t pid, std::chrono::seconds limit = kRunLimit) {
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end within " << limit.count() << " s and was killed";
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The exit status, -1 when killed by a signal, -2 when the wait failed.
inline int WaitForProcess(pid_t pid, std::chrono::seconds limit = kRunLimit) {
  const int status = WaitForStatus(pid, limit);
  if (status == -1) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace program_test

}  // namespace nivalo
