/*
 * Reads the screen entries from XML and picks the one for the screen at hand. The start of a
 * resolution element resets a few fields of current_, its child elements overwrite others, and its
 * end appends a copy to entries_; current_ lives on, which is how the next entry inherits. After
 * loading, SelectScreenSettings tries Find for the exact name, then FindNearest, and last applies
 * the forced size and the pointer defaults.
 */
#include "app/screen_settings.h"

#include <cstdlib>

#include "app/format.h"
#include "app/numbers.h"
#include "app/tracer.h"
#include "platform/text.h"

namespace nivalo {

namespace {

enum ScreenCode : int32_t {
  kResolution = 1,
  kWindowMode = 2,
  kMenu = 3,
  kWidth = 4,
  kHeight = 5,
  kBpp = 6,
  kSplashscreen = 7,
  kCoord = 8,
  kTextcoord = 9,
  kPointer = 10,
  kCompas = 11,
  kPointer2Dcoord = 12,
  kPointer3Dcoord = 13,
  kCompascoord = 14,
  kScalecoord = 15,
  kScalelength = 16,
  kPoi = 17,
  kPoisize = 18,
  kRouteflags = 19,
  kWptimages = 20,
  kPoiCamera = 21,
  kPoiCameraTraffic = 22,
  kPoiCameraTrafficRed = 23,
  kPoiCameraRoad = 24,
  kPoiAmbush = 25,
  kSquareage = 26,
  kSquarecount = 27,
};

const XmlTag kScreenTags[] = {
    {u"resolution", 1, kResolution},
    {u"menu", 2, kMenu},
    {u"windowMode", 2, kWindowMode},
    {u"routeflags", 2, kRouteflags},
    {u"wptimages", 2, kWptimages},
    {u"poi_camera", 2, kPoiCamera},
    {u"poi_cameraTraffic", 2, kPoiCameraTraffic},
    {u"poi_cameraTrafficRed", 2, kPoiCameraTrafficRed},
    {u"poi_cameraRoad", 2, kPoiCameraRoad},
    {u"poi_ambush", 2, kPoiAmbush},
    {u"width", 2, kWidth},
    {u"height", 2, kHeight},
    {u"bpp", 2, kBpp},
    {u"splashscreen", 2, kSplashscreen},
    {u"coord", 2, kCoord},
    {u"textcoord", 2, kTextcoord},
    {u"pointer", 2, kPointer},
    {u"compas", 2, kCompas},
    {u"pointer2Dcoord", 2, kPointer2Dcoord},
    {u"pointer3Dcoord", 2, kPointer3Dcoord},
    {u"compascoord", 2, kCompascoord},
    {u"scalecoord", 2, kScalecoord},
    {u"scalelength", 2, kScalelength},
    {u"poi", 2, kPoi},
    {u"poisize", 2, kPoisize},
    {u"squareage", 2, kSquareage},
    {u"squarecount", 2, kSquarecount},
    {nullptr, 0, -1},
};

}  // namespace

ScreenSettingsReader::ScreenSettingsReader() : XmlHandler(kScreenTags) {}

void ScreenSettingsReader::OnStartElement(int32_t code, const char16_t* const* attributes) {
  switch (code) {
    // Full screen is the default of each entry; a windowMode element inside it turns it off again.
    case kResolution:
      // Only these start afresh; everything else is inherited from the entry before.
      current_.fullScreen = true;
      current_.width = current_.height = current_.bpp = 0;
      // The name has to be set here, since the end of the element stores the entry under whatever
      // name current_ then has.
      current_.name = XmlFirstAttribute(attributes);
      current_.squareage = 6;
      current_.squarecount = 2.0f;
      break;
    case kRouteflags:
    case kWptimages:
      // Attributes come as name and value pointers in turns; the loop ends at the first null of
      // either.
      for (const char16_t* const* a = attributes; a[0] && a[1]; a += 2) {
        std::u16string_view name = a[0];
        if (name == u"sizewh") {
          (code == kRouteflags ? current_.routeflagsSize : current_.wptimagesSize) = ParsePoint(a[1]);
        } else if (name == u"base" && code == kRouteflags) {
          current_.routeflagsBase = ParsePoint(a[1]);
        }
      }
      break;
    default:
      break;
  }
}

void ScreenSettingsReader::OnEndElement(int32_t code) {
  // The text is taken at the end tag, when the element's content has been read.
  const std::u16string_view text = XmlCurrentText();
  ScreenSettings& s = current_;
  switch (code) {
    // Stores a copy, so later changes to current_ do not reach entries already in the list.
    case kResolution: entries_.push_back(s); break;
    // The presence of the element is the switch; its text is not looked at.
    case kWindowMode: s.fullScreen = false; break;
    case kMenu: s.menu = text; break;
    // Text without a leading number parses to 0, which for width and height means that no size is
    // forced.
    case kWidth: s.width = ParseIntWS(text); break;
    case kHeight: s.height = ParseIntWS(text); break;
    case kBpp: s.bpp = ParseIntWS(text); break;
    case kSplashscreen: s.splashscreen = text; break;
    // ParseRect reads two numbers: "10,20,300,40" sets left 10 and top 20 and ignores the rest.
    case kCoord: s.coord = ParseRect(text); break;
    case kTextcoord: s.textcoord = ParseRect(text); break;
    case kPointer: s.pointer = text; break;
    case kCompas: s.compas = text; break;
    case kPointer2Dcoord: s.pointer2Dcoord = ParsePoint(text); break;
    case kPointer3Dcoord: s.pointer3Dcoord = ParsePoint(text); break;
    case kCompascoord: s.compascoord = ParsePoint(text); break;
    case kScalecoord: s.scalecoord = ParsePoint(text); break;
    case kScalelength: s.scalelength = ParseIntWS(text); break;
    case kPoi: s.poi = text; break;
    case kPoisize: s.poisize = ParseRect(text); break;
    case kRouteflags: s.routeflags = text; break;
    case kWptimages: s.wptimages = text; break;
    case kPoiCamera: s.poi_camera = text; break;
    case kPoiCameraTraffic: s.poi_cameraTraffic = text; break;
    case kPoiCameraTrafficRed: s.poi_cameraTrafficRed = text; break;
    case kPoiCameraRoad: s.poi_cameraRoad = text; break;
    case kPoiAmbush: s.poi_ambush = text; break;
    case kSquareage: s.squareage = ParseIntWS(text); break;
    case kSquarecount: s.squarecount = float(ParseDoubleWS(text)); break;
    default: break;
  }
}

// The comparison is exact, case included. A miss returns an entry with an empty name, which is how
// SelectScreenSettings tells it from a hit.
ScreenSettings ScreenSettingsReader::Find(std::u16string_view name) const {
  for (const ScreenSettings& entry : entries_)
    if (entry.name == name) return entry;
  return ScreenSettings{};
}

namespace {

// The size an entry is named after ("<width>x<height>"); false for any other name.
bool NamedSize(const std::u16string& name, int64_t& width, int64_t& height) {
  const size_t x = name.find(u'x');
  // Needs a digit part on both sides of the x. The limit of 12 characters leaves at most 10 digits
  // to a side, so the sums below stay far inside 64 bits.
  if (x == 0 || x == std::u16string::npos || x + 1 == name.size() || name.size() > 12) return false;
  int64_t* parts[2] = {&width, &height};
  const std::u16string_view texts[2] = {std::u16string_view(name).substr(0, x),
                                        std::u16string_view(name).substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    *parts[i] = 0;
    for (char16_t c : texts[i]) {
      // A second x or a sign fails here too. The outputs may be half written by then, so they
      // count only when the result is true.
      if (c < u'0' || c > u'9') return false;
      *parts[i] = *parts[i] * 10 + (c - u'0');
    }
  }
  return true;
}

}  // namespace

// Compares by the sum of the two side differences; entries not named after a size take no part,
// and of full equals the first in the file wins.
const ScreenSettings* ScreenSettingsReader::FindNearest(int32_t width, int32_t height) const {
  const ScreenSettings* nearest = nullptr;
  int64_t best = 0;
  // Of two entries equally near, the one turned as the screen is: the other would show its
  // picture small in the middle of the screen's long side.
  auto across = [&](int64_t w, int64_t h) {
    return (width > height && w < h) || (width < height && w > h);
  };
  for (const ScreenSettings& entry : entries_) {
    int64_t w = 0, h = 0;
    if (!NamedSize(entry.name, w, h)) continue;
    // Doubling the distance leaves room for the orientation as a tie-breaker of 1, which can never
    // outweigh a real difference. On a 480x320 screen, 640x480 and 320x480 are both 320 away; they
    // score 640 and 641, so the wide one is taken.
    const int64_t distance = 2 * (std::llabs(w - width) + std::llabs(h - height)) + across(w, h);
    if (!nearest || distance < best) {
      nearest = &entry;
      best = distance;
    }
  }
  return nearest;
}

ScreenSettings SelectScreenSettings(const ScreenSettingsReader& reader, int32_t& width,
                                    int32_t& height) {
  const std::u16string name = FormatWide(u"%dx%d", width, height);
  ScreenSettings selected = reader.Find(name);
  // A screen that no entry names would get no screens at all: the nearest size listed serves.
  if (selected.name != name) {
    // Without any entry named after a size, the empty entry from Find stays selected.
    if (const ScreenSettings* nearest = reader.FindNearest(width, height)) {
      TracerPrintf(1, "Resolution %dx%d is not in screen.xml: the nearest listed, %s, is used\n",
                   width, height, platform::Utf16ToUtf8(nearest->name).c_str());
      selected = *nearest;
    }
  }
  // The forced size must be in place before the pointer points are filled in, because their centre
  // is taken from it: a forced 800x480 gives (400, 240).
  if (selected.width != 0 && selected.height != 0) {
    width = selected.width;
    height = selected.height;
  }
  for (IntPoint* p : {&selected.pointer2Dcoord, &selected.pointer3Dcoord})
    if (p->x == 0 && p->y == 0) *p = IntPoint{width / 2, height / 2};
  return selected;
}

}  // namespace nivalo
