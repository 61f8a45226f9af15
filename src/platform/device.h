// Facts about the device the program runs on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::u16string OemInfo();       // product name of the machine
std::u16string DeviceName();    // the registry value "Name" of the device (same source)
std::u16string PlatformType();  // "PocketPC", or "SmartPhone" when NIVALO_PLATFORM says so

struct MemoryStatus {
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalVirtual = 0;
  uint64_t availableVirtual = 0;
};
MemoryStatus GetMemoryStatus();

bool GetDiskFreeSpace(std::u16string_view path, uint64_t& freeBytes, uint64_t& totalBytes);

struct PowerStatus {
  bool acLine = true;
  uint8_t batteryPercent = 255;  // 255 = unknown or no battery
};
PowerStatus GetPowerStatus();

// Keeps the screen and the machine awake while navigating.
void KeepAwake();

// Bluetooth radio mode calls of the device: they succeed and change nothing here.
bool GetBluetoothRadioMode(uint32_t& mode);
bool SetBluetoothRadioMode(uint32_t mode);

// Tests read the machine's /sys and /proc files from a folder of their own ("" = the real ones).
void SetDeviceFilesRootForTesting(const std::string& root);

}  // namespace platform
