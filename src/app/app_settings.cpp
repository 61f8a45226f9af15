#include "app/app_settings.h"
#include "app/numbers.h"
#include "app/tracer.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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
  if (p.x == 0.0f || p.y == 0.0f) p = FloatPoint{-360.0f, -360.0f};
  return p;
}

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

void AppSettings::OnEndElement(int32_t code) {
  const std::u16string_view text = XmlCurrentText();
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

    case kConfigMinangle: minangle = std::max(ParseIntWS(text), int32_t(2)); break;
    case kConfigMinspeed: minspeed = std::max(ParseIntWS(text), int32_t(2)); break;
    case kConfigMaxfps: {
      int32_t value = ParseIntWS(text);
      maxfps = value == INT32_MIN ? INT32_MAX : std::abs(value);  // -INT32_MIN does not fit
      break;
    }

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
  read_ = XmlLoadFileWithRoot(this, path, XmlRootGate::kAnyKnownRoot);
  return read_.state == FileReadState::kRead ? 1 : 0;
}

int AppSettings::BeginSave(std::u16string_view path) {
  writing_.clear();
  switch (SaveStepFor(path, read_, true)) {
    case SaveStep::kKeep:
    case SaveStep::kNothing:
      return 0;
    case SaveStep::kMerge:
      TracerPrintf(1, "%s was changed by another program while this one ran: it is kept as it "
                      "is, this run's settings are not written\n",
                   platform::Utf16ToUtf8(path).c_str());
      return 0;
    case SaveStep::kWrite:
      break;
  }
  if (!XmlWriterOpen(this, path)) return 0;
  writing_ = std::u16string(path);
  XmlWriteStartElement(this, kConfigRoot);
  return 1;
}

void AppSettings::WriteElements() const {
  XmlWriteStartElement(this, kConfigDevice);
  XmlWriteInt(this, kConfigBluetoothMode, bluetoothMode);
  XmlWriteInt(this, kConfigPort, port);
  XmlWriteInt(this, kConfigBaudrate, baudrate);
  XmlWriteInt(this, kConfigReadmode, readmode);
  XmlWriteEndElement(this);

  XmlWriteStartElement(this, kConfigNavigation);
  XmlWriteText(this, kConfigMapdirectory, mapdirectory.c_str());
  XmlWriteText(this, kConfigTranslatexml, translatexml.c_str());
  XmlWriteText(this, kConfigWptfile, wptfile.c_str());
  XmlWriteText(this, kConfigDayskin, dayskin.c_str());
  XmlWriteText(this, kConfigNightskin, nightskin.c_str());
  XmlWriteInt(this, kConfigCurrentskin, currentskin);
  XmlWriteInt(this, kConfigAutochangeskin, autochangeskin ? 1 : 0);
  XmlWriteInt(this, kConfigAntialiasing, antialiasing);
  XmlWriteInt(this, kConfigAutoroute, autoroute);
  XmlWriteFloat(this, kConfigOptimalmaxvalue, optimalmaxvalue);
  XmlWriteFloat(this, kConfigOptimalmaxvaluespeed, optimalmaxvaluespeed);
  XmlWriteInt(this, kConfigShortfast, shortfast);
  XmlWriteInt(this, kConfigVehicle, vehicle);
  XmlWriteInt(this, kConfigMaporientation, maporientation);
  XmlWriteInt(this, kConfigStickto, stickto);
  XmlWriteInt(this, kConfigSticktoroad, sticktoroad);
  XmlWriteInt(this, kConfigUnpaved, unpaved ? 1 : 0);
  XmlWriteInt(this, kConfigSavetrack, savetrack ? 1 : 0);
  XmlWriteInt(this, kConfigMinangle, minangle);
  XmlWriteInt(this, kConfigMinspeed, minspeed);
  XmlWriteInt(this, kConfigMaxfps, maxfps);
  XmlWriteFloatPair(this, kConfigViewpos, viewpos.x, viewpos.y);
  XmlWriteFloatPair(this, kConfigMapposabs, mapposabs.x, mapposabs.y);
  XmlWriteInt(this, kConfigViewto, viewto);
  XmlWriteFloat(this, kConfigScale, scale);
  XmlWriteFloat(this, kConfigScaleuser, scaleuser);
  XmlWriteFloat(this, kConfigAxy, axy);
  XmlWriteFloat(this, kConfigAyz, ayz);
  XmlWriteFloat(this, kConfigAyzuser, ayzuser);
  XmlWriteEndElement(this);

  XmlWriteStartElement(this, kConfigSearch);
  XmlWriteText(this, kConfigSelectedcountry, selectedcountry.c_str());
  XmlWriteText(this, kConfigSelectedregion, selectedregion.c_str());
  XmlWriteText(this, kConfigSelectedcity, selectedcity.c_str());
  XmlWriteEndElement(this);
}

int AppSettings::EndSave() {
  XmlWriteEndElement(this);
  const int committed = XmlWriterClose(this);
  if (committed && !writing_.empty()) read_ = WrittenFile(writing_);
  writing_.clear();
  return committed;
}

int AppSettings::Save(std::u16string_view path) {
  int opened = BeginSave(path);
  WriteElements();
  int committed = EndSave();
  return opened && committed;
}

AppSettings& AppSettingsInstance() {
  static AppSettings settings;
  return settings;
}

}  // namespace nivalo
