#include "routing/gps_signal_state.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "routing/date_time.h"
#include "support/fake_clock.h"
#include "support/gps_fix.h"

namespace nivalo {

using navblocks_test::LogCapture;
using testing_support::FixAt;

namespace {

// Receiver times are milliseconds since 30 December 1899; any base works for intervals.
constexpr double kT0 = 40318.5 * 86400000.0;

// A state in gpsSignal whose ring is full of 1000 ms intervals (mean exactly 1000), with the
// last fix at receiver time `t` and tick `tick`.
struct Steady {
  GpsSignalState s;
  double t = kT0;
  uint32_t tick = 5000;
  Steady() {
    s.UpdateWithFix(t, tick);
    for (int i = 0; i < 8; ++i) Fix(1000);
  }
  uint32_t Fix(double afterMs) {
    t += afterMs;
    tick += 1000;
    return s.UpdateWithFix(t, tick);
  }
};

}  // namespace

TEST(GpsSignalState, StartsInNone) {
  GpsSignalState s;
  EXPECT_EQ(s.State(), gpsNone);
  EXPECT_EQ(s.LastTransition(), kNoTransition);
  EXPECT_EQ(s.MeanInterval(), 1000u);
  EXPECT_TRUE(s.IsFirstFix());
  EXPECT_FALSE(s.IsRingReady());
}

TEST(GpsSignalState, FirstFixesMeasureIntervalsFromReceiverTime) {
  GpsSignalState s;
  EXPECT_EQ(s.UpdateWithFix(kT0, 100), 0u);
  EXPECT_EQ(s.State(), gpsSignal);
  EXPECT_EQ(s.LastTransition(), kNoneToSignal);
  EXPECT_TRUE(s.IsFirstFix());

  // The tick says 30 ms passed; the receiver's clock says 1000.
  EXPECT_EQ(s.UpdateWithFix(kT0 + 1000, 130), 1000u);
  EXPECT_FALSE(s.IsFirstFix());
  EXPECT_EQ(s.LastTransition(), kNoTransition);
  EXPECT_EQ(s.MeanInterval(), 500u);  // x / 2 while the ring fills
  EXPECT_EQ(s.CurrentInterval(), 1000u);
  EXPECT_EQ(s.LastUpdateTick(), 130u);
}

// The mean of a filling ring divides by one more than the number of intervals; only a full ring
// gives the plain average. Intended: the emulation and gap limits start cautious.
TEST(GpsSignalState, MeanDivisorWhileTheRingFills) {
  struct Case {
    std::vector<uint32_t> intervals;
    uint32_t mean;
  } cases[] = {
      {{900}, 450},
      {{900, 1200}, 700},
      {{1000, 1000, 1000}, 750},
      {{1000, 1000, 1000, 1000, 1000, 1000, 1000}, 875},
      {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 1000},
      {{1, 2, 3, 4, 5, 6, 7, 8, 800}, (800 + 2 + 3 + 4 + 5 + 6 + 7 + 8) / 8},  // wrapped
  };
  for (const auto& c : cases) {
    GpsSignalState s;
    for (uint32_t v : c.intervals) s.AddInterval(v);
    EXPECT_EQ(s.MeanInterval(), c.mean) << c.intervals.size() << " intervals";
    EXPECT_EQ(s.IsRingReady(), c.intervals.size() >= 3);
  }
}

TEST(GpsSignalState, SameReceiverTimeStoresZero) {
  GpsSignalState s;
  s.UpdateWithFix(kT0, 10);
  s.UpdateWithFix(kT0 + 1000, 20);
  EXPECT_EQ(s.UpdateWithFix(kT0 + 1000, 30), 0u);
  EXPECT_EQ(s.MeanInterval(), 1000u / 3);  // the zero is a real interval
}

// An early zero interval (two records with one time stamp right after the first fix) used to
// end the mean's scan at slot 0 and so hold the mean at 0, after which every later interval was
// rejected as a gap of more than 10 x 0 and never stored.
TEST(GpsSignalState, EarlyZeroIntervalDoesNotPinTheMean) {
  LogCapture log;
  GpsSignalState s;
  double t = kT0;
  uint32_t tick = 1;
  s.UpdateWithFix(t, tick);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.UpdateWithFix(t, ++tick), 0u);  // same time stamp
  EXPECT_EQ(s.MeanInterval(), 0u);
  EXPECT_TRUE(s.IsRingReady());

  for (int i = 0; i < 12; ++i) {
    t += 1000;
    EXPECT_EQ(s.UpdateWithFix(t, ++tick), 1000u) << "fix " << i;
  }
  EXPECT_EQ(s.MeanInterval(), 1000u);
  EXPECT_FALSE(log.Contains("too large time between receiving"));

  // With a real mean again, gaps are judged as usual.
  t += 20000;
  EXPECT_EQ(s.UpdateWithFix(t, ++tick), 1000u);
  EXPECT_TRUE(log.Contains("too large time between receiving"));
}

TEST(GpsSignalState, TooLargeGapIsReplacedByTheMean) {
  LogCapture log;
  Steady st;
  ASSERT_EQ(st.s.MeanInterval(), 1000u);
  EXPECT_EQ(st.Fix(10001), 1000u);
  EXPECT_TRUE(log.Contains("too large time between receiving\n"));
  EXPECT_EQ(st.s.MeanInterval(), 1000u);  // not stored
  // The time of the rejected fix is taken all the same.
  EXPECT_EQ(st.s.LastGpsTime(), st.t);
  EXPECT_EQ(st.Fix(10000), 10000u);  // at the limit: stored
  EXPECT_EQ(st.s.MeanInterval(), (7 * 1000u + 10000u) / 8);
}

TEST(GpsSignalState, GapsAreAcceptedWhileFewerThanThreeIntervalsAreKnown) {
  GpsSignalState s;
  s.UpdateWithFix(kT0, 1);
  EXPECT_EQ(s.UpdateWithFix(kT0 + 1000, 2), 1000u);
  EXPECT_EQ(s.UpdateWithFix(kT0 + 61000, 3), 60000u);
}

TEST(GpsSignalState, ReverseTimeIsIgnored) {
  LogCapture log;
  GpsSignalState s;
  s.UpdateWithFix(kT0, 1);
  EXPECT_EQ(s.UpdateWithFix(kT0 - 500, 2), 1000u);  // ring not ready: 1000
  EXPECT_EQ(s.LastGpsTime(), kT0);
  EXPECT_TRUE(log.Contains("revers time from reciever\n"));

  Steady st;
  const double before = st.t;
  st.s.AddInterval(600);  // mean (7 x 1000 + 600) / 8 = 950
  EXPECT_EQ(st.s.UpdateWithFix(before - 1, st.tick + 1), 950u);
  EXPECT_EQ(st.s.LastGpsTime(), before);
}

TEST(GpsSignalState, EmulationThenLost) {
  LogCapture log;
  Steady st;
  GpsSignalState& s = st.s;
  const uint32_t start = 100000;
  const double t = s.LastGpsTime();

  EXPECT_EQ(s.UpdateWithoutFix(start), 1000u);
  EXPECT_EQ(s.State(), gpsEmul);
  EXPECT_EQ(s.LastTransition(), kSignalToEmul);
  EXPECT_TRUE(log.Contains("from signal to emulation data from reciever, GPS time = 1000 ms\n"));

  for (uint32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(s.UpdateWithoutFix(start + k * 1000), 1000u) << k;
    EXPECT_EQ(s.LastTransition(), kNoTransition);
    EXPECT_EQ(s.LastGpsTime(), t + k * 1000.0);
    EXPECT_EQ(s.State(), gpsEmul);
  }
  EXPECT_EQ(s.UpdateWithoutFix(start + 5001), 0u);
  EXPECT_EQ(s.State(), gpsLost);
  EXPECT_EQ(s.LastTransition(), kEmulToLost);
  EXPECT_TRUE(log.Contains("from emulation to lost, emul time = 5 s\n"));

  EXPECT_EQ(s.UpdateWithoutFix(start + 6000), 0u);
  EXPECT_EQ(s.LastTransition(), kNoTransition);
  EXPECT_EQ(s.State(), gpsLost);
  EXPECT_EQ(s.CurrentInterval(), 0u);

  EXPECT_EQ(s.UpdateWithFix(t + 60000, start + 7000), 1000u);
  EXPECT_EQ(s.State(), gpsSignal);
  EXPECT_EQ(s.LastTransition(), kLostToSignal);
  EXPECT_EQ(s.LastGpsTime(), t + 60000);
  EXPECT_TRUE(log.Contains("from gpsLost to gpsSignal\n"));
}

TEST(GpsSignalState, FixDuringEmulationContinuesFromTheCarriedOnTime) {
  LogCapture log;
  Steady st;
  GpsSignalState& s = st.s;
  const double t = s.LastGpsTime();
  s.UpdateWithoutFix(50000);
  s.UpdateWithoutFix(51000);  // carried on to t + 1000

  EXPECT_EQ(s.UpdateWithFix(t + 1800, 51500), 1000u);
  EXPECT_EQ(s.LastTransition(), kEmulToSignal);
  EXPECT_EQ(s.State(), gpsSignal);
  EXPECT_EQ(s.LastGpsTime(), t + 2000);  // carried on once more; the fix's own time is not taken
  EXPECT_TRUE(log.Contains("from gpsEmul to gpsSignal, GPS time = 1000 ms\n"));

  EXPECT_EQ(s.UpdateWithFix(t + 2800, 52500), 800u);  // measured from t + 2000
}

TEST(GpsSignalState, NoFixBeforeAnySignal) {
  LogCapture log;
  GpsSignalState s;
  EXPECT_EQ(s.UpdateWithoutFix(10), 0u);
  EXPECT_EQ(s.State(), gpsNone);
  EXPECT_EQ(s.LastUpdateTick(), 10u);
  EXPECT_TRUE(log.Contains("No GPS signal\n"));
}

TEST(GpsSignalState, TimeOutIsStrictlyAfterTheMean) {
  GpsSignalState s;
  s.UpdateWithoutFix(4000);
  EXPECT_FALSE(s.IsTimedOut(5000));
  EXPECT_TRUE(s.IsTimedOut(5001));

  testing_support::FakeClock clock(5001);
  EXPECT_TRUE(s.IsTimedOut(0));  // 0 means now
  clock.SetTick(4500);
  EXPECT_FALSE(s.IsTimedOut(0));
}

TEST(GpsSignalState, UpdateTakesTheRecordAndTheClock) {
  LogCapture log;
  testing_support::FakeClock clock(20000);
  GpsSignalState s;

  GpsFix empty{};
  empty.fix = 3;  // claims a fix but holds nothing
  EXPECT_EQ(s.Update(empty), 0u);
  EXPECT_EQ(empty.fix, 0);
  EXPECT_TRUE(log.Contains("empty GPS signal - fix = 3\n"));
  EXPECT_EQ(s.State(), gpsNone);

  GpsFix f = FixAt(37.6f, 55.75f).At(2010, 5, 20, 12, 0, 0);
  EXPECT_EQ(s.Update(f), 0u);
  EXPECT_EQ(s.State(), gpsSignal);
  EXPECT_DOUBLE_EQ(s.LastGpsTime(), OleDateFromFix(f) * 86400000.0);
  EXPECT_EQ(s.LastUpdateTick(), 20000u);

  clock.Advance(1000);
  f = FixAt(37.6f, 55.75f).At(2010, 5, 20, 12, 0, 1, 500);
  // Whole milliseconds of a difference of day counts: 1500, or 1499 by rounding.
  const uint32_t interval = s.Update(f);
  EXPECT_NEAR(interval, 1500.0, 1.0);
  EXPECT_EQ(s.LastUpdateTick(), 21000u);

  clock.Advance(1000);
  f.fix = 0;  // no valid position: emulation
  EXPECT_EQ(s.Update(f), interval / 2);
  EXPECT_EQ(s.State(), gpsEmul);
}

TEST(GpsSignalState, EmptyFixIgnoresFixByteAltitudeAndDilution) {
  GpsFix f{};
  f.altitude = 150.0f;
  f.course = -1.0f;
  f.hdop = 2.0f;
  EXPECT_TRUE(GpsSignalState::IsEmptyFix(f));
  f.second = 1;
  EXPECT_FALSE(GpsSignalState::IsEmptyFix(f));
}

TEST(GpsSignalState, ResetReturnsToNone) {
  Steady st;
  st.s.UpdateWithoutFix(90000);
  st.s.Reset();
  EXPECT_EQ(st.s.State(), gpsNone);
  EXPECT_EQ(st.s.MeanInterval(), 1000u);
  EXPECT_TRUE(st.s.IsFirstFix());
  EXPECT_FALSE(st.s.IsRingReady());
  EXPECT_EQ(st.s.UpdateWithFix(kT0, 1), 0u);
  EXPECT_EQ(st.s.LastTransition(), kNoneToSignal);
}

}  // namespace nivalo
