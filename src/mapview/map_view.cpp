/*
 * Sets up and takes down the map view, and holds its settings, colours and images. The constructor
 * takes the canvas and font, creates the map collections and then runs Init, which works from the
 * view rectangles outwards to the projection, depth buffer and label grids sized by them. Later
 * calls change single values of the shared state, which the painters read on the next frame.
 * Colours flow from the skin into the view's own members through ApplySkinColours, so a skin
 * change shows only after that call. A quicksort for label entries closes the code.
 */
#include "mapview/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "platform/clock.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "mapset/cached_map_list.h"
#include "mapset/map_set.h"
#include "routing/manual_route.h"
#include "routing/speed_camera_set.h"

namespace nivalo {

namespace {

// Without a canvas view (tests, or a canvas not yet attached) the view is the default screen.
constexpr RECT kDefaultViewRect{0, 0, 479, 639};

}  // namespace

// The camera is lent pointers to the highlight, the speed table and the tracker. The first two
// live in the base class and tracker_ is declared before viewCamera_, so all three exist by then;
// that declaration order has to stay.
MapView::MapView(DeviceFont* f, SurfaceCanvas* c, std::string_view dataPath,
                 std::u16string_view dataPathW)
    : viewCamera_(ViewCamera::Lent{&highlight, &speedTable, &tracker_}) {
  // The owners control lifetime, while the raw pointers are what the code uses. SetTextShown can
  // therefore null the font pointer and restore it from its owner.
  canvasOwner.reset(c);
  fontOwner.reset(f);
  canvas = c;
  font = f;
  mapSetOwner = std::make_unique<MapSet>();
  mapSet = mapSetOwner.get();
  speedCameraOwner = std::make_unique<SpeedCameraSet>();
  speedCameras = speedCameraOwner.get();
  cachedMapsOwner = std::make_unique<CachedMapList>();
  cachedMaps = cachedMapsOwner.get();
  // The user's collections are process-wide; the view draws them and does not own them.
  waypoints = &WaypointSet::Instance();
  peers = &PeerMarkerSet::Instance();
  highlight.SetCanvas(canvas);
  // The callback is looked up when the highlight closes, so it may be set or replaced at any time
  // after construction.
  highlight.closedCallback = [this](void*, PointHighlight::CloseReason reason) {
    if (screenCallback) screenCallback(reason);
  };
  Init(dataPath, dataPathW);
}

MapView::~MapView() { ReleaseResources(); }

void MapView::ReleaseResources() {
  for (auto& grid : labelGrids) grid.reset();
  iconGrid.reset();
  skin.reset();
  // The saved background goes back through the canvas that made it, before the canvas goes.
  highlight.SetCanvas(nullptr);
  canvas = nullptr;
  canvasOwner.reset();
  font = nullptr;
  fontOwner.reset();
  // The camera holds only a lent pointer, so it is withdrawn before the projection is destroyed.
  viewCamera_.LendProjection(nullptr);
  camera.reset();
  for (auto& image : images) image.reset();
  routeFlag.reset();
  screenPoints.Release();
  projectedPoints.Release();
  wallVertices.Release();
}

void MapView::Init(std::string_view dataPath, std::u16string_view dataPathW) {
  planner_.HandOver().ClearWork();
  if (canvas) canvas->AllocCoverageMask();

  // Keeps the top three bits and clears the lower five, among them the coordinate net: 0xE1
  // becomes 0xE0.
  displayFlags &= 0xE0;

  // Must precede the projection, depth buffer, grids and scale bar below, which all take their
  // size from these rectangles.
  SetViewRects(nullptr);
  viewCamera_.Reset();

  for (auto& image : images) image.reset();
  routeFlag.reset();

  skin = std::make_unique<MapSkin>();
  const POINT viewCentre = Cam().cursor;
  camera = std::make_unique<Projection3D>(500, &viewCentre, Cam().centre.x, Cam().centre.y,
                                          Cam().centre.z, 0, 65);
  // The anchor is half way across and three quarters down: a view 480 wide and 640 high gives
  // (240, 480).
  camera->screenAnchor = POINT{viewCamera_.ViewWidth() / 2, viewCamera_.ViewHeight() * 3 / 4};
  viewCamera_.LendProjection(camera.get());

  textHeightMm = 3.7f;
  screenDpi = 96;
  if (font) {
    const std::string fontPath = std::string(dataPath) + "DejaVuSans.ttf";
    font->LoadFontFile(fontPath.c_str(), 14);
    font->SetStyle(2);
    font->SetDefaultCharset();
    font->SetTextColor(0, 0);
    font->SetCharset(u"\u00B0-\"", 255);
    font->SetDrawFlags(24);
  }

  speedTable.Load(std::u16string(dataPathW) + u"vsa.xml");

  frameStart = drawTime = 0;

  nearHeightMetres = 40;
  batteryPercent = 255;
  // Starting sizes only. A failed allocation leaves the capacity at 0, and the next Ensure tries
  // again.
  screenPoints.Ensure(128, 0, false);
  projectedPoints.Ensure(256, 0, false);
  wallVertices.Ensure(32, 0, false);

  if (canvas)
    canvas->GetDepthBuffer().CreateWithDepth(viewCamera_.ViewWidth() + 1,
                                             viewCamera_.ViewHeight() + 1, 2);

  squareCount = 2.0f;

  for (auto& grid : labelGrids)
    grid = std::make_unique<LabelGrid>(3, 3, Cam().viewRect.left, Cam().viewRect.top,
                                       Cam().viewRect.right, Cam().viewRect.bottom, 3);
  iconGrid = std::make_unique<IconGrid>(3, 3, Cam().viewRect.left, Cam().viewRect.top,
                                        Cam().viewRect.right, Cam().viewRect.bottom, 10);
  compassPos = POINT{32, 32};
  scaleBarBox[0] = (viewCamera_.ViewWidth() - 50) / 2;
  scaleBarBox[1] = viewCamera_.ViewHeight() - 8;
  scaleBarBox[2] = 50;

  tracker_.ForgetFixes();

  viewCamera_.SetDefaultRegion();
  viewCamera_.SetDefaultAngles();
  viewDirty = 1;

  guidance_.SetFollowed(RouteSource::kManual, nullptr);
  blink.SetTiming(6000, 1500);
  // Init drops this callback and, further down, the guide, so both have to be set after it has
  // run.
  skinChangedCallback = nullptr;

  // No skin file is selected here, so these are the colours a new MapSkin holds. This also
  // replaces the text colour given to the font above.
  ApplySkinColours();
  viewCamera_.BindAnimators();

  speedCameraFolder = std::u16string(dataPathW) + u"sound\\Warn\\";
  guide = nullptr;

  refreshTimer.SetInterval(10000);
  dayNightTimer.SetInterval(120000);

  peersVisible = 0;
  peerIconsChanged = 0;
  cacheMode = kCacheScanned;
  cacheFolder = std::u16string(dataPathW);
}

void MapView::SetViewRects(const RECT* rect) {
  RECT r = rect ? *rect : (canvas ? canvas->GetViewRect() : kDefaultViewRect);
  // Catches inverted rectangles as well as empty ones, whether they came from the caller or the
  // canvas.
  if (r.right <= r.left || r.bottom <= r.top) r = kDefaultViewRect;
  viewCamera_.SetViewRects(r);
}

// ---- settings ----------------------------------------------------------------------------

namespace {

// Converts millimetres to pixels (0.0393701 inch per mm) at the mean of the given dpi and 96,
// rounded to nearest. 96 dpi and 3.7 mm give 13.98, so 14, the size Init loads; 192 dpi counts as
// 144 and gives 21.
int32_t FontPixels(int32_t dpi, float mm) {
  return static_cast<int32_t>(static_cast<float>((dpi + 96) / 2) * mm * 0.0393701f + 0.5f);
}

}  // namespace

void MapView::SetScaleBar(POINT place, int32_t length) {
  scaleBarBox[0] = place.x;
  scaleBarBox[1] = place.y;
  scaleBarBox[2] = length >= 2 && length <= viewCamera_.ViewWidth() ? length : 50;
}

void MapView::SetScreenDpi(int32_t dpi) {
  screenDpi = std::abs(dpi);
  if (font) font->SetSize(FontPixels(screenDpi, textHeightMm));
}

void MapView::SetTextHeightMm(float mm) {
  textHeightMm = mm > 0 ? mm : -mm;
  if (font) font->SetSize(FontPixels(screenDpi, textHeightMm));
}

// Bit 0 switches antialiasing and bit 1 the canvas's second option, so 3 turns both on; higher
// bits are ignored.
void MapView::SetAntialiasing(uint32_t bits) {
  if (!canvas) return;
  canvas->SetAntialias(bits & 1);
  canvas->SetOptionBit1((bits >> 1) & 1);
}

// The result is 1 whichever way the net was switched, so it does not tell the new state.
int MapView::ToggleGeoNet() {
  displayFlags ^= 1;
  return 1;
}

void MapView::SetViewRect(const RECT& rect) {
  if (!viewCamera_.SetViewRect(rect)) return;
  // The clip comes from the rectangle the camera now holds, and is left alone when the camera
  // refuses the new one.
  if (canvas) canvas->SetClipRect(&Cam().viewRect);
}

bool MapView::BeginSurfaceDraw(const PixelView& view) { return canvas && canvas->Attach(view); }

void MapView::EndSurfaceDraw() {
  if (canvas) canvas->Detach();
}

// ---- skin --------------------------------------------------------------------------------

void MapView::ApplySkinColours() {
  if (skin) {
    backgroundColour = skin->GetAreaStyle(MapSkin::kBackgroundAreaType).color;
    skyColour = skin->GetCommonColor(kSkinSky);
    if (font) font->SetTextColor(skin->GetCommonColor(kSkinText), 0);
    routeColour = skin->GetCommonColor(kSkinRoute);
    routeArrowColour = skin->GetCommonColor(kSkinRouteArrow);
    geoNetColour = skin->GetCommonColor(kSkinGeoNet);
  } else {
    // COLORREF keeps red in the lowest byte, so 0xDAA353 is a light blue and 0xFF0000 is pure
    // blue. Apart from the background, these repeat MapSkin's initial common colours and should
    // change together with them.
    skyColour = 0xDAA353;
    backgroundColour = 0xFFFFFF;
    if (font) font->SetTextColor(0, 0);
    geoNetColour = 0x808080;
    routeColour = 0xFF00FF;
    routeArrowColour = 0xFF0000;
  }
  // These do not depend on the skin and are set again on every call, so shades chosen with
  // SetSideShades must be applied afterwards.
  sideShades[0] = 0xA4A0A0;
  sideShades[1] = 0xC0C0C0;
  sunColour = 0x4376FC;
  hazeLineColour = 0;
  trackRouteColour = 0xFF00FF;
  selectedTrackRouteColour = 0x8B0000;
  blink.SetColors(0xFF00FF, 0x2FFFAD);
}

void MapView::SelectSkin(MapSkin::Which which) {
  if (skin) skin->Select(which);
  // Runs even if Select found the skin already current.
  ApplySkinColours();
}

bool MapView::LoadSpeedViewTable(std::u16string_view path) { return speedTable.Load(path) != 0; }

void MapView::SetSkinFile(MapSkin::Which which, const std::u16string& path) {
  // Only hands the name on; the view's colours stay as they are until ApplySkinColours runs.
  if (skin) skin->SetFileName(which, path);
}

void MapView::SetSkinAutoChange(bool on) {
  if (skin) skin->autoChange = on ? 1 : 0;
}

// A skin with nothing selected yet counts as day, as does having no skin.
int MapView::IsDaySkin() const { return !skin || skin->Current() != MapSkin::kNight ? 1 : 0; }

// Each colour byte is scaled separately, so nothing carries into its neighbour, and fractions are
// cut off. 0xC8C8C8 (200 per channel) gives 0xB4B4B4 (180) and 0xA0A0A0 (160).
void MapView::SetSideShades(COLORREF c) {
  auto scale = [c](uint32_t percent) {
    COLORREF out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      uint32_t channel = std::min<uint32_t>(((c >> shift) & 0xFF) * percent / 100, 255);
      out |= channel << shift;
    }
    return out;
  };
  sideShades[0] = scale(90);
  sideShades[1] = scale(80);
}

// ---- images ------------------------------------------------------------------------------

void MapView::SetImage(ImageSlot slot, std::unique_ptr<Picture> image) {
  // Replacing an image deletes the old one, so pointers obtained from GetImage or
  // CameraImageForType must not be kept across this call. With a slot out of range the passed
  // image is deleted on return.
  if (slot >= 0 && slot < kImageCount) images[slot] = std::move(image);
}

void MapView::SetRouteFlagImage(std::unique_ptr<Sprite> flag, const POINT& hotSpot) {
  routeFlag = std::move(flag);  // the old flag is deleted here
  routeFlagHotSpot = hotSpot;
}

// The result is null while the chosen slot has no image; there is no fallback to the general
// camera picture.
Picture* MapView::CameraImageForType(int32_t type) const {
  switch (type) {
    case 2: return images[kImageTrafficCamera].get();
    case 3: return images[kImageRedLightCamera].get();
    case 4: return images[kImageRoadCamera].get();
    case 5: return images[kImageAmbush].get();
    default: return images[kImageCamera].get();
  }
}

// ---- lookups -----------------------------------------------------------------------------

int32_t MapView::GetTypeValue(int32_t type) const {
  // With entries 10 to 3 and 20 to 7, type 10 gives 3, type 15 gives 7 and type 21 gives -1.
  auto it = typeValues.lower_bound(type);
  return it == typeValues.end() ? -1 : it->second;
}

// Both pointers are written without a check, so neither may be null.
void MapView::GetOwnPosition(float* longitude, float* latitude) const {
  const PeerMarker* prime = peers ? peers->GetPrime() : nullptr;
  *longitude = prime ? prime->fix.longitude : 30.0f;
  *latitude = prime ? prime->fix.latitude : 60.0f;
}

// ---- sorting by name ------------------------------------------------------------------

namespace {

// Without a comparator: by name, code unit by code unit; an item without a name orders before
// none and none before it; equal names by where the names are stored.
bool NameOrdersBefore(const LabelEntry* a, const LabelEntry* b) {
  const char16_t* x = a ? a->text : nullptr;
  const char16_t* y = b ? b->text : nullptr;
  // An unnamed item thus compares equal to everything, which is not the strict weak ordering
  // std::sort requires; do not swap the quicksort below for it.
  if (!x || !y) return false;
  for (const char16_t *p = x, *q = y;; ++p, ++q) {
    const uint16_t cp = static_cast<uint16_t>(*p), cq = static_cast<uint16_t>(*q);
    // The terminating zero takes part in the comparison, so a name that is a prefix comes first:
    // "Ann" before "Anna".
    if (cp != cq) return cp < cq;
    if (cp == 0) break;
  }
  // std::less orders pointers into unrelated arrays consistently, which a plain < does not
  // promise.
  return std::less<const char16_t*>()(x, y);
}

}  // namespace

void SortItemsByName(std::vector<std::unique_ptr<LabelEntry>>& items, ItemOrder before,
                     int32_t first, int32_t last) {
  // A range reaching outside the vector leaves it untouched; an empty range falls through the
  // loop.
  if (first < 0 || last >= static_cast<int32_t>(items.size())) return;
  auto orders = [before](const LabelEntry* a, const LabelEntry* b) {
    return before ? before(a, b) : NameOrdersBefore(a, b);
  };
  while (first < last) {
    // The pivot is the entry itself, not its slot, so it stays valid while the swaps move the
    // owning pointers. For D, B, A, C the pivot is B: D and A swap, B meets itself, and the pass
    // ends with A, B, D, C, i at 2 and j at 0.
    const LabelEntry* pivot = items[static_cast<size_t>(first + (last - first) / 2)].get();
    int32_t i = first, j = last;
    while (i <= j) {
      // The bounds hold even for a comparator that says an item orders before itself.
      while (i < last && orders(items[size_t(i)].get(), pivot)) ++i;
      while (j > first && orders(pivot, items[size_t(j)].get())) --j;
      // Items equal to the pivot are swapped too, so both indices advance and the loop ends; equal
      // items may change their order.
      if (i <= j) {
        std::swap(items[size_t(i)], items[size_t(j)]);
        ++i;
        --j;
      }
    }
    // The left part is sorted by recursion and the right part by going round the loop again.
    // Anything between j and i is already in place.
    if (first < j) SortItemsByName(items, before, first, j);
    first = i;
  }
}

}  // namespace nivalo
