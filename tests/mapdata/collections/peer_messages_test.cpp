// Peer position messages that plug-ins send from threads of their own wait for the frame's
// thread, which alone moves the markers the frame draws without a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "mapdata/peer_directory.h"
#include "mapdata/peer_marker.h"
#include "mapdata/peer_messages.h"
#include "support/bounded_wait.h"
#include "support/gps_fix.h"
#include "support/log_capture.h"

namespace nivalo {
namespace {

using testing_support::FixAt;

// A plug-in's network thread sends fixes of a car while the frame draws the markers, reading
// them as the map view does, without the position lock (run under ThreadSanitizer, the reads
// used to race with the thread's writes). Nothing the thread sent moves a marker before the
// frame delivers it; then each of its messages arrives, in order.
TEST(PeerMessages, MessagesFromAnotherThreadWaitForTheFrameAndArriveInOrder) {
  testing_support::LogCapture log;
  PeerMarkerSet markers;
  PeerDirectory directory(&markers);
  PeerMessages messages(directory);
  constexpr int kSent = 40;
  std::atomic<int> sent{0};
  std::thread network([&] {
    for (int n = 0; n < kSent; ++n) {
      const GpsFix fix = FixAt(37.6, 55.70 + n * 1e-4);
      EXPECT_EQ(messages.Send(u"Far", u"Owner", 0, &fix, uint32_t(1000 + n)), 1);
      sent.fetch_add(1);
    }
  });
  // The frames: each draws what is there, then takes what has come, for at most 10 s.
  size_t delivered = 0;
  int64_t drawn = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((sent.load() < kSent || delivered < size_t(kSent)) &&
         std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < markers.Count(); ++i) {
      const PeerMarker* m = markers.Marker(i);
      drawn += m->x + m->y + int64_t(m->fix.latitude) + m->flags;
    }
    delivered += messages.Deliver();
  }
  EXPECT_TRUE(testing_support::ReturnsWithin(std::chrono::seconds(10),
                                             "the network thread's sends", [&] { network.join(); }));
  ASSERT_EQ(delivered, size_t(kSent))
      << "after 10 s of frames, the frame had delivered " << delivered << " of the "
      << sent.load() << " messages sent";
  EXPECT_EQ(messages.Deliver(), 0u);
  ASSERT_EQ(markers.Count(), 1u);
  const PeerMarker* far = markers.Marker(0);
  EXPECT_EQ(far->name, u"Far");
  EXPECT_FLOAT_EQ(far->fix.latitude, float(55.70 + (kSent - 1) * 1e-4));
  EXPECT_EQ(far->fixTick, uint32_t(1000 + kSent - 1));
  ASSERT_NE(directory.FindPeer(u"Far", u"Owner"), nullptr);
  EXPECT_GE(drawn, 0);
}

// On the frame's thread a message moves the marker at once; from another thread it waits, an
// invalid one is refused only when delivered (as it would have been at once), and past the
// bound the thread is told no.
TEST(PeerMessages, TheFramesThreadIsAnsweredAtOnceAndAnotherWaitsWithinABound) {
  testing_support::LogCapture log;
  PeerMarkerSet markers;
  PeerDirectory directory(&markers);
  PeerMessages messages(directory);
  const GpsFix fix = FixAt(37.6, 55.7);
  EXPECT_EQ(messages.Send(u"Near", u"Owner", 0, &fix, 5), 1);
  EXPECT_EQ(markers.Count(), 1u);
  EXPECT_EQ(messages.Send(nullptr, u"Owner", 0, &fix, 6), 0);

  int32_t invalid = -1, last = -1;
  size_t accepted = 0;
  std::thread other([&] {
    invalid = messages.Send(u"Far", nullptr, 0, &fix, 7);
    for (size_t n = 1; n < PeerMessages::kMaxWaiting; ++n)
      accepted += messages.Send(u"Far", u"Owner", 0, &fix, 8) == 1;
    last = messages.Send(u"Far", u"Owner", 0, &fix, 9);
  });
  other.join();
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(accepted, PeerMessages::kMaxWaiting - 1);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(markers.Count(), 1u);
  const size_t errorsBefore = log.Count("Error: not valid peer");
  EXPECT_EQ(messages.Deliver(), PeerMessages::kMaxWaiting);
  EXPECT_EQ(log.Count("Error: not valid peer"), errorsBefore + 1);
  EXPECT_EQ(markers.Count(), 2u);
}

// A name longer than the directory keeps, cut where a character of two units (a surrogate
// pair) begins: the cut drops the whole character, whichever thread sent it. A message that
// waited is the same peer as one handed over at once, not a second one with half a character.
TEST(PeerMessages, ANameCutInsideASurrogatePairIsTheSameFromAnyThread) {
  testing_support::LogCapture log;
  PeerMarkerSet markers;
  PeerDirectory directory(&markers);
  PeerMessages messages(directory);
  const std::u16string kept(PeerDirectory::kMaxMessageText - 1, u'a');
  const std::u16string name = kept + u"\U0001F697 car";
  const GpsFix fix = FixAt(37.6, 55.7);
  EXPECT_EQ(messages.Send(name.c_str(), u"Owner", 0, &fix, 5), 1);
  ASSERT_EQ(markers.Count(), 1u);
  EXPECT_EQ(markers.Marker(0)->name, kept);
  std::thread other([&] {
    const GpsFix later = FixAt(37.7, 55.8);
    EXPECT_EQ(messages.Send(name.c_str(), u"Owner", 0, &later, 6), 1);
  });
  other.join();
  EXPECT_EQ(messages.Deliver(), 1u);
  EXPECT_EQ(directory.Count(), 1u);
  ASSERT_EQ(markers.Count(), 1u);
  EXPECT_EQ(markers.Marker(0)->name, kept);
  EXPECT_FLOAT_EQ(markers.Marker(0)->fix.latitude, 55.8f);
  EXPECT_EQ(markers.Marker(0)->fixTick, 6u);
}

}  // namespace
}  // namespace nivalo
