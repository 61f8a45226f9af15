// The way in of plug-ins' peer position messages (host function slot 9). The frame reads the
// peer markers without a lock, so only the frame's thread may move them: a message sent on that
// thread goes to the directory at once; one sent on any other thread (a plug-in that hears
// other cars over a network on a thread of its own) is copied and waits here until the frame's
// thread delivers the waiting ones at its next frame, in the order they were sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_api/plugin_api.h"

namespace nivalo {

class PeerDirectory;

class PeerMessages {
 public:
  // Messages waiting beyond this are refused (0) until the frame takes them.
  static constexpr size_t kMaxWaiting = 1024;

  // The process-wide one, for the process-wide directory.
  static PeerMessages& Instance();
  // The thread that constructs it is the frame's until SetFrameThread says otherwise.
  explicit PeerMessages(PeerDirectory& directory);

  void SetFrameThread(std::thread::id thread);
  // A message: on the frame's thread the directory's answer; on another, 1 when it was queued.
  int32_t Send(const char16_t* name, const char16_t* owner, uintptr_t unused, const GpsFix* fix,
               uint32_t tick);
  // On the frame's thread: hands the waiting messages to the directory; how many there were.
  size_t Deliver();
  // Host function slot 9: Instance().Send at the current tick.
  static int32_t HostUpdatePeer(const char16_t* name, const char16_t* owner, uintptr_t unused,
                                const GpsFix* fix);

 private:
  struct Message {
    bool valid = false;  // name, owner and fix were all given
    std::u16string name;
    std::u16string owner;
    uintptr_t unused = 0;
    GpsFix fix{};
    uint32_t tick = 0;
  };

  PeerDirectory& directory_;
  std::mutex lock_;
  std::thread::id frameThread_;
  std::vector<Message> waiting_;
};

}  // namespace nivalo
