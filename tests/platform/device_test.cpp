// Device facts from the machine's files, read from a fake /sys and /proc tree.
#include "platform/device.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <string>

#include "support/temp_folder.h"

namespace nivalo {

namespace {

using testing_support::TempFolder;

// A folder standing for the machine's root while the test runs.
class FakeMachine : public ::testing::Test {
 protected:
  // The folder's own path ends in a slash, which is cut off here so that a path starting with one,
  // such as /sys/class, joins on without doubling it.
  void SetUp() override { platform::SetDeviceFilesRootForTesting(root.native().substr(0, root.native().size() - 1)); }
  void TearDown() override { platform::SetDeviceFilesRootForTesting(""); }
  void Put(const std::string& path, const std::string& content) {
    std::string folder;
    // Makes the parent folders from the outside in. The search starts at 1 to pass over the
    // leading slash, which the path must have: /proc/device-tree/model makes proc, then
    // proc/device-tree, and leaves the last part for the file. A second file in the same folder
    // asks for these folders again.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      folder = path.substr(1, slash - 1);
      root.MakeDir(folder);
    }
    root.WriteFile(path.substr(1), content);
  }
  TempFolder root;
};

TEST_F(FakeMachine, ProductNameComesFirstThenTheDeviceTreeModel) {
  EXPECT_EQ(platform::OemInfo(), u"Linux");  // neither file
  // The explicit length keeps the closing zero byte in the content: 30 characters and the zero
  // make 31. The name expected below is without it.
  Put("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
  EXPECT_EQ(platform::OemInfo(), u"Raspberry Pi 4 Model B Rev 1.4");
  // The model file is still in place, so this also shows which of the two wins. The space and the
  // line feed at the end must go, and the Cyrillic must come through as UTF-16.
  Put("/sys/class/dmi/id/product_name", "Навигатор X5 \n");
  EXPECT_EQ(platform::OemInfo(), u"Навигатор X5");
  EXPECT_EQ(platform::DeviceName(), platform::OemInfo());
}

TEST_F(FakeMachine, BatteryLevelAndMainsFromTheFirstBattery) {
  // With no battery at all the machine counts as running on mains, and the level is 255, outside
  // the 0 to 100 of a real one.
  platform::PowerStatus none = platform::GetPowerStatus();
  EXPECT_TRUE(none.acLine);
  EXPECT_EQ(none.batteryPercent, 255);
  Put("/sys/class/power_supply/BAT1/capacity", "120\n");
  Put("/sys/class/power_supply/BAT1/status", "Charging\n");
  platform::PowerStatus second = platform::GetPowerStatus();
  EXPECT_TRUE(second.acLine);
  EXPECT_EQ(second.batteryPercent, 100);  // limited to a percentage
  // BAT1 stays as it was, charging and at 100, so 37 without mains can only come from BAT0,
  // although it was added later.
  Put("/sys/class/power_supply/BAT0/capacity", "37\n");
  Put("/sys/class/power_supply/BAT0/status", "Discharging\n");
  platform::PowerStatus first = platform::GetPowerStatus();
  EXPECT_FALSE(first.acLine);
  EXPECT_EQ(first.batteryPercent, 37);
}

TEST(Device, PlatformTypeFollowsTheSwitch) {
  const char* old = std::getenv("NIVALO_PLATFORM");
  // Copied at once, because the changes to the environment below may invalidate the pointer. After
  // that the pointer only tells whether the variable was set.
  const std::string kept = old ? old : "";
  ::unsetenv("NIVALO_PLATFORM");
  EXPECT_EQ(platform::PlatformType(), u"PocketPC");
  ::setenv("NIVALO_PLATFORM", "SmartPhone", 1);
  EXPECT_EQ(platform::PlatformType(), u"SmartPhone");
  ::setenv("NIVALO_PLATFORM", "smartphone", 1);
  EXPECT_EQ(platform::PlatformType(), u"PocketPC");  // the exact word only
  if (old) ::setenv("NIVALO_PLATFORM", kept.c_str(), 1); else ::unsetenv("NIVALO_PLATFORM");
}

TEST(Device, DiskSpaceOfTheFolderThatHoldsAPath) {
  TempFolder folder;
  uint64_t free = 0, total = 0;
  ASSERT_TRUE(platform::GetDiskFreeSpace(folder.device(), free, total));
  struct statvfs st {};
  ASSERT_EQ(::statvfs(folder.native().c_str(), &st), 0);
  // statvfs counts blocks in units of f_frsize. The total is compared exactly, while the free
  // space may change between the two calls and is only held against the total.
  EXPECT_EQ(total, uint64_t(st.f_blocks) * st.f_frsize);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_FALSE(platform::GetDiskFreeSpace(folder.device() + u"missing\\deeper", free, total));
}

TEST(Device, MemoryTotalsHoldTheFreeAmounts) {
  const platform::MemoryStatus m = platform::GetMemoryStatus();
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_LE(m.availablePhysical, m.totalPhysical);
  EXPECT_GE(m.totalVirtual, m.totalPhysical);
  EXPECT_LE(m.availableVirtual, m.totalVirtual);
  EXPECT_GE(m.availableVirtual, m.availablePhysical);
}

TEST(Device, BluetoothCallsSucceedAndReportTheRadioOn) {
  uint32_t mode = 0;
  EXPECT_TRUE(platform::GetBluetoothRadioMode(mode));
  EXPECT_EQ(mode, 1u);
  // Switching the radio off reports success, yet the mode read afterwards is still 1.
  EXPECT_TRUE(platform::SetBluetoothRadioMode(0));
  EXPECT_TRUE(platform::GetBluetoothRadioMode(mode));
  EXPECT_EQ(mode, 1u);
}

}  // namespace

}  // namespace nivalo
