/*
 * Brings position messages from different threads to the directory on one thread. Send passes a
 * message straight on when called on the frame thread, and otherwise queues a copy that waits for
 * Deliver. The mutex guards the queue and the frame thread's id, and is released before the
 * directory is called.
 */
#include "mapdata/peer_messages.h"

#include <type_traits>

#include "mapdata/peer_directory.h"
#include "platform/clock.h"

namespace nivalo {

namespace {

static_assert(std::is_same_v<decltype(&PeerMessages::HostUpdatePeer), HostUpdatePeerFn>,
              "the peer messages fill host function slot 9");

// A text from a plug-in, copied up to a unit past what the directory keeps of it, so the
// directory cuts it as it cuts a text handed to it at once.
std::u16string CopyOf(const char16_t* text, size_t kept) {
  size_t n = 0;
  while (n <= kept && text[n] != 0) ++n;
  return std::u16string(text, n);
}

}  // namespace

PeerMessages& PeerMessages::Instance() {
  static PeerMessages messages(PeerDirectory::Instance());
  return messages;
}

// The constructing thread counts as the frame thread until SetFrameThread names another.
PeerMessages::PeerMessages(PeerDirectory& directory)
    : directory_(directory), frameThread_(std::this_thread::get_id()) {}

void PeerMessages::SetFrameThread(std::thread::id thread) {
  std::lock_guard<std::mutex> hold(lock_);
  frameThread_ = thread;
}

int32_t PeerMessages::Send(const char16_t* name, const char16_t* owner, uintptr_t unused,
                           const GpsFix* fix, uint32_t tick) {
  std::unique_lock<std::mutex> hold(lock_);
  if (std::this_thread::get_id() == frameThread_) {
    hold.unlock();
    return directory_.UpdateFromMessage(name, owner, unused, fix, tick);
  }
  // A full queue drops the new message and reports 0.
  if (waiting_.size() >= kMaxWaiting) return 0;
  Message message;
  // An invalid message is queued too; Deliver passes it on as nulls, so the directory logs the
  // error on the delivering thread.
  message.valid = name != nullptr && owner != nullptr && fix != nullptr;
  if (message.valid) {
    message.name = CopyOf(name, PeerDirectory::kMaxMessageText);
    message.owner = CopyOf(owner, PeerDirectory::kMaxMessageText);
    message.fix = *fix;
  }
  message.unused = unused;
  // The sender's tick is kept, so waiting in the queue does not make the fix look newer.
  message.tick = tick;
  waiting_.push_back(std::move(message));
  // Here 1 means queued, not that a marker moved.
  return 1;
}

size_t PeerMessages::Deliver() {
  std::vector<Message> taken;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Swapping keeps the lock short; messages queued during delivery wait for the next call.
    taken.swap(waiting_);
  }
  for (const Message& m : taken) {
    if (m.valid)
      directory_.UpdateFromMessage(m.name.c_str(), m.owner.c_str(), m.unused, &m.fix, m.tick);
    else
      directory_.UpdateFromMessage(nullptr, nullptr, m.unused, nullptr, m.tick);
  }
  return taken.size();
}

int32_t PeerMessages::HostUpdatePeer(const char16_t* name, const char16_t* owner,
                                     uintptr_t unused, const GpsFix* fix) {
  return Instance().Send(name, owner, unused, fix, platform::TickCount());
}

}  // namespace nivalo
