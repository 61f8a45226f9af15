/*
 * Tests how GpsPort finds a receiver and its plug-in, feeds the plug-in from the serial line and
 * hands out positions. A fake receiver plays the far end of the port, fake plug-ins record what
 * they are given, and a plug-in list stands in for the manager's walk. Probing activates a
 * protocol plug-in, shows it a sample and either keeps it as provider or deactivates it; bytes
 * that arrive later reach the provider in batches on the port's own thread. Because of that
 * thread, the fakes guard their records with a mutex, and they must outlive the port that calls
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/plugin_manager.h"
#include "app/tracer.h"
#include "platform/files.h"
#include "plugin_api/plugin_api.h"
#include "routing/gps_port.h"
#include "serial_test_support.h"
#include "support/c_locale.h"
#include "support/gps_fix.h"
#include "support/nmea_sentence.h"
#include "support/shipped_plugin.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

using serial_test::Eventually;
using serial_test::FakeReceiver;

constexpr uint32_t kGpsPort = 3;

using testing_support::NmeaSentence;

// A fake PROTOCOL or PROVIDER plug-in. Its entries are plain C functions, as a library's
// are; each fake sits in one of a few slots whose functions reach it.
class FakePlugin {
 public:
  // 1 when `s` holds a complete NMEA sentence ("$...*hh") with a good checksum.
  static bool HoldsSentence(const std::string& s) {
    // Each '$' is tried as a start, so a damaged sentence doesn't hide a good one after it. Five
    // characters are needed from the star on: the star, two checksum digits and the line end. The
    // sentence is rebuilt from the text between '$' and '*', so comparing it with the input also
    // checks the checksum. Giving up at a missing or too late star loses nothing, because a later
    // '$' could not find an earlier star.
    for (size_t start = s.find('$'); start != std::string::npos; start = s.find('$', start + 1)) {
      size_t star = s.find('*', start);
      if (star == std::string::npos || star + 5 > s.size()) return false;
      std::string sentence = NmeaSentence(s.substr(start + 1, star - start - 1));
      if (s.compare(start, sentence.size(), sentence) == 0) return true;
    }
    return false;
  }

  // The slot must be 0 to 3, and fakes alive at the same time need different slots: a second one
  // in the same slot would take over the calls meant for the first.
  FakePlugin(int slot, uint32_t kind, const char16_t* name) : slot_(slot) {
    Slots()[slot] = this;
    d.hostVersion = 3000;
    d.secondaryVersion = -1;
    d.kind = kind;
    d.name = name;
    Bind(slot);
  }
  // After this the slot's functions have no object to reach, so a port that may still call them
  // has to be destroyed first. The tests get this by declaring the fake before the port.
  ~FakePlugin() { Slots()[slot_] = nullptr; }

  PluginDescriptor d{};
  // Behaviour.
  int32_t sampleSize = 150;
  bool acceptsAnything = false;   // detect says yes to any sample
  bool refuses = false;           // detect says no to every sample
  // What activate returns; 0 makes the fake a provider that refuses.
  int32_t activateResult = 1;
  // Record (guarded: feed runs on the port's thread).
  std::mutex mutex;
  int activations = 0, deactivations = 0;
  std::vector<std::string> samples;  // what detect was given
  std::vector<size_t> batches;       // sizes of the feed calls
  std::string fed;
  std::string line;
  GpsFix fix{};
  bool fresh = false;

  // The getters return copies made under the lock, so a test can compare them while the port's
  // thread goes on adding.
  int Activations() { std::lock_guard<std::mutex> l(mutex); return activations; }
  int Deactivations() { std::lock_guard<std::mutex> l(mutex); return deactivations; }
  std::vector<std::string> Samples() { std::lock_guard<std::mutex> l(mutex); return samples; }
  std::vector<size_t> Batches() { std::lock_guard<std::mutex> l(mutex); return batches; }
  std::string Fed() { std::lock_guard<std::mutex> l(mutex); return fed; }

 private:
  static FakePlugin** Slots() {
    static FakePlugin* slots[4];
    return slots;
  }
  // A plain function pointer carries no object, so each slot number gets its own set of functions,
  // and the number compiled into them leads back to the fake.
  template <int I>
  struct Entries {
    static FakePlugin& Self() { return *Slots()[I]; }
    static int32_t Activate(PluginDescriptor*) {
      std::lock_guard<std::mutex> l(Self().mutex);
      ++Self().activations;
      return Self().activateResult;
    }
    static int32_t Deactivate(PluginDescriptor*) {
      std::lock_guard<std::mutex> l(Self().mutex);
      ++Self().deactivations;
      return 1;
    }
    static int32_t SampleSize() { return Self().sampleSize; }
    // The sample is recorded before the verdict, so a refused one shows up in Samples() too. A
    // refusing fake says no even when it also accepts anything.
    static int32_t Detect(const uint8_t* b, int32_t n) {
      std::string s(reinterpret_cast<const char*>(b), size_t(n));
      std::lock_guard<std::mutex> l(Self().mutex);
      Self().samples.push_back(s);
      if (Self().refuses) return 0;
      return Self().acceptsAnything || HoldsSentence(s) ? 1 : 0;
    }
    // Takes no lock here because OnFeed does, and std::mutex must not be locked twice by one
    // thread.
    static void Feed(const uint8_t* b, uint32_t n) { Self().OnFeed(b, n); }
    // Hands out each decoded fix once: the flag is cleared with the copy, and the call returns 0
    // until another valid GPRMC sentence has been fed.
    static int32_t GetPosition(GpsFix* out) {
      std::lock_guard<std::mutex> l(Self().mutex);
      if (!Self().fresh) return 0;
      *out = Self().fix;
      Self().fresh = false;
      return 1;
    }
    // The count is a fixed 7 that a test can recognise; the table is left untouched.
    static int32_t GetSatellites(SatelliteInfo*, int32_t* count) {
      *count = 7;
      return 1;
    }
  };
  template <int I>
  void BindEntries() {
    d.activate = &Entries<I>::Activate;
    d.deactivate = &Entries<I>::Deactivate;
    d.sampleSize = &Entries<I>::SampleSize;
    d.detect = &Entries<I>::Detect;
    d.feedBytes = &Entries<I>::Feed;
    d.getPosition = &Entries<I>::GetPosition;
    d.getSatellites = &Entries<I>::GetSatellites;
  }
  // A template argument has to be a compile-time constant, so the run-time slot is compared with
  // each possible value. Another value would leave the entries null.
  void Bind(int slot) {
    if (slot == 0) BindEntries<0>();
    if (slot == 1) BindEntries<1>();
    if (slot == 2) BindEntries<2>();
    if (slot == 3) BindEntries<3>();
  }

  // "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"
  void OnFeed(const uint8_t* b, uint32_t n) {
    // The lock covers the whole batch, so a getter sees either none of it or all of it, including
    // a fix decoded from it.
    std::lock_guard<std::mutex> l(mutex);
    batches.push_back(n);
    fed.append(reinterpret_cast<const char*>(b), n);
    // The line is kept between calls because a batch may end in the middle of a sentence. A '$'
    // starts it afresh, which drops stray bytes in front, and decoding waits for the newline.
    for (uint32_t i = 0; i < n; ++i) {
      char c = char(b[i]);
      if (c == '$') line.clear();
      line += c;
      if (c != '\n' || line.rfind("$GPRMC,", 0) != 0 || !HoldsSentence(line)) continue;
      double lat, lon;
      char ns, ew, status;
      // The time field is matched but not stored, so a full match counts five values, not six. The
      // status is looked at only after all five were read.
      if (testing_support::ScanC(line.c_str(), "$GPRMC,%*[^,],%c,%lf,%c,%lf,%c", &status, &lat, &ns, &lon,
                      &ew) == 5 && status == 'A') {
        // NMEA packs degrees and minutes into one number. 01131.000 gives floor(11.31) = 11
        // degrees and 31 / 60, so 11.5167; 4807.038 gives 48 + 7.038 / 60 = 48.1173. West and
        // south turn negative. Longitude goes first.
        fix = testing_support::FixAt((std::floor(lon / 100) + std::fmod(lon, 100) / 60) * (ew == 'W' ? -1 : 1),
                                     (std::floor(lat / 100) + std::fmod(lat, 100) / 60) * (ns == 'S' ? -1 : 1));
        fresh = true;
      }
    }
  }

  int slot_;
};

// The plug-in manager's walk over a list of (descriptor, active) in load order.
struct PluginList {
  std::vector<std::pair<PluginDescriptor*, bool>> plugins;
  // Counts walker calls, including those that find nothing, so a test can tell that no plug-in was
  // even looked for.
  std::atomic<int> walks{0};
  // The walker keeps a pointer to this list, so the list must outlive the port and must not be
  // moved.
  PluginWalker Walker() {
    return [this](uint32_t kind, int32_t* index, bool* active) -> PluginDescriptor* {
      ++walks;
      if (*index < 0) return nullptr;
      // The index is where to resume: a match at position 1 sets it to 2, so the next call goes on
      // behind it. Inactive plug-ins are returned with their flag, which leaves it to the caller
      // to skip them or stop.
      for (size_t i = size_t(*index); i < plugins.size(); ++i) {
        if (plugins[i].first->kind != kind) continue;
        *index = int32_t(i + 1);
        *active = plugins[i].second;
        return plugins[i].first;
      }
      return nullptr;
    };
  }
};

// Each second yields a GPRMC and a GPGGA sentence with the same position. The seconds field wraps
// after 59, so the time repeats in a long stream.
std::string NmeaStream(int seconds) {
  std::string s;
  for (int t = 0; t < seconds; ++t) {
    char time[16];
    std::snprintf(time, sizeof time, "1235%02d", t % 60);
    s += NmeaSentence(std::string("GPRMC,") + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    s += NmeaSentence(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  }
  return s;
}

// ---- Probing ----------------------------------------------------------------------------

TEST(GpsPort, ProbingAtBaudZeroFailsWithoutOpeningThePort) {
  FakeReceiver receiver(kGpsPort);
  FakePlugin nmea(0, kPluginProtocol, u"nmea");
  PluginList list{{{&nmea.d, true}}};
  GpsPort gps(list.Walker());
  EXPECT_FALSE(gps.OpenAndDetect(kGpsPort, 0, 100));
  EXPECT_FALSE(gps.Serial().IsOpen());
  // Zero walks show that the baud rate is turned down before any plug-in is looked up.
  EXPECT_EQ(list.walks, 0);
  EXPECT_EQ(nmea.Activations(), 0);
}

TEST(GpsPort, ProbingOffersSamplesToTheActiveProtocolPluginsInOrder) {
  const std::string stream = NmeaStream(4);
  struct Plugin {
    bool active;
    bool recognises;
    int32_t sampleSize;
  };
  // The two lists differ on purpose. A plug-in that gets no byte is deactivated without being
  // probed, and one that accepts is probed without being deactivated.
  struct Case {
    const char* name;
    std::vector<Plugin> plugins;
    size_t bytesSent;
    int accepted;  // index of the provider, -1 none
    std::vector<int> probed;  // plug-ins whose detect saw a sample
    std::vector<int> deactivated;
  };
  const Case cases[] = {
      {"first refuses, second accepts", {{true, false, 100}, {true, true, 150}}, stream.size(), 1,
       {0, 1}, {0}},
      {"an inactive plug-in ends the walk", {{false, true, 150}, {true, true, 150}}, stream.size(),
       -1, {}, {}},
      {"refused, then inactive", {{true, false, 150}, {false, true, 150}, {true, true, 150}},
       stream.size(), -1, {0}, {0}},
      {"fewer bytes than the sample still reach detect", {{true, true, 150}}, 40, -1, {0}, {0}},
      {"no byte at all: detect is not called", {{true, true, 150}}, 0, -1, {}, {0}},
      {"a negative sample size reads nothing", {{true, true, -5}}, stream.size(), -1, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReceiver receiver(kGpsPort);
    std::vector<std::unique_ptr<FakePlugin>> fakes;
    PluginList list;
    for (size_t i = 0; i < c.plugins.size(); ++i) {
      fakes.push_back(std::make_unique<FakePlugin>(int(i), kPluginProtocol, u"fake"));
      fakes[i]->sampleSize = c.plugins[i].sampleSize;
      fakes[i]->refuses = !c.plugins[i].recognises;
      list.plugins.push_back({&fakes[i]->d, c.plugins[i].active});
    }
    // Sent before the port opens, so the bytes are already waiting when the first plug-in is
    // probed.
    receiver.Send(stream.substr(0, c.bytesSent));
    GpsPort gps(list.Walker());
    gps.SetReadMode(0);
    bool found = gps.OpenAndDetect(kGpsPort, 4800, 300);
    EXPECT_EQ(found, c.accepted >= 0);
    EXPECT_EQ(gps.Serial().IsOpen(), found);
    EXPECT_EQ(gps.Provider(), found ? &fakes[size_t(c.accepted)]->d : nullptr);
    EXPECT_EQ(gps.PortNumber(), found ? kGpsPort : 0u);
    EXPECT_EQ(gps.BaudRate(), found ? 4800u : 0u);
    size_t consumed = 0;
    for (size_t i = 0; i < fakes.size(); ++i) {
      SCOPED_TRACE(i);
      bool probed = std::find(c.probed.begin(), c.probed.end(), int(i)) != c.probed.end();
      // Either list proves that the plug-in was activated; one in neither list must not have been
      // touched.
      bool reached = probed || std::find(c.deactivated.begin(), c.deactivated.end(), int(i)) !=
                                   c.deactivated.end();
      EXPECT_EQ(fakes[i]->Activations(), reached ? 1 : 0);
      bool deactivated = std::find(c.deactivated.begin(), c.deactivated.end(), int(i)) !=
                         c.deactivated.end();
      EXPECT_EQ(fakes[i]->Deactivations(), deactivated ? 1 : 0);
      std::vector<std::string> samples = fakes[i]->Samples();
      // Has to stop the test on a mismatch, because samples[0] is read below.
      ASSERT_EQ(samples.size(), probed ? 1u : 0u);
      if (probed) {
        // Each plug-in gets the next bytes of the stream, up to its sample size.
        size_t want = std::min<size_t>(size_t(c.plugins[i].sampleSize), c.bytesSent - consumed);
        EXPECT_EQ(samples[0], stream.substr(consumed, want));
        // Bytes shown to one plug-in are gone for the next: after a refusal with a 100-byte
        // sample, the second plug-in gets bytes 100 to 249.
        consumed += want;
      }
    }
  }
}

TEST(GpsPort, FeedsTheProviderInBatchesOfSixtyOrMore) {
  FakeReceiver receiver(kGpsPort);
  FakePlugin any(0, kPluginProtocol, u"any");
  any.acceptsAnything = true;
  any.sampleSize = 10;
  PluginList list{{{&any.d, true}}};
  GpsPort gps(list.Walker());
  gps.SetReadMode(0);
  // Exactly the sample size, so detection uses up all ten bytes and none of them counts towards
  // the first batch.
  receiver.Send("0123456789");
  ASSERT_TRUE(gps.OpenAndDetect(kGpsPort, 57600, 2500));
  receiver.Send(std::string(59, 'a'));
  // Waits until all 59 bytes are in the port's buffer; the pause after it gives the feeding thread
  // time to deliver them too early if it were going to.
  ASSERT_TRUE(Eventually([&] { return gps.Serial().Count() == 59; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(any.Batches().empty());  // 59 bytes wait
  receiver.Send("b");
  ASSERT_TRUE(Eventually([&] { return !any.Batches().empty(); }));
  EXPECT_EQ(any.Batches(), std::vector<size_t>{60});
  EXPECT_EQ(any.Fed(), std::string(59, 'a') + "b");
}

// The receiver on the pseudo-terminal: NMEA at 4800 baud, paced like the line; at any other
// rate the port sees framing garbage.
class NmeaReceiver {
 public:
  // The thread starts in the constructor body, when every member it uses has been built.
  explicit NmeaReceiver(speed_t rightSpeed) : line_(kGpsPort), right_(rightSpeed) {
    thread_ = std::thread([this] { Run(); });
  }
  // Joining here ends the thread before the line and the mutex it uses are destroyed.
  ~NmeaReceiver() {
    stop_ = true;
    thread_.join();
  }
  std::string SentAtTheRightRate() {
    std::lock_guard<std::mutex> l(mutex_);
    return good_;
  }

 private:
  void Run() {
    const std::string stream = NmeaStream(600);
    size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      // The deadline moves on by a fixed 10 ms from the previous one, not from the time of waking,
      // so late wake-ups don't slow the average rate.
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
      // The rate is read again on each tick, so the receiver follows the port when it is reopened
      // at another speed.
      struct termios t = line_.Settings();
      speed_t speed = cfgetispeed(&t);
      // Integer division rounds down: 4800 baud gives 4 bytes per tick, or 400 a second, and 57600
      // gives 57. A speed that BaudOf doesn't list gives 0 and sends nothing.
      size_t bytes = size_t(BaudOf(speed) / 10 / 100);  // 10 bits a byte, per 10 ms
      if (bytes == 0) continue;
      if (speed == right_) {
        std::string piece = stream.substr(at % stream.size(), bytes);
        // The line may take fewer bytes than offered. Recording and moving on by that number alone
        // keeps the stream free of gaps, and the rest is offered again on the next tick.
        size_t n = line_.Offer(piece);
        std::lock_guard<std::mutex> l(mutex_);
        good_ += piece.substr(0, n);
        at += n;
      } else {
        // The filler holds no '$', so the fake can't find a sentence in it.
        line_.Offer(std::string(bytes, char(0xF0)));
      }
    }
  }
  static uint32_t BaudOf(speed_t s) {
    switch (s) {
      case B4800: return 4800;
      case B9600: return 9600;
      case B19200: return 19200;
      case B38400: return 38400;
      case B57600: return 57600;
      default: return 0;
    }
  }

  FakeReceiver line_;
  const speed_t right_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string good_;
  std::thread thread_;
};

// The application's scan of one port: the usual rates, fastest first. The rate found, or 0.
uint32_t ScanPort(GpsPort& gps, uint32_t port) {
  // The first rate that is accepted ends the scan and leaves the port open at it. A rate that
  // fails must leave the port ready to be opened again.
  for (uint32_t baud : {57600u, 38400u, 19200u, 9600u, 4800u})
    if (gps.OpenAndDetect(port, baud, 2500)) return baud;
  return 0;
}

TEST(GpsPort, FindsTheNmeaReceiverOnCom3AtItsRateAndDeliversFixes) {
  NmeaReceiver receiver(B4800);
  FakePlugin nmea(0, kPluginProtocol, u"nmea");
  nmea.sampleSize = 300;  // a whole sentence even after a few stray bytes
  PluginList list{{{&nmea.d, true}}};
  GpsPort gps(list.Walker());
  gps.SetReadMode(1);
  ASSERT_EQ(ScanPort(gps, kGpsPort), 4800u);
  EXPECT_EQ(gps.PortNumber(), kGpsPort);
  EXPECT_EQ(gps.BaudRate(), 4800u);
  EXPECT_EQ(gps.Provider(), &nmea.d);
  // The four faster rates each gave a sample of filler that was refused, and the fifth was
  // accepted: five samples, four deactivations.
  EXPECT_EQ(nmea.Samples().size(), 5u);
  EXPECT_EQ(nmea.Deactivations(), 4);

  GpsFix fix{};
  ASSERT_TRUE(Eventually([&] { return gps.GetPosition(&fix) == 1; }));
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-4);
  EXPECT_NEAR(fix.longitude, 11.5167, 1e-4);
  // The fake gave its fix away in the wait above and has none until the next GPRMC sentence is
  // complete.
  EXPECT_EQ(gps.GetPosition(&fix), 0);  // nothing newer yet
  SatelliteInfo table[kSatelliteTableSize];
  int32_t count = 0;
  EXPECT_EQ(gps.GetSatellites(table, &count), 1);
  EXPECT_EQ(count, 7);

  // What was fed is the receiver's stream, without loss or repetition, in batches of 60+.
  ASSERT_TRUE(Eventually([&] { return nmea.Fed().size() >= 300; }));
  gps.Stop();
  std::string fed = nmea.Fed();
  // Detection took the bytes before these, so the fed text starts somewhere inside the stream.
  // Finding it as one unbroken run shows that nothing was lost, doubled or reordered.
  EXPECT_NE(receiver.SentAtTheRightRate().find(fed), std::string::npos);
  for (size_t b : nmea.Batches()) EXPECT_GE(b, GpsPort::kFeedBatch);
}

TEST(GpsPort, HeraldLoadedByThePluginManagerIsFoundOnCom3AtTheReceiversRate) {
  // A program folder holding only the shipped NMEA plug-in.
  testing_support::TempFolder folder;
  ASSERT_TRUE(testing_support::InstallShippedPlugin(folder, "Herald"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(folder.device());
  ASSERT_EQ(manager.count(), 1);

  NmeaReceiver receiver(B4800);
  {
    // The port lives in an inner block so that it is gone before UnloadAll: until then it holds a
    // descriptor that belongs to the loaded plug-in.
    GpsPort gps([&](uint32_t kind, int32_t* index, bool* active) {
      return manager.FindNextOfKind(kind, index, active);
    });
    ASSERT_EQ(ScanPort(gps, kGpsPort), 4800u);
    ASSERT_NE(gps.Provider(), nullptr);
    EXPECT_EQ(std::u16string(gps.Provider()->name), u"HERALD");
    GpsFix fix{};
    // The wait also asks for a nonzero fix field, so a record returned without a fix doesn't end
    // it.
    ASSERT_TRUE(Eventually([&] { return gps.GetPosition(&fix) == 1 && fix.fix != 0; }));
    EXPECT_NEAR(fix.latitude, 48.1173, 1e-4);
    EXPECT_NEAR(fix.longitude, 11.5167, 1e-4);
  }
  manager.UnloadAll();
}

TEST(GpsPort, ByDefaultWalksTheProgramsPluginManager) {
  FakeReceiver receiver(kGpsPort);
  // With good sentences waiting on the line, the failure below can only come from the empty
  // plug-in list, not from silence.
  receiver.Send(NmeaStream(2));
  GpsPort gps;  // the program's manager has loaded nothing here
  EXPECT_FALSE(gps.ActivateProvider());
  EXPECT_FALSE(gps.OpenAndDetect(kGpsPort, 4800, 100));
  EXPECT_FALSE(gps.Serial().IsOpen());
}

TEST(GpsPort, ProbeGivesUpWithinItsTimeWhenNoReceiverTalks) {
  FakeReceiver silent(kGpsPort);
  FakePlugin nmea(0, kPluginProtocol, u"nmea");
  PluginList list{{{&nmea.d, true}}};
  GpsPort gps(list.Walker());
  auto start = std::chrono::steady_clock::now();
  for (uint32_t baud : {57600u, 38400u, 19200u, 9600u, 4800u})
    EXPECT_FALSE(gps.OpenAndDetect(kGpsPort, baud, 200)) << baud;
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(20));  // five probes of 200 ms; only a hang fails
  EXPECT_FALSE(gps.Serial().IsOpen());
  EXPECT_TRUE(nmea.Samples().empty());
  // Each of the five probes activates the plug-in and deactivates it again, although no byte came
  // and detect was not called.
  EXPECT_EQ(nmea.Activations(), 5);
  EXPECT_EQ(nmea.Deactivations(), 5);
  EXPECT_EQ(gps.Provider(), nullptr);
  EXPECT_EQ(gps.PortNumber(), 0u);
  GpsFix fix{};
  EXPECT_EQ(gps.GetPosition(&fix), 0);
  int32_t count = 0;
  // Without a provider the answer is 0, even with no table to fill.
  EXPECT_EQ(gps.GetSatellites(nullptr, &count), 0);
}

TEST(GpsPort, DestroyingAFeedingPortEndsItsThreads) {
  NmeaReceiver receiver(B4800);
  FakePlugin nmea(0, kPluginProtocol, u"nmea");
  nmea.sampleSize = 300;
  PluginList list{{{&nmea.d, true}}};
  for (uint32_t mode : {0u, 1u, 2u}) {
    auto gps = std::make_unique<GpsPort>(list.Walker());
    gps->SetReadMode(mode);
    ASSERT_TRUE(gps->OpenAndDetect(kGpsPort, 4800, 2500)) << mode;
    EXPECT_TRUE(gps->IsRunning());
    // The receiver is still sending at this point, so the port is destroyed with its threads at
    // work. A thread that didn't end would hang the test here.
    gps.reset();
  }
}

// ---- Providers without a port -----------------------------------------------------------

TEST(GpsPort, ActivatesTheFirstActiveProviderThatAccepts) {
  testing_support::TempFolder folder;
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  FakePlugin protocol(0, kPluginProtocol, u"protocol");
  FakePlugin refuses(1, kPluginProvider, u"Refuser");
  FakePlugin accepts(2, kPluginProvider, u"Sky");
  refuses.activateResult = 0;
  FakePlugin inactive(3, kPluginProvider, u"Off");
  // The inactive provider stands first to show that this walk passes over it, whereas probing for
  // a protocol stops at an inactive plug-in. The protocol plug-in is active but of the wrong kind.
  PluginList list{{{&inactive.d, false}, {&protocol.d, true}, {&refuses.d, true}, {&accepts.d, true}}};
  GpsPort gps(list.Walker());
  EXPECT_TRUE(gps.ActivateProvider());
  EXPECT_EQ(gps.Provider(), &accepts.d);
  EXPECT_EQ(inactive.Activations(), 0);  // skipped, and the walk goes on
  EXPECT_EQ(refuses.Activations(), 1);
  // A provider that refuses activation is still deactivated once.
  EXPECT_EQ(refuses.Deactivations(), 1);
  EXPECT_EQ(accepts.Activations(), 1);
  EXPECT_EQ(accepts.Deactivations(), 0);
  EXPECT_FALSE(gps.Serial().IsOpen());
  EXPECT_FALSE(gps.IsRunning());
  // The trace is closed before it is read back, so the line looked for has reached the file.
  TracerClose();
  EXPECT_NE(folder.ReadFile("tracer.txt").find("Activated provider: Sky\n"), std::string::npos);

  PluginList none{{{&refuses.d, true}, {&protocol.d, true}}};
  GpsPort nothing(none.Walker());
  EXPECT_FALSE(nothing.ActivateProvider());
  EXPECT_EQ(nothing.Provider(), nullptr);
}

}  // namespace

}  // namespace nivalo
