// A plug-in written in C against the same header: it loads, runs, and sees the records laid out
// as the host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "app/plugin_manager.h"
#include "plugin_host.h"
#include "support/gps_fix.h"

namespace nivalo {

namespace {

using plugins_test::FakePlugin;
using plugins_test::PluginHostTest;

TEST_F(PluginHostTest, APluginWrittenInCIsLoadedAndReceivesFixes) {
  AddPlugin("C", FakePlugin("CTracker"));
  PluginManager manager;
  manager.Init();
  manager.LoadAll(program.device());
  ASSERT_EQ(manager.count(), 1);
  ASSERT_TRUE(manager.active(0));
  EXPECT_EQ(std::u16string(manager.descriptor(0)->name), u"C_TRACKER");
  EXPECT_EQ(manager.descriptor(0)->kind, uintptr_t(kPluginTracker));

  manager.ActivateKind(kPluginTracker);
  // 55.5 is exact in binary floating point, so the latitude can be compared for equality below.
  const GpsFix fix = testing_support::FixAt(0, 55.5f);
  manager.SendFixToTrackers(&fix);

  // RTLD_NOLOAD returns a handle only if the library is already in memory. The functions looked up
  // next therefore read the same static data that the manager's calls changed, not that of a
  // second copy.
  void* library = dlopen(program.Path("Plugins/C/C.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the manager holds the library";
  // dlsym checks no types: these signatures must be kept in step with the C source by hand.
  auto seen = reinterpret_cast<void (*)(int32_t*, float*, intptr_t*, int*)>(dlsym(library, "CTrackerSeen"));
  auto layout = reinterpret_cast<void (*)(size_t*)>(dlsym(library, "CTrackerLayout"));
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(layout, nullptr);
  int32_t fixes = 0;
  float latitude = 0;
  intptr_t hostVersion = 0;
  int getParam = 0;
  seen(&fixes, &latitude, &hostVersion, &getParam);
  EXPECT_EQ(fixes, 1);
  EXPECT_EQ(latitude, 55.5f);
  EXPECT_EQ(hostVersion, kHostVersion);
  EXPECT_EQ(getParam, 1);

  size_t c[8] = {};
  layout(c);
  // The order must match the one in which CTrackerLayout fills its array. A field that C and C++
  // align or size differently shows up here as an unequal offset or size.
  const size_t cpp[8] = {sizeof(PluginDescriptor), offsetof(PluginDescriptor, setGpsData),
                         offsetof(PluginDescriptor, detect), sizeof(HostInterface),
                         sizeof(GpsFix), offsetof(GpsFix, fraction), sizeof(SatelliteInfo),
                         sizeof(HostFunctionTable)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], cpp[i]) << "record measure " << i;
  // Gives back only the reference taken by dlopen above; the manager's own keeps the code loaded
  // for the deactivation that follows.
  dlclose(library);

  manager.DeactivateKind(kPluginTracker);
  manager.UnloadAll();
}

}  // namespace

}  // namespace nivalo
