/*
 * Checks how DetectGpsSource chooses where positions come from and what it leaves in the settings,
 * the log and the splash lines. Provider plug-ins are asked first; if none accepts, a non-zero
 * baud rate means one probe of the configured port, and a rate of 0 means a scan over ports and
 * rates. The first tests run this against a fake probe that records its calls. The later ones use
 * the real port and the Herald plug-in, with a thread writing sentences to a pseudo-terminal, and
 * end with a start of NavigatorApp.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../routing/navblocks/log_capture.h"
#include "../../routing/serial/serial_test_support.h"
#include "app/format.h"
#include "app/plugin_manager.h"
#include "navigator/gps_detection.h"
#include "navigator/navigator_app.h"
#include "platform/headless_display.h"
#include "platform/text.h"
#include "platform/files.h"
#include "support/nmea_sentence.h"
#include "support/shipped_plugin.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

using navblocks_test::LogCapture;

// A port that records every call; a receiver sits at one (port, rate), or a provider plug-in
// accepts.
class FakeProbe : public GpsProbe {
 public:
  struct Probe {
    uint32_t port, baud, timeoutMs;
    // Lets whole probe lists be compared with one EXPECT_EQ, which checks their order as well.
    bool operator==(const Probe&) const = default;
  };

  bool providerAccepts = false;
  // No port in the scan has the number ~0u, so a fake left at its defaults never finds a receiver.
  uint32_t receiverPort = ~0u, receiverBaud = 0;

  std::vector<Probe> probes;
  std::vector<uint32_t> readModes;
  int providerWalks = 0;

  bool ActivateProvider() override {
    ++providerWalks;
    return providerAccepts;
  }
  void SetReadMode(uint32_t mode) override { readModes.push_back(mode); }
  bool OpenAndDetect(uint32_t port, uint32_t baud, uint32_t timeoutMs) override {
    // Recorded before the match is tested, so failed attempts are in the list too.
    probes.push_back({port, baud, timeoutMs});
    // Port and rate must both match. On a miss port_ and baud_ keep their old values, so they are
    // still 0 after a scan that finds nothing.
    if (port != receiverPort || baud != receiverBaud) return false;
    port_ = port;
    baud_ = baud;
    return true;
  }
  uint32_t PortNumber() const override { return port_; }
  uint32_t BaudRate() const override { return baud_; }

 private:
  uint32_t port_ = 0, baud_ = 0;
};

struct Outcome {
  ReceiverState state;
  std::vector<std::u16string> splashes;
  int trackerActivations = 0;
};

// Runs one detection and gathers what it reported through the hooks. They capture the local result
// by reference, which holds because they are called before this function returns.
Outcome Detect(FakeProbe& probe, AppSettings& settings) {
  Outcome r{};
  GpsDetectionHooks hooks;
  hooks.splash = [&](const char16_t* t) { r.splashes.push_back(t); };
  hooks.activateTrackers = [&] { ++r.trackerActivations; };
  r.state = DetectGpsSource(probe, settings, hooks);
  return r;
}

TEST(GpsDetection, ScanFindsTheReceiverOnCom3At4800AtTheTwentiethProbe) {
  LogCapture log;
  FakeProbe probe;
  probe.receiverPort = 3;
  probe.receiverBaud = 4800;
  AppSettings s;
  s.port = 7;  // stale: a scan replaces it
  // A rate of 0 asks for the scan, which makes the port setting above irrelevant.
  s.baudrate = 0;
  s.readmode = 1;
  Outcome r = Detect(probe, s);

  EXPECT_EQ(r.state, kReceiverFound);
  ASSERT_EQ(probe.probes.size(), 20u);
  std::vector<FakeProbe::Probe> expected;
  // Rates run from fast to slow within each port. Ports 0 to 3 with five rates give 4 * 5 = 20
  // probes, and 4800 on port 3 is the very last of them.
  for (uint32_t port = 0; port <= 3; ++port)
    for (uint32_t baud : {57600u, 38400u, 19200u, 9600u, 4800u})
      expected.push_back({port, baud, 2500});
  EXPECT_EQ(probe.probes, expected);
  EXPECT_EQ(probe.readModes, std::vector<uint32_t>{1});
  EXPECT_EQ(s.port, 3);
  EXPECT_EQ(s.baudrate, 4800);
  // One splash line per probe, naming it.
  ASSERT_EQ(r.splashes.size(), 20u);
  EXPECT_EQ(r.splashes.front(), u"Detecting GPS (COM 0 Baud 57600)");
  EXPECT_EQ(r.splashes.back(), u"Detecting GPS (COM 3 Baud 4800)");
  EXPECT_TRUE(log.Contains("Detect provider plugins\n"));
  EXPECT_TRUE(log.Contains("Detect GPS...\n"));
  EXPECT_TRUE(log.Contains("COM3 at 4800 bps\n"));
}

TEST(GpsDetection, ScanWithoutReceiverStopsAfterPort10AndClearsTheSettings) {
  LogCapture log;
  FakeProbe probe;
  AppSettings s;
  s.port = 4;
  s.baudrate = 0;
  Outcome r = Detect(probe, s);
  EXPECT_EQ(r.state, kReceiverNotFound);
  // Ports 0 to 10 are 11 ports, and 11 * 5 rates make 55 probes.
  ASSERT_EQ(probe.probes.size(), 55u);
  EXPECT_EQ(probe.probes.back(), (FakeProbe::Probe{10, 4800, 2500}));
  // The fake still reports port 0 and rate 0, and these replace the configured 4. Unlike a
  // configured port that stays silent, a failed scan does not keep the old setting.
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.baudrate, 0);
  EXPECT_TRUE(log.Contains("COM0 at 0 bps\n"));
}

TEST(GpsDetection, ConfiguredPortIsOpenedAloneWithTheLongerProbe) {
  struct Case {
    bool answers;
    ReceiverState state;
    const char* logLine;
  };
  for (const Case& c : {Case{true, kReceiverFound, "COM5 at 9600 bps\n"},
                        Case{false, kReceiverNotFound, "not Opened\n"}}) {
    SCOPED_TRACE(c.logLine);
    LogCapture log;
    FakeProbe probe;
    if (c.answers) {
      probe.receiverPort = 5;
      probe.receiverBaud = 9600;
    }
    AppSettings s;
    s.port = 5;
    // A rate other than 0 selects the single probe, which waits 3000 ms where each scan probe
    // waits 2500.
    s.baudrate = 9600;
    s.readmode = 0;
    Outcome r = Detect(probe, s);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(probe.probes, (std::vector<FakeProbe::Probe>{{5, 9600, 3000}}));
    EXPECT_EQ(probe.readModes, std::vector<uint32_t>{0});
    EXPECT_EQ(r.splashes, std::vector<std::u16string>{u"Open GPS..."});
    EXPECT_TRUE(log.Contains("Open GPS...\n"));
    EXPECT_TRUE(log.Contains(c.logLine));
    // A configured port that did not answer stays configured.
    EXPECT_EQ(s.port, 5);
    EXPECT_EQ(s.baudrate, 9600);
  }
}

TEST(GpsDetection, ProviderPluginSkipsEveryPort) {
  FakeProbe probe;
  probe.providerAccepts = true;
  // Covers both paths: 0 would start a scan and 9600 would open the configured port. An accepting
  // plug-in prevents either, and the settings stay as they were.
  for (int32_t baud : {0, 9600}) {
    AppSettings s;
    s.port = 2;
    s.baudrate = baud;
    probe.probes.clear();
    Outcome r = Detect(probe, s);
    EXPECT_EQ(r.state, kReceiverFound);
    EXPECT_TRUE(probe.probes.empty());
    EXPECT_TRUE(probe.readModes.empty());
    EXPECT_EQ(s.port, 2);
    EXPECT_EQ(s.baudrate, baud);
  }
}

TEST(GpsDetection, TrackersAreActivatedOnlyWhenTracksAreSavedWhateverWasFound) {
  for (auto [savetrack, provider] : {std::tuple{true, true}, std::tuple{true, false},
                                     std::tuple{false, true}, std::tuple{false, false}}) {
    SCOPED_TRACE(testing::Message() << savetrack << provider);
    LogCapture log;
    FakeProbe probe;
    // With false, the fake's defaults make the port probe fail too, so the four cases pair found
    // and not found with saving on and off.
    probe.providerAccepts = provider;
    AppSettings s;
    s.baudrate = 4800;
    s.savetrack = savetrack;
    Outcome r = Detect(probe, s);
    EXPECT_EQ(r.trackerActivations, savetrack ? 1 : 0);
    EXPECT_EQ(log.Contains("Activate tracker plugins\n"), savetrack);
  }
}

TEST(GpsDetection, BluetoothModeIsKeptAndOnlyLogged) {
  LogCapture log;
  FakeProbe probe;
  probe.providerAccepts = true;
  AppSettings s;
  s.bluetoothMode = 2;
  Outcome r = Detect(probe, s);
  EXPECT_EQ(s.bluetoothMode, 2);
  EXPECT_TRUE(log.Contains("Bluetooth radio mode 2: no radio to switch on this system\n"));
  // No splash may announce Bluetooth, since the mode is only written to the log.
  EXPECT_EQ(std::count(r.splashes.begin(), r.splashes.end(), u"Open Bluetooth..."), 0);
}

// ---- The real port, the real NMEA plug-in, a receiver on a pseudo-terminal ---------------

// Writes NMEA sentences to the pseudo-terminal until destroyed, whatever rate the port set.
class TalkingReceiver {
 public:
  explicit TalkingReceiver(uint32_t port) : line_(port) {
    // Started in the constructor's body, when line_ and stop_ already exist for the loop to use.
    thread_ = std::thread([this] {
      int t = 0;
      while (!stop_) {
        // The seconds wrap within the same minute: 123559 is followed by 123500.
        std::string time = FormatNarrow("1235%02d", t++ % 60);
        line_.Offer(testing_support::NmeaSentence(
            "GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
        line_.Offer(testing_support::NmeaSentence(
            "GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
        // A round of two sentences every 50 ms gives about 50 rounds within one 2500 ms scan
        // probe.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~TalkingReceiver() {
    // The flag has to be set before the join, or the loop would never end. The join is needed
    // because destroying a joinable std::thread terminates the program, and because the loop uses
    // the members.
    stop_ = true;
    thread_.join();
  }

 private:
  serial_test::FakeReceiver line_;
  // Atomic because the destructor writes it on one thread while the loop reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HeraldDetection : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
    // exactly one loaded plug-in.
    ASSERT_TRUE(testing_support::InstallShippedPlugin(folder_, "Herald"));
    manager_.Init();
    manager_.LoadAll(folder_.device());
    ASSERT_EQ(manager_.count(), 1);
  }
  // Runs after the test body has returned, so the GpsPort objects made there are gone before their
  // plug-in is unloaded.
  void TearDown() override { manager_.UnloadAll(); }

  PluginWalker Walker() {
    // Captures the fixture, so a port that holds this walker must not outlive the test.
    return [this](uint32_t kind, int32_t* index, bool* active) {
      return manager_.FindNextOfKind(kind, index, active);
    };
  }

  testing_support::TempFolder folder_;
  PluginManager manager_;
};

TEST_F(HeraldDetection, ConfiguredPseudoTerminalPortDeliversFixes) {
  // Created before the port, and so destroyed after it: the line keeps talking for as long as the
  // port exists.
  TalkingReceiver receiver(2);
  GpsPort gps(Walker());
  GpsPortProbe probe(gps);
  AppSettings s;
  s.port = 2;
  s.baudrate = 4800;
  s.readmode = 1;
  s.savetrack = false;
  EXPECT_EQ(DetectGpsSource(probe, s, {}), kReceiverFound);
  ASSERT_NE(gps.Provider(), nullptr);
  EXPECT_EQ(std::u16string(gps.Provider()->name), u"HERALD");
  EXPECT_EQ(gps.PortNumber(), 2u);
  GpsFix fix{};
  // Sentences arrive from another thread, so the position is polled until a call succeeds and also
  // carries a valid fix.
  ASSERT_TRUE(serial_test::Eventually([&] { return gps.GetPosition(&fix) == 1 && fix.fix != 0; }));
  // NMEA packs degrees and minutes together: 4807.038 is 48 + 7.038 / 60 = 48.1173, and 01131.000
  // is 11 + 31 / 60 = 11.5167.
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-4);
  EXPECT_NEAR(fix.longitude, 11.5167, 1e-4);
}

TEST_F(HeraldDetection, ScanFindsTheReceiverOnCom0AtTheFirstRateAndSavesIt) {
  TalkingReceiver receiver(0);
  GpsPort gps(Walker());
  GpsPortProbe probe(gps);
  AppSettings s;
  s.port = 6;
  s.baudrate = 0;
  s.savetrack = false;
  EXPECT_EQ(DetectGpsSource(probe, s, {}), kReceiverFound);
  EXPECT_EQ(s.port, 0);
  // The pseudo-terminal delivers its text at whatever rate was set, so the scan's first probe,
  // port 0 at 57600, already succeeds.
  EXPECT_EQ(s.baudrate, 57600);
}

TEST_F(HeraldDetection, SilentConfiguredPortIsNotFound) {
  // The line exists but nothing is written to it. Being able to open a port is therefore not
  // enough: without sentences the port is closed again and no provider is kept.
  serial_test::FakeReceiver silent(4);
  GpsPort gps(Walker());
  GpsPortProbe probe(gps);
  AppSettings s;
  s.port = 4;
  s.baudrate = 4800;
  s.savetrack = false;
  EXPECT_EQ(DetectGpsSource(probe, s, {}), kReceiverNotFound);
  EXPECT_EQ(gps.Provider(), nullptr);
  EXPECT_FALSE(gps.Serial().IsOpen());
}

// The application's start-up step: the receiver state that the status screen shows is the
// one detection found.
TEST_F(HeraldDetection, StartUpSetsTheReceiverStateThatDetectionFound) {
  for (bool receiverPresent : {true, false}) {
    SCOPED_TRACE(receiverPresent);
    std::unique_ptr<TalkingReceiver> receiver;
    // In the second pass the pointer stays null, and the first pass's receiver was destroyed with
    // its iteration.
    if (receiverPresent) receiver = std::make_unique<TalkingReceiver>(0);
    testing_support::TempFolder program;
    AppSettings settings;
    settings.port = 0;
    // Not 0, so start-up probes port 0 alone instead of scanning.
    settings.baudrate = 4800;
    settings.savetrack = false;
    ProgramContext context;
    context.programFolder = program.device();
    context.programFolderA = platform::Utf16ToUtf8(context.programFolder);
    context.screenWidth = 240;
    context.screenHeight = 320;
    context.settings = &settings;
    context.plugins = &manager_;
    AppStartupParams params;
    params.title = u"nivalo detection test";
    params.framesPerSecond = 0;
    params.width = 240;
    params.height = 320;
    platform::HeadlessDisplay window(platform::HeadlessConfig::Portrait565(240, 320));
    // Set before the app is built. The test has no input and never requests an exit, so this is
    // what lets Run() return.
    setenv("NIVALO_FRAMES", "1", 1);
    {
      NavigatorApp app(&window, nullptr, params, context);
      // The right and bottom edges are inclusive: 0 to 239 and 0 to 319 cover 240 by 320 pixels.
      app.SetScreenRect(RECT{0, 0, 239, 319});
      ASSERT_EQ(app.Run(), 0);
      ASSERT_NE(app.gpsPort(), nullptr);
      EXPECT_EQ(app.receiverState(), receiverPresent ? kReceiverFound : kReceiverNotFound);
      // A provider must be present exactly when a receiver is talking.
      EXPECT_EQ(app.gpsPort()->Provider() != nullptr, receiverPresent);
    }
    unsetenv("NIVALO_FRAMES");
  }
}

}  // namespace

}  // namespace nivalo
