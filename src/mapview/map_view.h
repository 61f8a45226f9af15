// MapView: the one object that turns the maps, the position and the routes into the picture of
// the map. The application creates it at start-up, opens the maps through it and keeps it for
// the whole run. It owns the canvas and the font it is given, the tilted view's pinhole
// camera, the skin, the label and icon grids, the images and the work buffers, and (unless a
// test lends others) the map set, the speed cameras and the cached map list; it embeds the
// point highlight and the sun timers. Four parts are members with their own state and
// interface: the camera (view_camera.h: the view's geometry and animation; the frame's view
// update and the fix handler move it, the painters read it), reached through Camera(); the
// position tracker (position_tracker.h: the filter, the heading, road and route matching),
// reached through Tracker(); the guidance (route_guidance.h: whether the followed route is
// guided), reached through Guidance(); and the route planner (route_planner.h: the manual route,
// its endpoints and legs), reached through Planner(). The view hands the parts what they read of
// it (each route job is given the view's map set and peers, the car's position and the route to
// turn round where it is launched, RouteInputs) and only reads the planner's route. The members
// are grouped below by the source file that defines them. The view's own state is one record,
// MapViewState, grouped the same way: the painters read one another's state directly, everyone
// else through the named operations below, and tests read it through State() but cannot write
// it.
//
// Threads: everything runs on the main thread except the route work. The route worker thread
// reaches the view only through the route planner: its hand-over ("DrawAutoRoute" and the
// route-work state, route_hand_over.h) and its building operations, which run on the worker
// between BeginRouteWork and EndRouteWork on the inputs the job was launched with and read
// nothing of the view (a reversal is handed its route). The main thread reads a route
// only inside a RouteReadScope (the painters, the fix handler, the progress figures, the route
// checks and the route demonstration), so it never sees a route the worker is changing; what
// finds the route being changed goes on without it for that frame.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/speed_view_table.h"
#include "app/user_file.h"
#include "display/graphics.h"
#include "display/picture.h"
#include "display/sprite.h"
#include "draw/bitmap_blit.h"
#include "draw/projection3d.h"
#include "draw/trig.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/square_raster.h"
#include "mapdata/geo_object_set.h"
#include "mapdata/map_file.h"
#include "mapdata/map_object.h"
#include "mapdata/map_view_hook.h"
#include "mapview/label_grid.h"
#include "mapview/map_draw_utils.h"
#include "mapview/map_skin.h"
#include "mapview/point_highlight.h"
#include "mapview/position_tracker.h"
#include "mapview/route_guidance.h"
#include "mapview/route_planner.h"
#include "mapview/route_hand_over.h"
#include "mapview/sun.h"
#include "mapview/view_animation.h"
#include "mapview/view_camera.h"
#include "plugin_api/plugin_api.h"
#include "routing/position_filter.h"
#include "routing/route_point.h"

namespace nivalo {

class DeviceFont;
class SurfaceCanvas;
class MapSet;
class CachedMapList;
class Route;
class ManualRoute;
class WaypointSet;
class PeerMarkerSet;
class PeerMarker;
class SpeedCameraSet;
class SpeedCamera;
class PoiDescriptionReader;
struct GuidanceState;
struct MapObjectInfo;
struct MapLoadProgress;

// A growable work buffer whose growth fails cleanly: on a failed allocation it holds nothing
// and its capacity is 0, and the caller draws nothing for that object.
template <class T>
class WorkBuffer {
 public:
  T* data() const { return data_.get(); }
  size_t capacity() const { return capacity_; }
  // Room for at least n entries, growing to max(n, capacity + minGrow); with keep the old
  // entries are copied. False when the allocation failed.
  // More entries than any screen or map object needs: a request beyond it fails.
  static constexpr size_t kMaxEntries = size_t(1) << 24;

  void Release() {
    data_.reset();
    capacity_ = 0;
  }

  bool Ensure(size_t n, size_t minGrow, bool keep) {
    if (n <= capacity_ && data_) return true;
    size_t want = std::max(n, capacity_ + minGrow);
    if (n > kMaxEntries) want = n;  // refused below without an allocation
    if (want > kMaxEntries) {
      data_.reset();
      capacity_ = 0;
      return false;
    }
    std::unique_ptr<T[]> fresh(new (std::nothrow) T[want]);
    if (!fresh) {
      data_.reset();
      capacity_ = 0;
      return false;
    }
    if (keep && data_) std::copy(data_.get(), data_.get() + capacity_, fresh.get());
    data_ = std::move(fresh);
    capacity_ = want;
    return true;
  }

 private:
  std::unique_ptr<T[]> data_;
  size_t capacity_ = 0;
};

// "a orders before b" for SortItemsByName.
using ItemOrder = bool (*)(const LabelEntry* a, const LabelEntry* b);
// Sorts items first..last (inclusive) in place with a quicksort. Without a comparator the items
// go by their names; an item without a name is ordered before none and none before it (so
// where it ends up depends on the others), and equal names go by the address of the name.
void SortItemsByName(std::vector<std::unique_ptr<LabelEntry>>& items, ItemOrder before,
                     int32_t first, int32_t last);

// FollowMode, ProjectionMode, OrientationMode and ProjectionRecord: the camera's (view_camera.h).

// What the map view keeps, grouped by the source file that keeps it. The view's own methods
// change it; the program reaches it through the view's named operations, and tests and
// diagnostics read it, never write it, through MapView::State(). The position tracker and the
// route planner keep their own (position_tracker.h, route_planner.h).
struct MapViewState {
  enum ImageSlot : int {
    kImagePointer = 0,
    kImagePointerCache,
    kImageObjectIcon,
    kImageWaypoint,
    kImageCamera,          // type 1 and any type outside 1..5
    kImageTrafficCamera,   // 2
    kImageRedLightCamera,  // 3
    kImageRoadCamera,      // 4
    kImageAmbush,          // 5
    kImageFurther,
    kImageCompass,
    kImageCount
  };

  // ==== map_view.cpp ====

  // The drawing target and the label font, owned unless null; then what Init creates and
  // ReleaseResources frees.
  std::unique_ptr<SurfaceCanvas> canvasOwner;
  std::unique_ptr<DeviceFont> fontOwner;
  SurfaceCanvas* canvas = nullptr;
  DeviceFont* font = nullptr;
  std::unique_ptr<Projection3D> camera;
  std::unique_ptr<MapSkin> skin;
  std::unique_ptr<LabelGrid> labelGrids[2];
  std::unique_ptr<IconGrid> iconGrid;
  std::unique_ptr<Picture> images[kImageCount];
  std::unique_ptr<Sprite> routeFlag;
  POINT routeFlagHotSpot{};
  POINT waypointFrame{};  // the size of one icon of the waypoint strip; 0 for the whole picture
  // Work buffers of the painters.
  WorkBuffer<POINT> screenPoints;
  WorkBuffer<POINT> projectedPoints;
  WorkBuffer<Point3> wallVertices;

  // What the view draws and searches: its own, unless a test lends another; null draws
  // nothing. Route jobs build on the same map set and peers (RouteInputs).
  std::unique_ptr<MapSet> mapSetOwner;
  MapSet* mapSet = nullptr;
  std::unique_ptr<SpeedCameraSet> speedCameraOwner;
  SpeedCameraSet* speedCameras = nullptr;
  // The map cache files of the program folder's "Cash\": scanned and checked when the maps
  // are opened; their layers join the layer table only when they are drawn (kCacheDrawn,
  // which nothing selects).
  std::unique_ptr<CachedMapList> cachedMapsOwner;
  CachedMapList* cachedMaps = nullptr;
  static constexpr int32_t kCacheScanned = 1, kCacheDrawn = 2;
  int32_t cacheMode = 0;
  std::u16string cacheFolder;  // the program folder
  // The user's collections are process-wide: drawn here, not owned.
  WaypointSet* waypoints = nullptr;
  PeerMarkerSet* peers = nullptr;
  // The guide's records, not owned; the view keeps them and draws nothing of them.
  PoiDescriptionReader* guide = nullptr;

  // Settings and fixed values.
  int32_t screenDpi = 96;
  float textHeightMm = 3.7f;
  uint8_t batteryPercent = 255;
  uint8_t displayFlags = 0;  // bit 0: the coordinate net (ToggleGeoNet)
  std::map<int32_t, int32_t> typeValues;  // POI icon frames by map object type
  SpeedViewTable speedTable;  // the scale and tilt by speed ("vsa.xml")
  // The map units, the view's part of the screen and the cursor: the camera's.

  // Colours, from the skin or the defaults (ApplySkinColours, SetSideShades).
  COLORREF backgroundColour = 0xFFFFFF, sideShades[2] = {0xA4A0A0, 0xC0C0C0};
  COLORREF skyColour = 0xDAA353, sunColour = 0x4376FC, hazeLineColour = 0;
  COLORREF geoNetColour = 0x808080;
  COLORREF trackRouteColour = 0xFF00FF;
  COLORREF selectedTrackRouteColour = 0x8B0000;
  COLORREF routeArrowColour = 0xFF0000, routeColour = 0xFF00FF;
  BlinkColor blink;

  // What the program is told through.
  std::function<void(PointHighlight::CloseReason why)> screenCallback;
  std::function<void(int32_t skin)> skinChangedCallback;
  MapViewHookList hooks;  // told the own position by the frame

  // ==== map_view_highlight.cpp ====

  PointHighlight highlight;

  // ==== map_view_pick.cpp ====

  int32_t selectedRoutePoint = -1;  // of the manual route's points

  // ==== map_view_sun.cpp ====

  SunTimer refreshTimer, dayNightTimer;
  float sunDirection[3] = {0, 1, 0};  // from the view's origin, by GetSunScreenPoint
  // Where the day-and-night check stands without a valid fix; nothing moves it yet.
  PointF dayNightPositionDeg{30.0f, 60.0f};

  // ==== map_view_utils.cpp ====

  // Whether any peer is on screen, and whether any peer's pointer moved, came or went.
  uint8_t peersVisible = 0, peerIconsChanged = 0;

  // ==== map_view_paint.cpp ====

  // The view grid of a square size (sorted by size), with the fills of the current choice.
  struct ViewGridRecord {
    uint32_t squareSize = 0;
    std::unique_ptr<SquareGrid> grid;
    int32_t filled = 0;
  };

  // Frame timing (ms of the performance counter).
  uint64_t frameStart = 0, drawTime = 0;
  uint8_t viewDirty = 1;   // the next view update recomputes the view
  int8_t layerState = 0;   // the last layer choice: 1 changed the scale, 0 kept it, -1 no layer
  // The frame's projection, and what the painters derive from it.
  ProjectionRecord projection;
  uint32_t depthFactor = 0xFFFF;  // of the frame's depth planes
  Point3 upVector{0, 0, 1};
  int32_t nearHeightMetres = 40;
  uint8_t buildings3d = 0;  // this frame raises the buildings
  // How many squares of the drawn layer should span the view's width (the absolute value of
  // the screen setting squarecount): the layer choice takes the layer and scale from it.
  float squareCount = 2.0f;
  // The frame's map layers: the layer table by square size (finest first), the view grids,
  // the maps of the current layer and the squares in view.
  std::map<uint32_t, std::vector<MapFile*>> layerTable;
  std::vector<ViewGridRecord> viewGrids;
  uint32_t currentSquareSize = 0, previousSquareSize = 0;
  // The view grid's square size for the ideal square count, and the layer choice's candidate.
  uint32_t gridSize = 0, consideredSize = 0;
  float currentDegreesPerSquare = 0;
  std::vector<MapFile*> drawnMaps;
  // More squares than the view of any layer shows: the layer choice takes a coarser layer long
  // before. A camera carried beyond every sensible scale (the whole earth across, an outline
  // past the poles) covers billions; such a view lists and walks none of them.
  static constexpr int32_t kMaxViewCells = 1 << 16;
  // The view's cells that no loaded square covers, and the loaded squares in view (sorted).
  std::vector<uint32_t> viewCells;
  std::vector<uint32_t> visibleSquareIds;
  // The view's squares at the candidate size, which the route painter walks, and at the
  // current size.
  SquareGrid visibleCells, visibleCells2;

  // ==== map_view_layers.cpp ====

  // Road queue of a square: the inner bands drawn after all outlines.
  struct RoadRecord {
    uint32_t count = 0;
    COLORREF innerColour = 0;
    uint16_t outlineWidth = 0, innerWidth = 0;
    int32_t type = 0;
  };
  std::vector<RoadRecord> roadQueue;
  std::vector<CanvasPoint16> roadPoints;
  WorkBuffer<POINT> visiblePoints;  // the clipped points a line painter returns

  // ==== map_view_labels.cpp ====

  std::vector<LabelEntry> labelList;  // names along lines of the frame, held by value
  // The boxes of the texts drawn in this frame: a label that would cover one is left out.
  std::vector<RECT> labelBoxes;
  // The boxes of what is drawn over the map (scale bar, compass, own pointer): labels keep out
  // of them too.
  std::vector<RECT> overlayBoxes;

  // ==== map_view_overlays.cpp ====

  POINT compassPos{32, 32};
  int32_t scaleBarBox[3] = {0, 0, 50};  // the middle of its top edge (x, y), its length
  // Where the scale bar and its text go in this frame.
  struct ScaleBarLayout {
    std::u16string text;
    int32_t left = 0, right = 0, y = 0;  // the bar: its ends and its top edge
    int32_t textX = 0, textWidth = 0, textHeight = 0;  // the text stands on the bar's top edge
  };
  // Where the own position's pointer goes in this frame.
  struct PointerLayout {
    POINT at{};
    float angle = 0;
    bool fresh = false;  // drawn faded when not
  };
  // What is drawn over the map in this frame, laid out once before the labels.
  struct OverlayLayout {
    bool hasScaleBar = false;  // not without a scale
    ScaleBarLayout scaleBar;
    bool hasPointer = false;  // not without a position, or off the screen
    PointerLayout pointer;
  };
  OverlayLayout overlays;
  // The traffic overlay, sorted by speed class; the view only draws it, and nothing in the
  // program fills it yet.
  static constexpr uint8_t kTrafficClasses = 6;
  static constexpr uint8_t kTrafficOff = 1, kTrafficDrawing = 2, kTrafficStop = 4;
  struct TrafficEntry {
    uint8_t speedClass = 0;  // 0 slowest .. 5
    std::vector<MapPoint> points;
    RectI bounds;  // map units
    int32_t type = 0;  // the road's map object type
  };
  std::vector<TrafficEntry> traffic;
  uint8_t trafficFlags = 0;

  // ==== map_view_routes.cpp ====

  std::vector<Route*> trackRoutes;
  std::vector<std::unique_ptr<Route>> ownedTrackRoutes;  // those AddTrackRoute made
  int32_t selectedTrackRoute = -1;

  // ==== map_view_speedcams.cpp ====

  const SpeedCamera* aheadCamera = nullptr;  // the camera the last search found
  std::u16string speedCameraFolder;  // the warning sounds
};

class MapView : private MapViewState {
 public:
  using MapViewState::ImageSlot;
  using MapViewState::kCacheScanned;
  using MapViewState::kCacheDrawn;
  using MapViewState::ViewGridRecord;
  using MapViewState::TrafficEntry;
  using MapViewState::kTrafficClasses;
  using MapViewState::kTrafficOff;
  using MapViewState::kTrafficDrawing;
  using MapViewState::kTrafficStop;

  // Everything the view keeps, read only.
  const MapViewState& State() const { return *this; }
  // The camera: the view's geometry and its animation. The program moves it; the painters
  // read it.
  ViewCamera& Camera() { return viewCamera_; }
  const ViewCamera& Camera() const { return viewCamera_; }


  // ==== map_view.cpp: construction, ownership, settings, skin, images ====

  // The route planner (route_planner.h): the manual route, its endpoints and legs, built on the
  // route worker between BeginRouteWork and EndRouteWork, with the hand-over; the view only
  // reads the route.
  RoutePlanner& Planner() { return planner_; }
  const RoutePlanner& Planner() const { return planner_; }
  // What a route job launched now builds on (main thread, with no route work running): the
  // view's maps and peers, the car as the tracker has it, and the route a reversal turns round;
  // the launcher adds the progress report and the cancel flag. Defined with the routes.
  RoutePlanner::Inputs RouteInputs();

  // Takes ownership of the font and the canvas (either may be null in tests). The narrow and
  // wide data paths are the program folder ending in a backslash; only Init reads them.
  MapView(DeviceFont* font, SurfaceCanvas* canvas, std::string_view dataPath,
          std::u16string_view dataPathW);
  ~MapView();
  MapView(const MapView&) = delete;
  MapView& operator=(const MapView&) = delete;

  // The animators' start hook and scale callback are closures bound to this view.
  void Init(std::string_view dataPath, std::u16string_view dataPathW);
  // Frees the grids, skin, highlight background, canvas, font, camera, images and work
  // buffers, in that order, each once; the destructor calls it.
  void ReleaseResources();

  void SetScreenDpi(int32_t dpi);
  void SetTextHeightMm(float mm);
  // Without text the painters draw no names or labels; the font stays owned.
  void SetTextShown(bool shown) { font = shown ? fontOwner.get() : nullptr; }
  void SetAntialiasing(uint32_t bits);
  int ToggleGeoNet();
  void SetViewRect(const RECT& rect);
  void SetBatteryLevel(uint8_t percent) { batteryPercent = percent; }
  // The scale bar's place (the middle of its top edge) and its length in pixels; a length
  // outside 2 .. the view's width gives the default 50.
  void SetScaleBar(POINT place, int32_t length);
  // How many squares of the drawn layer should span the view's width (the sign is ignored).
  void SetSquareCount(float count) { squareCount = std::fabs(count); }
  void SetGuide(PoiDescriptionReader* g) { guide = g; }
  // Called when the point highlight closes by itself or is closed with its completion: the
  // screen that went with the highlighted point may give way to the navigation screen.
  void SetScreenCallback(std::function<void(PointHighlight::CloseReason why)> cb) {
    screenCallback = std::move(cb);
  }
  bool BeginSurfaceDraw(const PixelView& view);
  void EndSurfaceDraw();

  void ApplySkinColours();
  void SelectSkin(MapSkin::Which which);
  int IsDaySkin() const;
  void SetSideShades(COLORREF c);

  // Each takes ownership of the new image and deletes the old one; null clears.
  void SetImage(ImageSlot slot, std::unique_ptr<Picture> image);
  void SetPointerImage(std::unique_ptr<Picture> p) { SetImage(kImagePointer, std::move(p)); }
  void SetPointerCache(std::unique_ptr<Picture> p) { SetImage(kImagePointerCache, std::move(p)); }
  void SetCompassImage(std::unique_ptr<Picture> p) { SetImage(kImageCompass, std::move(p)); }
  void SetCameraImage(std::unique_ptr<Picture> p) { SetImage(kImageCamera, std::move(p)); }
  void SetTrafficCameraImage(std::unique_ptr<Picture> p) {
    SetImage(kImageTrafficCamera, std::move(p));
  }
  void SetRedLightCameraImage(std::unique_ptr<Picture> p) {
    SetImage(kImageRedLightCamera, std::move(p));
  }
  void SetRoadCameraImage(std::unique_ptr<Picture> p) { SetImage(kImageRoadCamera, std::move(p)); }
  void SetAmbushImage(std::unique_ptr<Picture> p) { SetImage(kImageAmbush, std::move(p)); }
  void SetObjectIconImage(std::unique_ptr<Picture> p) { SetImage(kImageObjectIcon, std::move(p)); }
  // A strip of waypoint icons of `frame` size (0: the whole picture is one icon); frame 0 is drawn.
  void SetWaypointImage(std::unique_ptr<Picture> p, POINT frame = {0, 0}) {
    SetImage(kImageWaypoint, std::move(p));
    waypointFrame = frame;
  }
  // The old flag is deleted (not leaked) and the hot spot stored.
  void SetRouteFlagImage(std::unique_ptr<Sprite> flag, const POINT& hotSpot);
  Picture* GetImage(ImageSlot slot) const { return images[slot].get(); }
  // The camera image for a camera type (1 for any type outside 1..5).
  Picture* CameraImageForType(int32_t type) const;

  // The POI icon frame of a map object type (the first entry at or above it; -1 past the last).
  int32_t GetTypeValue(int32_t type) const;
  void SetTypeInfo(int32_t type, int32_t value) { typeValues[type] = value; }
  // The own (prime) peer's position in degrees; 30 E 60 N without one.
  void GetOwnPosition(float* longitude, float* latitude) const;

  // What the view draws and searches. The program's collections are drawn, not owned; tests
  // lend their own maps and collections (null draws nothing of that kind).
  MapSet* GetMapSet() const { return mapSet; }
  SpeedCameraSet* GetSpeedCameras() const { return speedCameras; }
  WaypointSet* GetWaypoints() const { return waypoints; }
  PeerMarkerSet* GetPeers() const { return peers; }
  void LendMapSet(MapSet* set) { mapSet = set; }
  void LendWaypoints(WaypointSet* set) { waypoints = set; }
  void LendPeers(PeerMarkerSet* set) { peers = set; }
  void LendSpeedCameras(SpeedCameraSet* set) { speedCameras = set; }
  // The map caches and whether they are only scanned (kCacheScanned) or also drawn
  // (kCacheDrawn, which the program never selects).
  void LendCachedMaps(CachedMapList* list) { cachedMaps = list; }
  void SetCacheMode(int32_t mode) { cacheMode = mode; }
  // Init reads the program folder's "vsa.xml"; this reads another.
  bool LoadSpeedViewTable(std::u16string_view path);
  // The day or night skin's file, and whether the sun chooses between them.
  void SetSkinFile(MapSkin::Which which, const std::u16string& path);
  void SetSkinAutoChange(bool on);
  void SetSkinChangedCallback(std::function<void(int32_t skin)> cb) {
    skinChangedCallback = std::move(cb);
  }
  MapViewHookList* Hooks() { return &hooks; }
  bool IsBlinking() const { return blink.IsActive(); }

  // ==== map_view_geometry.cpp: the painters' projection and the sun's point; the camera's
  // projection, scale, zoom, rotation, tilt, modes and animated view changes: view_camera.h ====

  POINT* ProjectPointsFixed(const MapPoint* points, int count, const ProjectionRecord& r,
                            int32_t height, int* outCount);
  POINT* EnsureScreenPoints(size_t n, bool keep);
  bool GetSunScreenPoint(POINT* out, int32_t* depth);
  // A fresh start of the tracked position at the fix: the filter, the shown position and the
  // animators' accumulated movement.
  void ResetPosition(const GpsFix& fix);

  // ==== map_view_highlight.cpp: the point highlight ====

  bool ShowHighlightAt(float longitude, float latitude);
  bool ShowHighlightAtScreen(const POINT& screen);
  void UpdateHighlight();
  bool IsHighlightShown() const { return highlight.IsShown(); }
  // The highlighted point (map units; x is -1 when it has none).
  const Point3& HighlightPoint() const { return highlight.mapPoint; }
  // Closes a shown highlight; any reason but kQuiet is told to the screen callback.
  void CloseHighlight(PointHighlight::CloseReason reason) { highlight.Close(reason); }
  // True while the highlight is shown or when its lifetime just ran out and it closed (the
  // screen callback is told kTimedOut).
  bool CheckHighlightTimeout() { return highlight.CheckTimeout(); }

  // ==== map_view_pick.cpp: what lies under the stylus (main thread, no route work running) ====

  // Fills the hit list for a tap: every drawn map's objects (searchDistance goes to the maps'
  // search as its kind bits; 31 asks for every kind), then the nearest waypoint, peer and track
  // route inside the visible bounds. Each found slot gets its squared pixel distance from the
  // tap and whether it lies within pickRadius; the nearest becomes `best` (a peer within the
  // radius wins when it is close enough), the order is sorted, and a best track route or
  // waypoint becomes the selected one. False when nothing, or only a track route, was found.
  bool FindObjectsAt(const POINT& screen, int32_t searchDistance, ObjectHitList* hits,
                     int32_t pickRadius);
  // Selects the manual route's geometry point (selectedRoutePoint) or node nearest to the tap
  // when it lies within `radius` pixels; otherwise clears that selection and answers false.
  bool PickRoutePoint(const POINT& screen, int32_t radius);
  bool PickManualRouteNode(const POINT& screen, int32_t radius);

 private:
  // The nearest item inside the bounds (map units) into its slot; false when none.
  bool PickTrackRoute(const MapPoint& p, const RectI& bounds, ObjectHitList* hits);
  bool PickWaypoint(const MapPoint& p, const RectI& bounds, ObjectHitList* hits);
  bool PickPeer(const MapPoint& p, const RectI& bounds, ObjectHitList* hits);
  // The ground point under a screen point; false above the horizon or off the projection.
  bool TapWorldPoint(const POINT& screen, MapPoint* out);
  // Whether a map point shows within `radius` pixels of the screen point.
  bool WithinTapRadius(const POINT& screen, const MapPoint& at, int32_t radius);

 public:

  // ==== map_view_sun.cpp: the sun, day and night ====

  bool OnTimer(uint32_t tick);
  int UpdateDayNightSkin(uint32_t tick);
  void DrawSun(const FixedMatrix3& matrix);

  // ==== map_view_utils.cpp: helpers of the painters ====

  // A polyline given in degrees, projected and drawn with the current pen; the drawn points,
  // or null when nothing was drawn (count in outCount).
  POINT* ProjectDegreePoints(const PointF* degrees, int n, const ProjectionRecord& r,
                             int* outCount);
  bool DrawRoofFace(const POINT* polygon, int n, const FixedMatrix3* matrix,
                    const Point3& height);
  // The peers' on-screen flags, peersVisible and peerIconsChanged; every view update runs it.
  void TrackPeerIcons();
  bool ArePeerIconsChanged() const { return peerIconsChanged != 0; }
  bool ArePeersVisible() const { return peersVisible != 0; }

 private:
  // A raised area of the tilted view: the polygon (screen-scaled offsets) lifted by `height`
  // in camera units. The walls alone, or the roof in the current brush and then the walls,
  // in the two side shades; true when any face was filled.
  bool DrawWallFaces(const POINT* polygon, int n, const FixedMatrix3* matrix,
                     const Point3& height);

 public:

  // ==== map_view_paint.cpp: the frame, the layer choice and the squares in view ====

  void Paint();
  bool UpdateView(int32_t force, const RECT* rect);
  // Null routing parameters or progress: the defaults, and no reports.
  bool OpenMaps(std::u16string_view folder, int32_t squareAge, const RoutingParams* routing,
                const MapLoadProgress* progress);
  void BuildLayerTable();
  // The frame's names, label grids and icons are forgotten (each frame starts so).
  void ClearLabels();
  // Whether any map was opened.
  bool HasMaps() const { return !layerTable.empty(); }
  // The last frame's drawing time, ms.
  uint64_t DrawTime() const { return drawTime; }

  // The copy of the view origin nearer to the square's centre becomes the record's origin x.
  void ChooseSquareOrigin(const Square& square, ProjectionRecord* r) const;

 private:
  void PaintLayers();
  int32_t ChooseLayer(float squareCount, float scale, int32_t zoomDirection);
  void SetGridSize(float idealSize, const PointF* polygon);
  void SelectLayer(uint32_t size);
  ViewGridRecord* PrepareViewGrid(uint32_t size, const PointF* polygon);
  ViewGridRecord* FindViewGrid(uint32_t size);
  void UpdateVisibleSquares(uint32_t size, const PointF* polygon);

 public:

  // ==== map_view_layers.cpp: areas, lines, level runs ====

  // Map points offset, scaled and (2-D) turned and moved to the cursor, or (tilted) projected
  // through the camera as an open line or a closed ring. Null when nothing remains.
  POINT* ProjectMapPoints(const MapPoint* points, int count, const ProjectionRecord& r,
                          bool ring, int* outCount);
  // False only when nothing of an object with these map bounds, drawn up to `margin` pixels
  // beyond its points at ground level, can reach the view; a cheap test before projecting.
  bool BoundsMayShow(const RectI& bounds, const ProjectionRecord& r, int32_t margin) const;
  bool DrawAreas(const PtrArray<MapPolygon>& list, const ProjectionRecord& r, int labelGrid);
  void ClassifyNewPolylines(MapFile* map);
  void DrawPolylines(Square* square, const ProjectionRecord& r, uint32_t mask);
  void DrawRoadInnerPass();

 private:
  // Either raised painter over its point record: `at(i)` gives {x, y, height}.
  template <class PointAt>
  bool DrawRaisedPoints(int count, const ProjectionRecord& r, int32_t extraHeight, PointAt at);

  // The stored bounds of an object as the four projected corners; false when the object lies
  // off the view (2-D) or the camera leaves nothing of it (tilted).
  bool CullByBounds(const RectI& bounds, const ProjectionRecord& r, POINT quad[4]);
  bool DrawBuildings(const PtrArray<MapPolygon>& list, const ProjectionRecord& r);
  // One pass over the level runs of a square's polylines of one sign (pass 1: -1, 2: 0,
  // 3: the shadows of +1, 4: +1).
  void DrawLevelRuns(Square* square, const ProjectionRecord& r, int pass);
  bool DrawGroundRun(const MapPoint* points, int count, const LineStyle& style,
                     const POINT* quad, const ProjectionRecord& r);
  bool DrawRunShadow(const MapPoint* points, int count, const LineStyle& style,
                     const POINT* quad, const ProjectionRecord& r);
  bool DrawLoweredRun(const MapPoint* points, int count, const int32_t* levels,
                      const LineStyle& style, const POINT* quad, const ProjectionRecord& r,
                      int32_t extraHeight);
  bool DrawRaisedRun(const MapPoint* points, int count, const int32_t* levels,
                     const LineStyle& style, const POINT* quad, const ProjectionRecord& r,
                     int32_t extraHeight);
  // Raised line over points of three words {x, y, height in quarter metres} with the current
  // pen: flat in 2-D, lifted by height + extraHeight in the tilted view.
  bool DrawRaisedTriples(const int32_t* triples, int count, const ProjectionRecord& r,
                         int32_t extraHeight);
  // The same over route points, each lifted by its value word (the level of its road).
  bool DrawRaisedRoutePoints(const RoutePoint* points, int count, const ProjectionRecord& r,
                             int32_t extraHeight);

 public:

  // ==== map_view_labels.cpp: POI icons, label grids, names along lines ====

  void PlacePoiIcons(Square* square, const ProjectionRecord& r);
  void DrawIcons();
  void DrawLabelGrid(LabelGrid& grid);
  void DrawLineNames();

 private:
  // A bitmap (or a part of it) at (x, y), keyed, clipped to the canvas's clip rectangle so
  // that what lies partly outside is drawn in part; false when nothing of it is inside.
  bool DrawBitmapClipped(int32_t x, int32_t y, const PixelView& bitmap, const RECT& source);
  bool ReserveLabelBox(const RECT& box);

 public:

  // ==== map_view_markers.cpp: waypoints, speed cameras and peer pointers ====

  void DrawWaypoints();
  // The two layers over any collection of geo points; the collections' own classes hand
  // themselves to these.
  void DrawWaypointItems(const GeoObjectSet& set);
  void DrawSpeedCameraItems(const GeoObjectSet& set);

 private:
  void DrawSpeedCameras();
  // Gives a collection a grid level for every square size of the layer table, listing the items
  // it already holds (the collections are filled before or after the maps are opened).
  void EnsureItemGrid(GeoObjectSet& set);
  // Calls `draw` with every item of the visible squares inside the visible bounds, with its
  // screen point; nothing without a current layer or a grid level of its size.
  void ForEachVisibleItem(const GeoObjectSet& set,
                          const std::function<void(const GeoPoint&, POINT)>& draw);
  // The pointers of the peer markers that are on screen, in list order: the selected marker
  // is the own position (drawn as laid out for the frame, only while the filter holds one),
  // the others at their own positions turned by their headings, faded when stale, with their
  // labels. Without a selected marker the own position is drawn alone.
  void DrawPointers(const ProjectionRecord& r, const Vector3i& position);
  // The label with its top-left corner at p (not for the own-position marker); a changed
  // label's characters join the font first.
  void DrawPeerLabel(PeerMarker& marker, const POINT& p);

 public:

  // ==== map_view_route_paint.cpp: the route layers ====

  // Mode bit 0: the legs and connectors; bit 2: the node flags and texts. Null: the manual
  // route.
  void DrawRouteNodes(const ProjectionRecord& r, const ManualRoute* route, uint32_t mode);
  // The arrow of the next manoeuvre at `at` (height in quarter metres), exit bearing a, turn t.
  int DrawManoeuvreArrow(const Vector3i& at, float a, float t, float width,
                         const ProjectionRecord& r);
  // The route's points first .. first + count - 1 that lie in the visible cells, with the
  // current pen, square by square through the route's cell index.
  void DrawRouteRange(const ProjectionRecord& r, const Route& route, uint32_t first,
                      uint32_t count);
  // A node's text: its index, then for every node but the first ", " and at most 32
  // characters of its name when it has one.
  static std::u16string NodeText(size_t index, std::u16string_view name);

 private:
  void DrawTrackRoutes(const ProjectionRecord& r);
  void DrawFollowedRoute(const ProjectionRecord& r, const Route* route);
  // The planned route, as the painters and the pick read it.
  const ManualRoute* PlannedRoute() const { return planner_.GetManualRoute(); }

 public:

  // ==== map_view_overlays.cpp: pointer, coordinate net, scale bar, battery, compass, traffic ====

  void DrawScaleBar();
  void DrawBatteryBar();
  void SetCompassPlace(POINT p) { compassPos = p; }
  // What a traffic feed hands over: the entries sorted by speed class, and the overlay's
  // flags (kTrafficOff, kTrafficStop).
  void SetTraffic(std::vector<TrafficEntry> entries) { traffic = std::move(entries); }
  void SetTrafficFlags(uint8_t flags) { trafficFlags = flags; }
  int CheckMapFile();

 private:
  // The own position's pointer, as laid out for the frame.
  void DrawOwnPointer(const ProjectionRecord& r);
  // The pointer image turned by `angle` about its centre (faded when not fresh), or a red
  // triangle without one.
  void DrawPointerShape(const ProjectionRecord& r, POINT p, float angle, bool fresh);
  // The box the pointer shape at p covers, turned by any angle.
  RECT PointerShapeBox(const ProjectionRecord& r, POINT p) const;
  void DrawCoordinateLabels(const ProjectionRecord& r, const RectF& bounds);
  void DrawCompass();
  // False when the view has no scale.
  bool LayOutScaleBar(ScaleBarLayout* out) const;
  // False without a position or when it does not project onto the screen.
  bool LayOutOwnPointer(const Vector3i& position, float angle, PointerLayout* out) const;
  bool CompassImage(PixelView* image) const;
  // Lays out the scale bar and the own pointer for the frame (`position` turned by `angle`)
  // and keeps their boxes and the compass's for the labels to keep out of.
  void LayOutOverlays(const ProjectionRecord& r, const Vector3i& position, float angle);
  void DrawOutOfMap();
  // The traffic overlay: each entry's line in the colour of its speed class, beside its road,
  // with the class's label; entries smaller than minSize pixels both ways as a dot.
  void DrawTraffic(const ProjectionRecord& r, int32_t minSize);

 public:

  // ==== map_view_routes.cpp: the followed route and the track routes (the manual route and its
  // files are the route planner's) ====

  Route* SelectFollowedRoute(RouteSource source);
  // What the followed route is chosen from; the route a reversal turns round when none is
  // followed.
  RouteSource FollowedRouteSource() const { return guidance_.FollowedSource(); }
  bool AddTrackRoute(std::u16string_view path);
  void ClearTrackRouteSelection();
  // The planner's next or previous node becomes the selected one, and the view is centred on it.
  void SelectRouteNode(bool forward);
  // The finished route stays drawn but is followed no more (see RouteGuidance::End).
  void DetachRoute() { guidance_.End(); }
  // Track routes a test holds instead of those AddTrackRoute loads; none selected.
  void LendTrackRoutes(std::vector<Route*> routes) {
    trackRoutes = std::move(routes);
    selectedTrackRoute = -1;
  }

 private:
  // The route a source names: the selected track route, the planned route, or none.
  Route* RouteOf(RouteSource source);

 public:

  // ==== map_view_guidance.cpp: guidance along the followed route, by the position tracker's
  // guide on the route the view follows ====

  // Whether the followed route is guided, waits at its chosen start or is only shown: the one
  // object that decides it (route_guidance.h).
  RouteGuidance& Guidance() { return guidance_; }
  const RouteGuidance& Guidance() const { return guidance_; }
  // The route `source` chooses is followed and guided from the known position (see
  // RouteGuidance::Follow). True when guided.
  bool FollowReadyRoute(RouteSource source) {
    return guidance_.Follow(source) == RouteGuidance::Turn::kGuided;
  }
  // The followed route is guided (drawn from the car on): the guidance decides, and a guide is
  // placed on this route object. Reads nothing of the route.
  bool IsRouteReady() const {
    return guidance_.IsGuiding() && tracker_.HasGuideFor(guidance_.Followed());
  }
  // The frame's one step of guidance (see PositionTracker::Guide); `speed` the receiver's, or
  // null for the last fix's.
  GuideStep Guide(const GuideFrame& frame, const float* speed);
  // The followed route's figures as last published; none before guidance placed the car.
  std::optional<GuidanceState> RouteFigures() const;
  // A new route was built for the car off the route: true for the first in its time off it.
  bool AnnounceNewRoute() { return tracker_.AnnounceNewRoute(); }

  // ==== map_view_collections.cpp: waypoints and peers ====

  int LoadWaypoints(std::u16string_view path);
  int SaveWaypoints(std::u16string_view path, const LockWait& wait = LockWait());
  bool DeleteSelectedWaypoint();
  bool RenameSelectedWaypoint(const char16_t* name);
  bool AddWaypoint(PointF degrees, const char16_t* name);
  void SetStartPosition(PointF degrees, uint32_t tick);
  bool ShowAllPeers();

  // ==== map_view_tracking.cpp: the position tracker, and what a fix does to the view (main
  // thread). The filter, the heading, the road and route matching and their state are
  // PositionTracker's (position_tracker.h); the view hands it the camera's scale and the
  // followed route, and turns with the heading it finds. ====

  PositionTracker& Tracker() { return tracker_; }
  const PositionTracker& Tracker() const { return tracker_; }
  // One fix (interval: ms since the last, 0 for a peer's) through the tracker; the view turns
  // with the heading and takes the speed view.
  void OnGpsFix(const GpsFix& fix, uint32_t interval);
  // The street at the position, searched within 50 m when not known yet.
  std::u16string CurrentStreetName();
  // The own position's fix from its source (the receiver, the demo track or the route demo),
  // the one way such fixes enter the view; the ms an exact fix's movement takes at its speed.
  uint32_t TakeFix(const PositionFix& fix);
  // The route demonstration's drive, placed on the followed route (placement 0 its start, 1 the
  // highlighted point or the view centre, 2 the filtered position) with its first fix taken;
  // null when the route or the position gives no place.
  std::unique_ptr<RouteDemo> StartOnRoute(int32_t mode, int32_t placement);
  // A simulated fix at an exact position; the ms its movement takes at the fix's speed.
  uint32_t ApplySimulatedFix(const GpsFix& fix, const Vector3i& exact);
  // Move the peer cursor (to the next or previous marker with wrap-around, or to the prime one)
  // and show that marker's last fix through OnGpsFix; false when the cursor did not move.
  bool SelectAdjacentPeer(bool next);
  bool ShowPrimePeer();

 private:
  // What the tracker reads of the view: the camera's scale, the followed route and the maps.
  TrackingView Tracking();
  // After a fix: the view turns from where it stood to the tracker's heading, its animation
  // starts from the scale and tilt the fix found, and the speed view takes the fix's speed.
  void FollowFix(float speedKmh);
  // The scale and tilt of the speed view while following with the view turned along the way.
  void ApplySpeedRow(float speedKmh);
  // The peer cursor moved: the view shows the current marker's last fix as a fresh start.
  bool FollowCurrentPeer();

 public:

  // ==== map_view_speedcams.cpp: speed camera warnings ====

  // Looks for the camera ahead and warns once when it changes.
  bool CheckSpeedCameras(MapObjectInfo* ahead);
  // The nearest camera ahead of P for direction (cos, sin) of the heading; see the set's kinds.
  bool FindCameraAhead(const Vector3i& p, PointF direction, float speedKmh, float radiusMetres,
                       MapObjectInfo* ahead);
  int LoadSpeedCameras(std::u16string_view path);

 private:
  // The frame has shown the user's last change (zoom, pan, turn, tilt): the next frame is not
  // anchored by it and chooses its layer without the zoom's direction.
  void EndFrameChange();
  // The view, screen, sky and ground rectangles all become `rect` (null: the canvas's view;
  // the default screen without a canvas or for an empty one); no haze bands, no far row.
  void SetViewRects(const RECT* rect);
  // Tilted: scaled points through the camera (a route's open line when r.routeFlag is 1).
  POINT* ProjectPolylineFixed3D(const POINT* scaled, int count, const ProjectionRecord& r,
                                int32_t height, int* outCount);
  // The parts. The camera reads the tracker's position: the tracker comes first.
  PositionTracker tracker_;
  RouteGuidance guidance_{*this};
  RoutePlanner planner_;
  ViewCamera viewCamera_;
  // The camera as the painters read it.
  const CameraState& Cam() const { return viewCamera_.State(); }
};

}  // namespace nivalo
