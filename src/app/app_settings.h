// The user's settings for the whole run, "config.xml" in the program folder: read once at
// start-up, changed by the commands, written back at exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_types.h"
#include "app/xml_handler.h"

namespace nivalo {

// The numbers "currentskin" keeps for the skin shown (the map view numbers its skins otherwise).
enum CurrentSkin : int32_t { kCurrentSkinNight = 0, kCurrentSkinDay = 1 };

// Element codes of "config.xml"; fixed, the file's compatibility contract.
enum ConfigCode : int32_t {
  kConfigRoot = 0,
  kConfigDevice = 1,
  kConfigNavigation = 2,
  kConfigSearch = 3,
  kConfigBluetoothMode = 4,
  kConfigPort = 5,
  kConfigBaudrate = 6,
  kConfigReadmode = 7,
  kConfigTranslatexml = 8,
  kConfigWptfile = 9,
  kConfigMapdirectory = 10,
  kConfigDayskin = 11,
  kConfigNightskin = 12,
  kConfigCurrentskin = 13,
  kConfigAutochangeskin = 14,
  kConfigAntialiasing = 15,
  kConfigAutoroute = 16,
  kConfigOptimalmaxvalue = 17,
  kConfigOptimalmaxvaluespeed = 18,
  kConfigShortfast = 19,
  kConfigVehicle = 20,
  kConfigMaporientation = 21,
  kConfigStickto = 22,
  kConfigSticktoroad = 23,
  kConfigUnpaved = 24,
  kConfigOrientation = 25,
  kConfigMinangle = 26,
  kConfigMinspeed = 27,
  kConfigAxy = 28,
  kConfigAyz = 29,
  kConfigAyzuser = 30,
  kConfigScale = 31,
  kConfigScaleuser = 32,
  kConfigViewpos = 33,
  kConfigMapposabs = 34,
  kConfigViewto = 35,
  kConfigMaxfps = 36,
  kConfigSavetrack = 37,
  kConfigSelectedcountry = 38,
  kConfigSelectedregion = 39,
  kConfigSelectedcity = 40,
};

class AppSettings : public XmlHandler {
 public:
  AppSettings();
  ~AppSettings() override;
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // Reads one key; a key counts wherever it stands in the document.
  void OnEndElement(int32_t code) override;
  void ReadKey(int32_t code, std::u16string_view text);
  // A key's value as the file holds it.
  std::u16string KeyText(int32_t code) const;

  // Reads the file; every key it does not hold (or that follows a parse error) keeps its value.
  // 1 when it was read whole. What the read found is kept (LastRead): a file refused (not read
  // whole, of another kind) is never written over, as the user's lists are not.
  int Load(std::u16string_view path);
  const FileRead& LastRead() const { return read_; }

  // Writing in three steps, as the map controller does at exit: when BeginSave fails the other
  // two write nothing. EndSave returns 1 when the file was put in place (the old file stays
  // otherwise). By the rule of the user's files (app/user_file.h): nothing is written when no
  // setting changed since the read (a file that held none gets them), nothing over a refused
  // file, and over one another program changed meanwhile its settings as they are now with
  // those this run changed.
  int BeginSave(std::u16string_view path, const LockWait& wait = LockWait());
  void WriteElements() const;
  int EndSave();
  // All three steps; 1 when the file holds the settings.
  int Save(std::u16string_view path);

  void ClearStrings();

  // device
  int32_t bluetoothMode = 0;
  int32_t port = 0;
  int32_t baudrate = 0;
  int32_t readmode = 2;
  // navigation
  std::u16string mapdirectory;
  std::u16string translatexml;
  std::u16string wptfile;
  std::u16string dayskin;
  std::u16string nightskin;
  int32_t currentskin = kCurrentSkinDay;  // a CurrentSkin number, as config.xml keeps it
  bool autochangeskin = true;
  int32_t antialiasing = 0;
  int32_t orientation = 0;  // read and kept, never written back
  int32_t minangle = 5;
  int32_t minspeed = 5;
  int32_t maxfps = 25;
  int32_t autoroute = 4;
  float optimalmaxvalue = 0.5f;
  float optimalmaxvaluespeed = 0.0695f;
  int32_t shortfast = 100;
  int32_t vehicle = 0;
  int32_t maporientation = 1;
  int32_t stickto = 0;
  int32_t sticktoroad = 0;
  FloatPoint viewpos{-360.0f, -360.0f};    // longitude, latitude in degrees
  FloatPoint mapposabs{-360.0f, -360.0f};  // longitude, latitude in degrees
  int32_t viewto = 0;
  float scale = -1.0f;  // negative: no view was saved
  float scaleuser = 1.0f;
  float axy = 0.0f;
  float ayz = 10.0f;
  float ayzuser = 27.0f;
  bool unpaved = false;
  bool savetrack = true;
  // search
  std::u16string selectedcountry;
  std::u16string selectedregion;
  std::u16string selectedcity;

 private:
  // The written keys' texts, in the order they are written.
  std::vector<std::u16string> WrittenTexts() const;
  // Takes the values of `now` for every key this run did not change; the number it did change.
  size_t TakeUnchangedKeysOf(const AppSettings& now);
  // Another program put the file in place while it was written: this run's settings merged
  // into the file as it is now and written again. 1 when written.
  int MergeAgain();

  FileRead read_;
  std::vector<std::u16string> asRead_;  // WrittenTexts after the read
  std::vector<std::u16string> mine_;    // WrittenTexts when the save began
  std::u16string writing_;  // the file BeginSave opened
  bool heldAlready_ = false;  // BeginSave found nothing to write
  platform::FileLock lock_;  // on the file, from BeginSave to EndSave
};

// The one settings object of the program.
AppSettings& AppSettingsInstance();

}  // namespace nivalo
