#include "platform/library_trial.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/exit_signal.h"

extern char** environ;

namespace platform {

namespace {

// argv[1] of a child that tries a library: argv[2] is its path, argv[3] the scratch folder of
// the exercise (empty for none), argv[4] the exercise's argument, argv[5] the pid of the program
// that asked for the trial, the rest the entries to look up.
constexpr char kTrialMarker[] = "--nivalo-library-trial";
constexpr int kFirstEntryArgument = 6;
// The child's exit status when dlopen refused the library by itself, its message on stderr.
constexpr int kRefusedByLoader = 3;
// The child's exit status when it was asked to exercise the library and has no exercise.
constexpr int kNoExercise = 4;
// The warden's exit status when the trial was ended before the library's process ended.
constexpr int kEndedEarly = 5;
// What of the child's stderr is kept for the reason; the rest is read and dropped.
constexpr size_t kKeptOutput = 2048;
// The descriptor on which the child finds the library it was handed, and the path it loads.
constexpr int kLibraryFd = 3;
constexpr char kHandedLibrary[] = "/proc/self/fd/3";
// The read end of a pipe whose write end only the program holds: it reads as closed once the
// program ends the trial, or ends itself.
constexpr int kLifelineFd = 4;
// Beside the exercise's folder in the scratch folder: the exercise's remark.
constexpr char kNoteFile[] = "note";
constexpr char kExerciseFolder[] = "folder/";
// Scratch folders are named "nivalo-trial-<pid of the program>-XXXXXX".
constexpr char kScratchPrefix[] = "nivalo-trial-";

LibraryExercise g_exercise = nullptr;

// The library's own process: loads it, looks up the entries, runs the exercise, unloads it and
// ends as the program would. Never returns.
[[noreturn]] void TryTheLibrary(int argc, char** argv) {
  void* handle = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    std::fputs(error != nullptr ? error : "dlopen failed", stderr);
    std::fflush(stderr);
    std::_Exit(kRefusedByLoader);
  }
  for (int i = kFirstEntryArgument; i < argc; ++i) ::dlsym(handle, argv[i]);
  const std::string scratch = argv[3];
  if (!scratch.empty()) {
    if (g_exercise == nullptr) std::_Exit(kNoExercise);
    const std::string note = g_exercise(handle, scratch + kExerciseFolder, argv[4]);
    if (!note.empty()) std::ofstream(scratch + kNoteFile, std::ios::binary) << note;
  }
  ::dlclose(handle);
  // A library the loader keeps loaded runs its destructors here, as it would at the program's
  // exit.
  std::exit(0);
}

// The processes whose parent is this one.
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != 0) continue;
    // Read by hand: a stream reading the file of a process that ends meanwhile throws.
    char stat[512] = {};
    const int fd = ::open((std::string("/proc/") + entry->d_name + "/stat").c_str(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) continue;
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const char* close = std::strrchr(stat, ')');
    int parent = 0;
    char state = 0;
    if (close != nullptr && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 && parent == self)
      children.push_back(pid_t(pid));
  }
  ::closedir(proc);
  return children;
}

// Ends every process left below this one, its children and whatever was orphaned to it (it is
// their subreaper), round by round as their own orphans come up, and reaps them.
void EndEverythingBelow() {
  for (int round = 0; round < 1000; ++round) {
    for (pid_t child : OwnChildren()) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
    }
    pid_t reaped;
    while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if (reaped < 0 && errno == ECHILD) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The trial child is a warden that never runs the library's code: it starts the process that
// tries the library in a group of its own, and is the subreaper of all that process starts, so
// when the trial ends, or the program ends without ending it (a SIGKILL), it ends them all,
// helpers that left the group or the session included, and takes the scratch folder away if
// the program cannot any more. It ends as the tried process ended.
[[noreturn]] void GuardTheTrial(int argc, char** argv) {
  const pid_t program = pid_t(std::atol(argv[5]));
  // A crash of the tried process is the expected way to say no, and the warden ends as it did:
  // no core file for either.
  const struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t warden = ::getpid();
  const pid_t tried = ::fork();
  if (tried == 0) {
    ::close(kLifelineFd);
    ::setpgid(0, 0);
    // Should the warden itself be killed, this process goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != warden) std::_Exit(kEndedEarly);
    TryTheLibrary(argc, argv);
  }
  if (tried < 0) std::_Exit(kEndedEarly);
  ::setpgid(tried, tried);
  bool ended = false;
  siginfo_t info{};
  for (;;) {
    struct pollfd lifeline = {kLifelineFd, POLLIN, 0};
    const int ready = ::poll(&lifeline, 1, 10);
    // The program closed its end (the trial is over), or is gone.
    if (ready > 0 || ::getppid() != program) break;
    info = {};
    if (::waitid(P_PID, id_t(tried), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
      ended = true;
      break;
    }
  }
  // Its group first, while the unreaped process still holds the group's id.
  ::kill(-tried, SIGKILL);
  int status = 0;
  if (ended && ::waitpid(tried, &status, 0) != tried) ended = false;
  EndEverythingBelow();
  if (::getppid() != program && argv[3][0] != 0) {
    std::error_code ignored;
    std::filesystem::remove_all(argv[3], ignored);
  }
  if (!ended) std::_Exit(kEndedEarly);
  if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
  // Ends as it did, so the program reads the same verdict.
  const int signal = WTERMSIG(status);
  struct sigaction fallBack = {};
  fallBack.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallBack, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(kEndedEarly);
}

// Runs from the program's constructors, before main and before anything main would start, in
// every program that can try a library (this file is linked with TryLibrary). glibc hands
// constructors the process arguments.
__attribute__((constructor(200))) void ServeLibraryTrialBeforeMain(int argc, char** argv, char**) {
  if (argc < kFirstEntryArgument || argv == nullptr || std::strcmp(argv[1], kTrialMarker) != 0)
    return;
  GuardTheTrial(argc, argv);
}

// The first line of what the child wrote, if any.
std::string FirstLine(const std::string& output) {
  const size_t start = output.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const size_t end = output.find_first_of("\r\n", start);
  return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

enum class Waited { Ended, TimedOut, ProgramEnding };

// Waits for the child to end until the deadline, or until the program is asked to end, keeping
// the start of what it writes to stderr. The child is left unreaped, so its process group's id
// is not given to another process before the group is ended. What the child wrote before it
// ended is in the pipe by then; a process it started that keeps the pipe open is not waited for.
Waited WaitForTrial(pid_t child, int errorPipe, std::chrono::steady_clock::time_point deadline,
                    std::string& kept) {
  bool open = true;
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno == EINTR) continue;
    const bool gone = waited < 0 || info.si_pid != 0;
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
    if (gone) return Waited::Ended;
    if (ExitSignalPending()) return Waited::ProgramEnding;
    if (std::chrono::steady_clock::now() >= deadline) return Waited::TimedOut;
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Has the warden end what still runs (closing the lifeline), gives it a moment for that, then
// ends every process of its group in any case and reaps it; its exit status, -1 when it was
// lost.
int EndTrial(pid_t child, int lifeline) {
  ::close(lifeline);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0 || info.si_pid != 0 || std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, 0) == child) return status;
    if (errno != EINTR) return -1;
  }
}

// The environment of the child: the program's, with every symbol bound at load, those of the
// libraries the library needs as well.
std::vector<char*> TrialEnvironment(std::string& bindNow) {
  std::vector<char*> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, "LD_BIND_NOW=", 12) != 0) out.push_back(*e);
  bindNow = "LD_BIND_NOW=1";
  out.push_back(bindNow.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn of this program's own image with the trial marker in a process group of its own,
// stdin and stdout on /dev/null, stderr into `errorPipe`, the library on kLibraryFd when
// `library` is open, the lifeline on kLifelineFd, no other descriptor of ours, and signals as a
// new process has them.
int SpawnTrial(std::vector<char*>& argv, int errorPipe, int library, int lifeline, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorPipe, 2);
  if (library >= 0)
    posix_spawn_file_actions_adddup2(&actions, library, kLibraryFd);
  else
    posix_spawn_file_actions_addopen(&actions, kLibraryFd, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, lifeline, kLifelineFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kLifelineFd + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::string bindNow;
  std::vector<char*> environment = TrialEnvironment(bindNow);
  const int result = ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(),
                                   environment.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
}

// Removes the scratch folders, ours by owner, of programs that no longer run (killed before
// they could); those of the old naming, without a pid, are left: nothing tells whose they are.
void RemoveStaleScratchFolders(const std::string& temporary) {
  DIR* folder = ::opendir(temporary.c_str());
  if (folder == nullptr) return;
  const size_t prefix = std::strlen(kScratchPrefix);
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strncmp(entry->d_name, kScratchPrefix, prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name + prefix, &end, 10);
    if (pid <= 0 || end == entry->d_name + prefix || *end != '-') continue;
    const std::string path = temporary + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ::closedir(folder);
}

// A scratch folder of the trial's own under the system's temporary folder, removed with it.
class ScratchFolder {
 public:
  explicit ScratchFolder(bool wanted) {
    if (!wanted) return;
    const std::string temporary = TemporaryFolder();
    RemoveStaleScratchFolders(temporary);
    std::string pattern =
        temporary + "/" + kScratchPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern + "/";
    if (::mkdir((root_ + kExerciseFolder).c_str(), 0700) != 0) Remove();
  }
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& root() const { return root_; }
  std::string Note() const {
    std::ifstream in(root_ + kNoteFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  void Remove() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
  std::string root_;
};

// `text` with the name the child loaded the library by replaced with its path.
std::string Named(std::string text, const std::string& nativePath, bool handed) {
  if (!handed) return text;
  const std::string handedName = kHandedLibrary;
  for (size_t at = text.find(handedName); at != std::string::npos;
       at = text.find(handedName, at + nativePath.size()))
    text.replace(at, handedName.size(), nativePath);
  return text;
}

}  // namespace

void RegisterLibraryExercise(LibraryExercise exercise) { g_exercise = exercise; }

LibraryTrial TryLibrary(const std::string& nativePath, std::initializer_list<const char*> entries,
                        int timeoutMs, int fd, const std::optional<std::string>& exercise) {
  LibraryTrial trial;
  ScratchFolder scratch(exercise.has_value());
  if (exercise && scratch.root().empty()) {
    trial.reason = std::string("it cannot be tried: no scratch folder: ") + std::strerror(errno);
    return trial;
  }
  // Above the descriptors the child is given, so that placing them cannot overwrite one.
  const int library = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 10) : -1;
  if (fd >= 0 && library < 0) {
    trial.reason = std::string("it cannot be tried: ") + std::strerror(errno);
    return trial;
  }
  std::vector<std::string> words = {"nivalo", kTrialMarker, library >= 0 ? kHandedLibrary : nativePath,
                                    exercise ? scratch.root() : std::string(),
                                    exercise.value_or(std::string()), std::to_string(::getpid())};
  for (const char* entry : entries) words.emplace_back(entry);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int errorPipe[2] = {-1, -1}, lifeline[2] = {-1, -1};
  if (::pipe2(errorPipe, O_CLOEXEC) != 0 || ::pipe2(lifeline, O_CLOEXEC) != 0) {
    trial.reason = std::string("it cannot be tried: ") + std::strerror(errno);
    for (int end : {errorPipe[0], errorPipe[1], library})
      if (end >= 0) ::close(end);
    return trial;
  }
  pid_t child = -1;
  const int spawned = SpawnTrial(argv, errorPipe[1], library, lifeline[0], child);
  ::close(errorPipe[1]);
  ::close(lifeline[0]);
  if (library >= 0) ::close(library);
  if (spawned != 0) {
    ::close(errorPipe[0]);
    ::close(lifeline[1]);
    trial.reason = std::string("it cannot be tried: ") + std::strerror(spawned);
    return trial;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string output;
  const Waited waited = WaitForTrial(child, errorPipe[0], deadline, output);
  ::close(errorPipe[0]);
  const int status = EndTrial(child, lifeline[1]);
  if (waited == Waited::TimedOut) {
    trial.reason = "loading it on trial did not end within " +
                   std::to_string((timeoutMs + 999) / 1000) + " s";
    return trial;
  }
  if (waited == Waited::ProgramEnding) {
    trial.reason = "its trial was given up: the program is ending";
    return trial;
  }
  const std::string said = Named(FirstLine(output), nativePath, library >= 0);
  if (status == -1) {
    trial.reason = "loading it on trial gave no verdict: its process was lost";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    trial.verdict = LibraryTrial::Verdict::Loads;
    trial.note = scratch.Note();
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kRefusedByLoader) {
    trial.verdict = LibraryTrial::Verdict::RefusedByLoader;
    trial.reason = said.empty() ? "dlopen failed" : said;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kNoExercise) {
    trial.reason = "it cannot be tried: this program has no exercise for it";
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
