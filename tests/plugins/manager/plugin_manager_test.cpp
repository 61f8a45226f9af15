/*
 * Runs PluginManager on fake libraries copied into a temporary program folder, and checks what it
 * loads, refuses, reports and calls. The usual order is AddPlugin, Init, LoadAll, calls by index
 * or kind, then UnloadAll. The evidence is the manager's own state, the recorded messages and the
 * events.txt that a fake writes beside its library. Other tests call the host functions directly
 * or through their table, which is reached through HostInterfaceInstance, so the test that binds
 * an application also unbinds it.
 */
#include "app/plugin_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tracer.h"
#include "plugin_host.h"
#include "support/fake_clock.h"
#include "platform/files.h"
#include "support/gps_fix.h"

namespace nivalo {

namespace {

using plugins_test::FakePlugin;
using plugins_test::PluginHostTest;

// Indexes 0 to 6 are the rows of the list, 7 the current page, 8 the page count, and 9 to 13 the
// details that ShowInfo fills.
std::u16string Text(const PluginManager& m, int i) { return m.ScreenTexts()[i].buffer; }

TEST(PluginVersionRule, Table) {
  struct Case {
    intptr_t required, secondary;
    bool accepted;
  };
  // The required version must equal the host's 3000 exactly, so the older 2999 is refused as well
  // as 3001. The secondary one may be at most 2, with -1 accepted too; 1002 is compared whole, not
  // by its last digits.
  const Case cases[] = {
      {3000, -1, true},  {3000, 0, true},    {3000, 1, true},   {3000, 2, true},
      {3000, 3, false},  {3001, -1, false},  {4000, -1, false}, {2999, -1, false},
      {2000, -1, false}, {3000, 1002, false}, {-3000, -1, false},
  };
  const HostInterface& host = HostInterfaceInstance();
  ASSERT_EQ(host.hostVersion, 3000);
  ASSERT_EQ(host.secondaryVersion, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.required << " / " << c.secondary);
    EXPECT_EQ(PluginManager::CheckVersion(host, c.required, c.secondary), c.accepted);
  }
}

TEST(PluginHostInterface, ShapeAtStart) {
  const HostInterface& host = HostInterfaceInstance();
  EXPECT_EQ(host.dataSlotCount, 5);
  EXPECT_EQ(host.functionCount, 10);
  ASSERT_NE(host.dataSlots, nullptr);
  ASSERT_NE(host.functions, nullptr);
  // functionCount tells how many slots there are, not how many are filled; a plug-in has to test
  // the pointer as well.
  EXPECT_EQ(host.functions->slot[kHostSendSlot], nullptr);
}

TEST_F(PluginHostTest, LibrariesThatAreNoPluginsAreReportedAndSkipped) {
  AddPlugin("TrackerA", FakePlugin("TrackerA"));
  for (const char* bad : {"FutureHost", "NullDescriptor", "NoExport", "KindMinusOne", "Secondary3"}) {
    AddPlugin(bad, FakePlugin(bad));
  }
  program.WriteFile("Plugins/Garbage/Garbage.so", "not a library");
  // The manager looks for a library named after its folder, so it reports Misnamed.so as failing
  // to load and does not try Other.so.
  AddPlugin("Misnamed", FakePlugin("TrackerB"), "Other.so");
  // A folder whose name starts with a dot is passed over without a message, as is the loose file
  // below.
  AddPlugin(".hidden", FakePlugin("TrackerB"));
  program.WriteFile("Plugins/Loose.so", "a file, not a folder");

  PluginManager manager;
  manager.Init();
  EXPECT_EQ(manager.LoadAll(program.device()), 1);
  ASSERT_EQ(manager.count(), 1);
  EXPECT_EQ(std::u16string(manager.descriptor(0)->name), u"TRACKER_A");
  EXPECT_EQ(manager.folder(), program.device() + u"Plugins\\");

  struct Expected {
    const char16_t* caption;
    const char* folder;
  };
  // Messages are compared by position, so this list is in the order of the folder names, not the
  // order in which the folders were made above.
  const Expected expected[] = {
      {u"Incompatible Nivalo DLL", "FutureHost"}, {u"Error while load DLL", "Garbage"},
      {u"Incompatible Nivalo DLL", "KindMinusOne"}, {u"Error while load DLL", "Misnamed"},
      {u"Wrong DLL", "NoExport"},                 {u"Incompatible Nivalo DLL", "NullDescriptor"},
      {u"Incompatible Nivalo DLL", "Secondary3"},
  };
  ASSERT_EQ(messages.messages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    std::string folder = expected[i].folder;
    EXPECT_EQ(messages.messages[i].caption, expected[i].caption) << folder;
    EXPECT_EQ(messages.messages[i].text, DevicePath("Plugins/" + folder + "/" + folder + ".so"));
  }
  // Refused libraries are asked for their descriptor and never initialised.
  EXPECT_EQ(Events("FutureHost"), "preinit\n");
  // ReadText gives an empty string for a file that does not exist: not even the entry point of
  // this library was called.
  EXPECT_EQ(Events(".hidden"), "");
}

TEST_F(PluginHostTest, ActivityComesFromConfigAndDecidesInitAndTracking) {
  // The second section has no name as its first attribute, so its "false" does not apply to
  // TRACKER_B.
  program.WriteFile("plugins_config.xml",
                    "<plugins_config>\n"
                    "  <plugin name=\"TRACKER_A\"><param name=\"isactive\" value=\"True\"/></plugin>\n"
                    "  <plugin other=\"TRACKER_B\"><param name=\"isactive\" value=\"false\"/></plugin>\n"
                    "</plugins_config>\n");
  AddPlugin("A", FakePlugin("TrackerA"));
  AddPlugin("B", FakePlugin("TrackerB"));

  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 2);
  EXPECT_FALSE(manager.active(0));  // "True" is not "true"
  EXPECT_TRUE(manager.active(1));   // no value: active, and "true" stored
  // An inactive plug-in stays in the list but is given no host interface and no init call.
  EXPECT_EQ(manager.descriptor(0)->host, nullptr);
  EXPECT_EQ(manager.descriptor(1)->host, &HostInterfaceInstance());
  const char16_t* value = nullptr;
  ASSERT_TRUE(manager.config().GetParam(u"TRACKER_B", u"isactive", &value));
  EXPECT_EQ(std::u16string(value), u"true");
  // During init the parameter slots are filled; the application's slots 3 and 7 are not yet.
  EXPECT_EQ(Events("B"), "preinit\ninit host=1 slot3=0 slot4=1 slot5=1 slot6=0 slot7=0\n");
  EXPECT_EQ(Events("A"), "preinit\n");

  // The index is both input and output: the search starts at it, and a match leaves it one past
  // the plug-in found, here 0 to 1, ready for the next call.
  int index = 0;
  bool active = true;
  EXPECT_EQ(manager.FindNextOfKind(kPluginTracker, &index, &active), manager.descriptor(0));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(active);
  EXPECT_EQ(manager.FindNextOfKind(kPluginProtocol, &index, &active), nullptr);
  // Set to the count by hand, because a search from 1 would still find TRACKER_B.
  index = 2;
  EXPECT_EQ(manager.FindNextOfKind(kPluginTracker, &index, &active), nullptr);

  // Activation stops at the inactive first tracker; fixes still reach the active second one.
  manager.ActivateKind(kPluginTracker);
  const GpsFix fix = testing_support::FixAt(0, 55.0f);
  manager.SendFixToTrackers(&fix);
  manager.DeactivateKind(kPluginTracker);
  manager.UnloadAll();
  EXPECT_EQ(manager.count(), 0);
  // Unloading calls deinit even on a plug-in that was never initialised.
  EXPECT_EQ(Events("A"), "preinit\ndeinit\n");
  // No activate or deactivate line appears: B gets its fix although the activation stopped before
  // reaching it.
  EXPECT_EQ(Events("B"),
            "preinit\ninit host=1 slot3=0 slot4=1 slot5=1 slot6=0 slot7=0\nfix 55\ndeinit\n");
}

TEST_F(PluginHostTest, HostParametersLiveInMemoryOnly) {
  AddPlugin("B", FakePlugin("TrackerB"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 1);
  PluginDescriptor* d = manager.descriptor(0);

  const char16_t sentinel[] = u"untouched";
  // The starting pointer is compared again below to show that a failed lookup leaves the caller's
  // variable alone.
  const char16_t* value = sentinel;
  EXPECT_EQ(HostGetParam(d, u"tracks_path", &value), 0);
  EXPECT_EQ(value, sentinel);
  EXPECT_EQ(HostSetParam(d, u"tracks_path", u"\\Storage\\"), 1);
  // A null value is reported as success but does not erase the value stored before, as the next
  // lookup shows.
  EXPECT_EQ(HostSetParam(d, u"tracks_path", nullptr), 1);
  EXPECT_EQ(HostSetParam(nullptr, u"x", u"y"), 1);
  ASSERT_EQ(HostGetParam(d, u"tracks_path", &value), 1);
  EXPECT_EQ(std::u16string(value), u"\\Storage\\");
  EXPECT_EQ(HostGetParam(d, nullptr, &value), 0);
  EXPECT_EQ(HostGetParam(nullptr, u"tracks_path", &value), 0);
  EXPECT_FALSE(platform::FileExists(DevicePath("plugins_config.xml")));
}

TEST_F(PluginHostTest, ListPagesAndInformationTexts) {
  {
    PluginManager empty;
    empty.Init();
    empty.LoadAll(program.device());  // no Plugins folder: no plug-in, no message
    EXPECT_EQ(empty.count(), 0);
    // The page count behaves as count / 7 + 1: no plug-ins give one page, and seven give two, the
    // second one empty.
    EXPECT_EQ(Text(empty, 7), u" 1/ 1");
    EXPECT_EQ(Text(empty, 8), u"1");
    EXPECT_TRUE(messages.messages.empty());
  }
  AddPlugin("P1", FakePlugin("LongName"));
  // P1 to P7 load in name order, which puts the long-named plug-in in the first row.
  for (int i = 2; i <= 7; ++i) AddPlugin("P" + std::to_string(i), FakePlugin("TrackerA"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 7);
  EXPECT_EQ(manager.PageCount(), 2);
  EXPECT_EQ(std::u16string(manager.ScreenTexts()[7].name), u"@PLUGIN_CUR_PAGE@");
  EXPECT_EQ(Text(manager, 7), u" 1/ 2");
  EXPECT_EQ(Text(manager, 8), u"2");
  // The name has 20 letters; the screen text keeps the first 15.
  EXPECT_EQ(Text(manager, 0), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(Text(manager, 6), u"TRACKER_A");

  EXPECT_FALSE(manager.PrevPage());
  EXPECT_TRUE(manager.NextPage());
  EXPECT_EQ(Text(manager, 7), u" 2/ 2");
  for (int row = 0; row < 7; ++row) EXPECT_EQ(Text(manager, row), u"") << row;
  EXPECT_FALSE(manager.ShowInfo(1));  // the second page is empty
  EXPECT_FALSE(manager.NextPage());
  EXPECT_TRUE(manager.PrevPage());

  // ShowInfo counts rows from 1, while the list texts count from 0: row 1 here is text 0.
  ASSERT_TRUE(manager.ShowInfo(1));
  EXPECT_EQ(Text(manager, 9), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(Text(manager, 10), u"Test vendor");
  EXPECT_EQ(Text(manager, 11), u"Test author");
  // The version is split at the thousands: 2015 gives 2 and 15, and 1000 gives 1 and 0.
  EXPECT_EQ(Text(manager, 12), u"2.15");
  EXPECT_EQ(Text(manager, 13), u"SERVICE");
  ASSERT_TRUE(manager.ShowInfo(0x70002));  // the row is the low 16 bits
  EXPECT_EQ(Text(manager, 12), u"1.0");
  EXPECT_EQ(Text(manager, 13), u"TRACKER");
  // Rows run from 1 to 7, so 0 and 8 fall just outside.
  EXPECT_FALSE(manager.ShowInfo(0));
  EXPECT_FALSE(manager.ShowInfo(8));
  EXPECT_EQ(std::u16string(PluginManager::KindName(3)), u"UNKNOWN");
}

TEST_F(PluginHostTest, AtMostThirtyPluginsAreHeld) {
  // Starting at 100 keeps the names at three digits, so name order equals number order and T130 is
  // the one left over after thirty.
  for (int i = 0; i < 31; ++i) AddPlugin("T" + std::to_string(100 + i), FakePlugin("TrackerB"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  EXPECT_EQ(manager.count(), PluginManager::kMaxPlugins);
  // Past the limit a library is not even asked for its descriptor.
  EXPECT_EQ(Events("T130"), "");
  manager.UnloadAll();
  EXPECT_EQ(Events("T129"), "preinit\ninit host=1 slot3=0 slot4=1 slot5=1 slot6=0 slot7=0\ndeinit\n");
}

TEST(PluginHostFunctions, TracerSlotTakesTheLogWriter) {
  testing_support::TempFolder folder;
  // The clock stands at 5 milliseconds, which the log line shows as 0.005.
  testing_support::FakeClock clock{5};
  InstallHostTracer();
  const HostInterface& host = HostInterfaceInstance();
  ASSERT_GT(host.functionCount, kHostTracerSlot);
  auto log = reinterpret_cast<HostTracerFn>(host.functions->slot[kHostTracerSlot]);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(TracerOpen((folder.device() + u"tracer.txt").c_str()), nullptr);
  // In the host's formats %s takes UTF-16 text and %S narrow text, as in the wide printf of
  // Windows. The log file itself is UTF-8.
  log(1, u"%s %d %S\n", u"Улица", 42, "narrow");
  TracerClose();
  EXPECT_EQ(folder.ReadFile("tracer.txt"), "0.005 - Улица 42 narrow\n");
}

TEST_F(PluginHostTest, PluginsWriteTheLogThroughTheTracerSlot) {
  AddPlugin("B", FakePlugin("TrackerB"));
  testing_support::FakeClock clock{7};
  InstallHostTracer();
  // The tracer has to be installed and open before LoadAll, since the plug-in writes its line from
  // within init.
  ASSERT_NE(TracerOpen((program.device() + u"tracer.txt").c_str()), nullptr);
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  manager.UnloadAll();
  TracerClose();
  EXPECT_EQ(Events("B"), "preinit\ninit host=1 slot3=0 slot4=1 slot5=1 slot6=0 slot7=0\ndeinit\n");
  // Only a part is matched, so other lines in the log do not matter.
  EXPECT_THAT(program.ReadFile("tracer.txt"),
              ::testing::HasSubstr("0.007 - TRACKER_B: init with 10 host functions\n"));
}

// Notes the positions it is asked to show, and offers a fix that the test can alter and a constant
// map centre. Longitude comes before latitude throughout.
class RecordingApplication : public HostApplication {
 public:
  void ShowPosition(float longitude, float latitude) override {
    shown.push_back({longitude, latitude});
  }
  GpsFix* CurrentFix() override { return &fix; }
  void MapCentre(float* longitude, float* latitude) override {
    *longitude = 37.5f;
    *latitude = 55.75f;
  }
  std::vector<std::pair<float, float>> shown;
  // Zeroed, so its fix field starts at 0, which the host takes as having no position.
  GpsFix fix{};
};

TEST(PluginHostFunctions, ApplicationSlotsWaitForTheApplication) {
  // A reference to the live table, so slots filled or cleared later are seen through it without
  // fetching it again.
  HostFunctionTable& table = *HostInterfaceInstance().functions;
  HostShowPosition(1, 2);  // nothing bound: no effect
  GpsFix* out = nullptr;
  HostGetCurrentFix(&out);
  EXPECT_EQ(out, nullptr);

  RecordingApplication app;
  InstallHostApplication(&app);
  EXPECT_EQ(table.slot[kHostShowPositionSlot], reinterpret_cast<HostFunction>(&HostShowPosition));
  EXPECT_EQ(table.slot[kHostGetCurrentFixSlot], reinterpret_cast<HostFunction>(&HostGetCurrentFix));
  // Called through the slot with a cast, the way a plug-in reaches it.
  reinterpret_cast<HostShowPositionFn>(table.slot[kHostShowPositionSlot])(37.5f, 55.75f);
  ASSERT_EQ(app.shown.size(), 1u);
  EXPECT_EQ(app.shown[0], std::make_pair(37.5f, 55.75f));

  // Without a position the fix is built at the map centre.
  HostGetCurrentFix(&out);
  ASSERT_NE(out, nullptr);
  // The fix made from the map centre is a separate record; the application's own is not handed out
  // for it.
  EXPECT_NE(out, &app.fix);
  EXPECT_EQ(out->fix, 1);
  EXPECT_EQ(out->longitude, 37.5f);
  EXPECT_EQ(out->latitude, 55.75f);
  EXPECT_GE(out->year, 2000);
  // Once the application has a position, the caller gets the address of its own record and not a
  // copy.
  app.fix.fix = 3;
  HostGetCurrentFix(&out);
  EXPECT_EQ(out, &app.fix);
  // A null output pointer must be tolerated; getting past this call is the check.
  HostGetCurrentFix(nullptr);

  // The application is a local object, so it is unbound before it goes away. Left bound, it would
  // also fill slots 3 and 7, which the plug-in tests expect to be empty.
  InstallHostApplication(nullptr);
  EXPECT_EQ(table.slot[kHostShowPositionSlot], nullptr);
  EXPECT_EQ(table.slot[kHostGetCurrentFixSlot], nullptr);
}

}  // namespace

}  // namespace nivalo
