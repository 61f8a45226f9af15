// One running program per program folder: an advisory lock on a file in the folder. The
// holder's process id is kept in the file, so a second start can name the first and ask it to
// come to the front (SIGUSR1, which the first turns into its restore message).
#pragma once
#include <csignal>
#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { Acquired, HeldByOther, Failed };
  // Takes the lock on `path` (device form); with HeldByOther, `holder` is the other's pid or 0.
  Result Acquire(std::u16string_view path, long& holder);
  // Asks the holder to come to the front; false when it cannot be reached.
  static bool AskToFront(long holder);
  // Whether a request to come to the front arrived since the last call (main thread polls it).
  static bool TakeFrontRequest();
  // Installs the handler that notes such requests.
  static void ListenForFrontRequests();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
