/*
 * Turns the elements of an XML settings file into the fields of one object and back. While the
 * file is parsed, each end tag brings its text to ReadKey; KeyText gives the same key back as
 * text. kWrittenGroups sets the order of the output and of the text lists asRead_ and mine_, whose
 * entries are compared by position to tell what this run changed. A save needs BeginSave,
 * WriteElements and EndSave in that order, or Save for all three, and the fields may take newer
 * values from the file on the way, when another program has changed it.
 */
#include "app/app_settings.h"
#include "app/format.h"
#include "app/numbers.h"
#include "app/tracer.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace nivalo {

namespace {

// Lookup order as in the file's history; the codes are what matters.
const XmlTag kConfigTags[] = {
    {u"config", 1, kConfigRoot},
    {u"device", 2, kConfigDevice},
    {u"bluetoothMode", 3, kConfigBluetoothMode},
    {u"port", 3, kConfigPort},
    {u"baudrate", 3, kConfigBaudrate},
    {u"readmode", 3, kConfigReadmode},
    {u"navigation", 2, kConfigNavigation},
    {u"orientation", 3, kConfigOrientation},
    {u"mapdirectory", 3, kConfigMapdirectory},
    {u"translatexml", 3, kConfigTranslatexml},
    {u"wptfile", 3, kConfigWptfile},
    {u"dayskin", 3, kConfigDayskin},
    {u"nightskin", 3, kConfigNightskin},
    {u"currentskin", 3, kConfigCurrentskin},
    {u"autochangeskin", 3, kConfigAutochangeskin},
    {u"antialiasing", 3, kConfigAntialiasing},
    {u"autoroute", 3, kConfigAutoroute},
    {u"optimalmaxvalue", 3, kConfigOptimalmaxvalue},
    {u"optimalmaxvaluespeed", 3, kConfigOptimalmaxvaluespeed},
    {u"shortfast", 3, kConfigShortfast},
    {u"vehicle", 3, kConfigVehicle},
    {u"maporientation", 3, kConfigMaporientation},
    {u"stickto", 3, kConfigStickto},
    {u"sticktoroad", 3, kConfigSticktoroad},
    {u"unpaved", 3, kConfigUnpaved},
    {u"savetrack", 3, kConfigSavetrack},
    {u"minspeed", 3, kConfigMinspeed},
    {u"minangle", 3, kConfigMinangle},
    {u"axy", 3, kConfigAxy},
    {u"ayz", 3, kConfigAyz},
    {u"ayzuser", 3, kConfigAyzuser},
    {u"scale", 3, kConfigScale},
    {u"scaleuser", 3, kConfigScaleuser},
    {u"viewpos", 3, kConfigViewpos},
    {u"mapposabs", 3, kConfigMapposabs},
    {u"viewto", 3, kConfigViewto},
    {u"maxfps", 3, kConfigMaxfps},
    {u"search", 2, kConfigSearch},
    {u"selectedcountry", 3, kConfigSelectedcountry},
    {u"selectedregion", 3, kConfigSelectedregion},
    {u"selectedcity", 3, kConfigSelectedcity},
    {nullptr, 0, -1},
};

// "lon, lat": the first number ends at the first comma, CR or LF; the second is the rest after
// that one character. A 0.0 in either place means "no position saved".
FloatPoint ReadPositionPair(std::u16string_view text) {
  size_t separator = text.find_first_of(u",\r\n");
  std::u16string_view first = text.substr(0, separator);
  std::u16string_view second =
      separator == std::u16string_view::npos ? std::u16string_view() : text.substr(separator + 1);
  FloatPoint p{float(ParseDoubleWS(first)), float(ParseDoubleWS(second))};
  // Both numbers are dropped together, so "30.5, 0.0" gives -360, -360 and not half a position.
  // -360 lies outside the range of real longitudes and latitudes.
  if (p.x == 0.0f || p.y == 0.0f) p = FloatPoint{-360.0f, -360.0f};
  return p;
}

// What is written, group by group, in this order; `orientation` is read but never written.
struct WrittenGroup {
  int32_t code;
  std::vector<int32_t> keys;
};
// A key listed here needs a case in both KeyText and ReadKey: a merge carries values over as text
// through the two. Without the KeyText case the key would be written empty, and a change to it
// would go unseen by the comparison.
const WrittenGroup kWrittenGroups[] = {
    {kConfigDevice, {kConfigBluetoothMode, kConfigPort, kConfigBaudrate, kConfigReadmode}},
    {kConfigNavigation,
     {kConfigMapdirectory, kConfigTranslatexml, kConfigWptfile, kConfigDayskin, kConfigNightskin,
      kConfigCurrentskin, kConfigAutochangeskin, kConfigAntialiasing, kConfigAutoroute,
      kConfigOptimalmaxvalue, kConfigOptimalmaxvaluespeed, kConfigShortfast, kConfigVehicle,
      kConfigMaporientation, kConfigStickto, kConfigSticktoroad, kConfigUnpaved, kConfigSavetrack,
      kConfigMinangle, kConfigMinspeed, kConfigMaxfps, kConfigViewpos, kConfigMapposabs,
      kConfigViewto, kConfigScale, kConfigScaleuser, kConfigAxy, kConfigAyz, kConfigAyzuser}},
    {kConfigSearch, {kConfigSelectedcountry, kConfigSelectedregion, kConfigSelectedcity}},
};

}  // namespace

AppSettings::AppSettings()
    : XmlHandler(kConfigTags),
      mapdirectory(u"Maps\\"),
      translatexml(u"data\\language\\russian.xml"),
      wptfile(u"waypoints.wpt"),
      dayskin(u"day.skn"),
      nightskin(u"night.skn") {}

AppSettings::~AppSettings() { ClearStrings(); }

void AppSettings::ClearStrings() {
  mapdirectory.clear();
  translatexml.clear();
  wptfile.clear();
  dayskin.clear();
  nightskin.clear();
  selectedcountry.clear();
  selectedregion.clear();
  selectedcity.clear();
}

void AppSettings::OnEndElement(int32_t code) { ReadKey(code, XmlCurrentText()); }

// Serves both the parser and TakeUnchangedKeysOf, which passes in the output of KeyText, so a
// change in how a key is parsed must still accept what KeyText prints for it. If a key occurs
// twice in the file, the later one wins.
void AppSettings::ReadKey(int32_t code, std::u16string_view text) {
  switch (code) {
    case kConfigBluetoothMode: bluetoothMode = ParseIntWS(text); break;
    case kConfigPort: port = ParseIntWS(text); break;
    case kConfigBaudrate: baudrate = ParseIntWS(text); break;
    case kConfigReadmode: readmode = ParseIntWS(text); break;
    case kConfigCurrentskin: currentskin = ParseIntWS(text); break;
    case kConfigAntialiasing: antialiasing = ParseIntWS(text); break;
    case kConfigAutoroute: autoroute = ParseIntWS(text); break;
    case kConfigShortfast: shortfast = ParseIntWS(text); break;
    case kConfigVehicle: vehicle = ParseIntWS(text); break;
    case kConfigMaporientation: maporientation = ParseIntWS(text); break;
    case kConfigStickto: stickto = ParseIntWS(text); break;
    case kConfigSticktoroad: sticktoroad = ParseIntWS(text); break;
    case kConfigOrientation: orientation = ParseIntWS(text); break;
    case kConfigViewto: viewto = ParseIntWS(text); break;

    // A smaller number is raised to 2: "0" is kept as 2. asRead_ is taken after this, so the
    // raised value does not count as a change of this run.
    case kConfigMinangle: minangle = std::max(ParseIntWS(text), int32_t(2)); break;
    case kConfigMinspeed: minspeed = std::max(ParseIntWS(text), int32_t(2)); break;
    case kConfigMaxfps: {
      int32_t value = ParseIntWS(text);
      maxfps = value == INT32_MIN ? INT32_MAX : std::abs(value);  // -INT32_MIN does not fit
      break;
    }

    // Any number but 0 means true; "2" is read as true and KeyText gives it back as "1".
    case kConfigAutochangeskin: autochangeskin = ParseIntWS(text) != 0; break;
    case kConfigUnpaved: unpaved = ParseIntWS(text) != 0; break;
    case kConfigSavetrack: savetrack = ParseIntWS(text) != 0; break;

    case kConfigOptimalmaxvalue: optimalmaxvalue = float(ParseDoubleWS(text)); break;
    case kConfigOptimalmaxvaluespeed: optimalmaxvaluespeed = float(ParseDoubleWS(text)); break;
    case kConfigAxy: axy = float(ParseDoubleWS(text)); break;
    case kConfigAyz: ayz = float(ParseDoubleWS(text)); break;
    case kConfigAyzuser: ayzuser = float(ParseDoubleWS(text)); break;
    case kConfigScale: scale = float(ParseDoubleWS(text)); break;
    case kConfigScaleuser: scaleuser = float(ParseDoubleWS(text)); break;

    case kConfigViewpos: viewpos = ReadPositionPair(text); break;
    case kConfigMapposabs: mapposabs = ReadPositionPair(text); break;

    case kConfigTranslatexml: translatexml = text; break;
    case kConfigWptfile: wptfile = text; break;
    case kConfigMapdirectory: mapdirectory = text; break;
    case kConfigDayskin: dayskin = text; break;
    case kConfigNightskin: nightskin = text; break;
    case kConfigSelectedcountry: selectedcountry = text; break;
    case kConfigSelectedregion: selectedregion = text; break;
    case kConfigSelectedcity: selectedcity = text; break;
    default: break;  // root, groups
  }
}

int AppSettings::Load(std::u16string_view path) {
  // Keys count wherever they stand, even at the root; a root the settings do not know is
  // another file.
  read_ = XmlLoadFileWithRoot(this, path, XmlRootGate::kAnyKnownRoot, platform::bound::kSettings);
  // Taken from the fields, not from the file's own text, so spelling does not matter: "0.5" in the
  // file and 0.5f in the field both stand as "0.500000".
  asRead_ = WrittenTexts();
  return read_.state == FileReadState::kRead ? 1 : 0;
}

namespace {

void LogCannotBeReadNow(const std::string& name, const FileRead& now) {
  TracerPrintf(1, "%s was changed by another program and cannot be read now (%s): it is "
                  "kept as it is, this run's settings are not written\n",
               name.c_str(), now.reason.c_str());
}

void LogMerged(const std::string& name, size_t merged) {
  TracerPrintf(1, "%s was changed by another program while this one ran: %zu settings of this "
                  "run merged into it as it is now\n",
               name.c_str(), merged);
}

}  // namespace

int AppSettings::BeginSave(std::u16string_view path, const LockWait& wait) {
  writing_.clear();
  heldAlready_ = false;
  lock_.Unlock();
  // A file that held no settings gets them: there is nothing in it to keep. So does another.
  const bool changed = path != read_.path || read_.state != FileReadState::kRead ||
                       WrittenTexts() != asRead_;
  const std::string name = platform::Utf16ToUtf8(path);
  SaveStep step = SaveStepFor(path, read_, changed);
  // The first decision is made without the lock, so a save with nothing to write does not wait for
  // it. Once the lock is held the file is judged again, since another program may have replaced it
  // during the wait. When LockForSave returns false the first decision stands.
  if ((step == SaveStep::kWrite || step == SaveStep::kMerge) && LockForSave(lock_, path, wait))
    step = SaveStepFor(path, read_, changed);  // as it is now
  // Must come before TakeUnchangedKeysOf, which overwrites fields; taken later, values from the
  // other program would look like changes of this run.
  mine_ = WrittenTexts();
  // Put in place only while the file is as read; a file other than the one read is new.
  const bool guarded = path == read_.path;
  FileRead unchanged = read_;
  switch (step) {
    case SaveStep::kKeep:
      return 0;
    case SaveStep::kNothing:
      lock_.Unlock();
      heldAlready_ = true;
      return 0;
    case SaveStep::kMerge: {
      // A second object, so this run's values stay in place while the file is read again. It
      // starts from the defaults, and a key the file no longer holds comes out of it with its
      // default.
      AppSettings now;
      now.Load(path);
      if (now.read_.Refused()) {
        lock_.Unlock();
        LogCannotBeReadNow(name, now.read_);
        read_ = now.read_;
        return 0;
      }
      LogMerged(name, TakeUnchangedKeysOf(now));
      unchanged = now.read_;
      break;
    }
    case SaveStep::kWrite:
      break;
  }
  if (!XmlWriterOpen(this, path)) {
    lock_.Unlock();
    LogNotWritten(path);
    return 0;
  }
  // After a merge the condition is the newer read, because its contents are then part of what is
  // written.
  if (guarded) XmlWriterRequireUnchanged(unchanged);
  writing_ = std::u16string(path);
  XmlWriteStartElement(this, kConfigRoot);
  return 1;
}

// Called by EndSave before it unlocks. Each round reads the file anew, merges, and writes the
// whole document again from the root on. Another round follows only if the file moved again; a
// different failure ends it with 0.
int AppSettings::MergeAgain() {
  const std::string name = platform::Utf16ToUtf8(writing_);
  MergeTries tries;
  for (bool last = false; !last;) {
    last = tries.NextIsLast();
    AppSettings now;
    now.Load(writing_);
    if (now.read_.Refused()) {
      LogCannotBeReadNow(name, now.read_);
      read_ = now.read_;
      // An empty name keeps EndSave from logging a second message.
      writing_.clear();
      return 0;
    }
    LogMerged(name, TakeUnchangedKeysOf(now));
    if (!XmlWriterOpen(this, writing_)) return 0;
    // The last round writes without the condition, so a file that keeps changing does not hold up
    // the save for ever.
    if (!last) XmlWriterRequireUnchanged(now.read_);
    XmlWriteStartElement(this, kConfigRoot);
    WriteElements();
    XmlWriteEndElement(this);
    if (XmlWriterClose(this)) return 1;
    if (!XmlWriterMoved()) return 0;
  }
  return 0;
}

std::u16string AppSettings::KeyText(int32_t code) const {
  auto integer = [](int32_t value) { return FormatWide(u"%d", value); };
  auto flag = [](bool value) { return std::u16string(value ? u"1" : u"0"); };
  // Six decimals: 0.0695f becomes "0.069500". A change too small to show in them does not count as
  // a change.
  auto real = [](float value) { return FormatWide(u"%f", double(value)); };
  // The comma is the separator ReadPositionPair looks for; an unset position gives "-360.000000,
  // -360.000000".
  auto pair = [](FloatPoint p) { return FormatWide(u"%f, %f", double(p.x), double(p.y)); };
  switch (code) {
    case kConfigBluetoothMode: return integer(bluetoothMode);
    case kConfigPort: return integer(port);
    case kConfigBaudrate: return integer(baudrate);
    case kConfigReadmode: return integer(readmode);
    case kConfigMapdirectory: return mapdirectory;
    case kConfigTranslatexml: return translatexml;
    case kConfigWptfile: return wptfile;
    case kConfigDayskin: return dayskin;
    case kConfigNightskin: return nightskin;
    case kConfigCurrentskin: return integer(currentskin);
    case kConfigAutochangeskin: return flag(autochangeskin);
    case kConfigAntialiasing: return integer(antialiasing);
    case kConfigAutoroute: return integer(autoroute);
    case kConfigOptimalmaxvalue: return real(optimalmaxvalue);
    case kConfigOptimalmaxvaluespeed: return real(optimalmaxvaluespeed);
    case kConfigShortfast: return integer(shortfast);
    case kConfigVehicle: return integer(vehicle);
    case kConfigMaporientation: return integer(maporientation);
    case kConfigStickto: return integer(stickto);
    case kConfigSticktoroad: return integer(sticktoroad);
    case kConfigUnpaved: return flag(unpaved);
    case kConfigSavetrack: return flag(savetrack);
    case kConfigMinangle: return integer(minangle);
    case kConfigMinspeed: return integer(minspeed);
    case kConfigMaxfps: return integer(maxfps);
    case kConfigViewpos: return pair(viewpos);
    case kConfigMapposabs: return pair(mapposabs);
    case kConfigViewto: return integer(viewto);
    case kConfigScale: return real(scale);
    case kConfigScaleuser: return real(scaleuser);
    case kConfigAxy: return real(axy);
    case kConfigAyz: return real(ayz);
    case kConfigAyzuser: return real(ayzuser);
    case kConfigSelectedcountry: return selectedcountry;
    case kConfigSelectedregion: return selectedregion;
    case kConfigSelectedcity: return selectedcity;
    default: return {};
  }
}

// The root element is not written here: BeginSave opens it and EndSave closes it, while MergeAgain
// does both around its own call.
void AppSettings::WriteElements() const {
  for (const WrittenGroup& group : kWrittenGroups) {
    XmlWriteStartElement(this, group.code);
    for (const int32_t key : group.keys) XmlWriteText(this, key, KeyText(key).c_str());
    XmlWriteEndElement(this);
  }
}

std::vector<std::u16string> AppSettings::WrittenTexts() const {
  std::vector<std::u16string> texts;
  for (const WrittenGroup& group : kWrittenGroups)
    for (const int32_t key : group.keys) texts.push_back(KeyText(key));
  return texts;
}

// A three-way merge by text. Suppose port was read as 1 and set to 5 here, and vehicle was read as
// 0 and left alone; if the file now says port 7 and vehicle 2, this object ends with port 5 and
// vehicle 2, and 1 is returned. asRead_ and mine_ must both be filled, one entry for each written
// key, so Load and BeginSave come first.
size_t AppSettings::TakeUnchangedKeysOf(const AppSettings& now) {
  // What this run changed, as it stood when the save began: a second merge takes the values of
  // the file as it is then for the same keys as the first.
  size_t i = 0, changed = 0;
  for (const WrittenGroup& group : kWrittenGroups) {
    for (const int32_t key : group.keys) {
      if (mine_[i] != asRead_[i]) ++changed;
      else ReadKey(key, now.KeyText(key));
      ++i;
    }
  }
  return changed;
}

int AppSettings::EndSave() {
  XmlWriteEndElement(this);
  int committed = XmlWriterClose(this);
  // The retry comes before the unlock, so a lock that BeginSave got still covers it.
  if (!committed && XmlWriterMoved() && !writing_.empty()) committed = MergeAgain();
  lock_.Unlock();
  if (committed && !writing_.empty()) {
    // What was just written becomes the base for the next save, which then compares against it and
    // not against the first read.
    read_ = WrittenFile(writing_);
    asRead_ = WrittenTexts();
  }
  if (!committed && !writing_.empty()) LogNotWritten(writing_);
  writing_.clear();
  return committed;
}

int AppSettings::Save(std::u16string_view path) {
  int opened = BeginSave(path);
  WriteElements();
  int committed = EndSave();
  // After a BeginSave that returned 0, heldAlready_ tells a file that is up to date from one that
  // was refused or could not be opened.
  return (opened || heldAlready_) && committed;
}

AppSettings& AppSettingsInstance() {
  static AppSettings settings;
  return settings;
}

}  // namespace nivalo
