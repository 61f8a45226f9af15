// The one application object: the framework's start-up, frame and input operations, the map
// view and the objects around it, and the plug-ins' view of the host.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/device_info.h"
#include "app/plugin_manager.h"
#include "app/screen_settings.h"
#include "display/picture.h"
#include "draw/device_font.h"
#include "mapdata/map_file.h"
#include "mapdata/map_types.h"
#include "mapview/map_view.h"
#include "navigator/app_framework.h"
#include "navigator/gps_detection.h"
#include "navigator/last_route_file.h"
#include "navigator/map_controller.h"
#include "navigator/route_worker.h"
#include "navigator/search_screens.h"
#include "platform/clock.h"
#include "routing/date_time.h"
#include "routing/gps_port.h"
#include "routing/gps_signal_state.h"
#include "routing/track.h"
#include "ui/callback_registry.h"
#include "ui/list_screens.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"

namespace nivalo {

// What the entry point has read before the application object exists; it outlives the object.
struct ProgramContext {
  std::u16string programFolder;  // device form, ending in a backslash
  std::string programFolderA;
  ScreenSettings screen;         // the entry chosen for this display
  int32_t screenWidth = 800;
  int32_t screenHeight = 600;
  AppSettings* settings = nullptr;
  PluginManager* plugins = nullptr;
};

// Member groups below are headed by the file that defines them.
class NavigatorApp : public AppFramework, public HostApplication {
 public:
  NavigatorApp(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input,
               const AppStartupParams& params, ProgramContext& context);
  ~NavigatorApp() override;

  // ==== navigator_app.cpp: life, start-up, the map view's set-up ====
  HRESULT Startup(DisplaySurface* display) override;
  HRESULT Restore(DisplaySurface* display) override;

  // HostApplication: what the plug-ins may ask of the program.
  void ShowPosition(float longitude, float latitude) override;
  GpsFix* CurrentFix() override;
  void MapCentre(float* longitude, float* latitude) override;

  // The map commands, and the application's actions they end in.
  MapController& mapController() { return map_; }
  // The map view the application and its map commands work on: CreateMapView's (or a test's).
  void SetMapView(MapView* view) {
    mapView = view;
    map_.SetMapView(view);
  }
  // Browsing the map: the control back to the position is shown, and the view to return to
  // kept once.
  void EnterBrowseMode();
  // Back to the position: the control back to it and the point's tools put away.
  void ReturnToPosition();
  // The point on the navigation form, the map browsed.
  bool ShowPoint(float longitude, float latitude) { return map_.ShowPoint(longitude, latitude); }
  // The point's tools (screen mode pointTools) with the ring.
  void RouteMenu() { map_.RouteMenu(); }

  void SetScreenRect(const RECT& rect) { screenRect_ = rect; }
  // The start-up step that gives the map its area: the screens' map area, else the screen.
  void TakeMapArea();
  void SetSplashTextRect(const RECT& rect) { splashTextRect_ = rect; }

  void ShowSplashStatus(const char16_t* text);
  // The map view's status callback during the map loading.
  void ShowSplashMessage(const char16_t* text);
  // The map view's screen callback, called when the point ring closes. The ring fades after its
  // lifetime, but the panels of its point wait for the driver to close them.
  void RestoreScreenMode(PointHighlight::CloseReason why) {
    if (why != PointHighlight::CloseReason::kTimedOut) ShowNavigationScreen();
  }
  void ShowNavigationScreen();
  // The plain map: the status line, or the guidance panel while a route is followed; the map's
  // menus, the point's panels and the ring put away.
  void ShowPlainMap();
  // The point that the point tools act on: the ring's, also after the ring faded while its
  // tools stayed.
  bool PointOfTools(MapPoint* point) const;
  // Turns the screen images into the map view's pictures and applies the saved view.
  void SetUpMapView();
  void StartRouteDemo(int32_t placement);
  // The settings shown on the settings screens as screen values.
  void ShowSettingsValues();
  // A picture of the image file converted to the display's pixel format.
  std::unique_ptr<ScreenPicture> CopyPicture(const std::u16string& path);
  // Tracks\*.plt as track routes of the map view.
  int LoadTracks(const std::u16string& folder);

  // The plug-in screens' fourteen texts as screen variables, before the skin is built;
  // registers only what the registry does not hold yet.
  static void RegisterPluginScreens();
  // The plug-in screens' three commands, acting on this application.
  void RegisterPluginCommands();
  // callBackPlgInfo after the plug-in manager has filled the information screen.
  void ShowPluginInfoFrame();

  // What moves the position while a route is guided.
  enum class PositionSource : uint32_t { kGps = 0, kDemoTrack = 1, kRouteDemo = 2, kNone = 4 };
  // The program's top-level state as the frame runs on it, read off the map view's guidance
  // (RouteGuidance), which alone decides it; the navigation mode and the position source
  // follow from it.
  enum class Guidance : uint8_t {
    kOff,        // no route guided; the followed route stays chosen
    kWaiting,    // a route is there but the position is not: guided from the first position
    kToStart,    // the route starts at a point the driver chose: shown whole, guided once the
                 // position reaches that start
    kEnded,      // the route was finished or deleted: no route followed
    kGps,        // guided, positions from the receiver
    kDemoTrack,  // guided, positions from the demo track
    kRouteDemo,  // the route demonstration drives the route
  };
  Guidance guidance() const;

  bool started() const { return started_; }
  bool demoMode() const { return demoMode_ != 0; }
  // A route is guided: the position moves along it and the frame checks it.
  bool IsGuiding() const { return mapView && mapView->Guidance().IsGuiding(); }
  // 1 while a route is guided.
  uint32_t navigationMode() const { return IsGuiding() ? 1 : 0; }
  PositionSource positionSource() const;
  InfoTextPanel* messageTicker() const { return messageTicker_.get(); }
  // The ticker's tap handler: a tap on it hides it.
  static int32_t OnTickerDone(UiElement* ticker, int32_t a, int32_t handled, int32_t x,
                              int32_t y, uint32_t user);

 private:
  void CreateMapView();
  void CreateMessageTicker();
  void ApplySettings();
  void LogStep(const char* text, bool memoryLine = true);
  std::u16string InFolder(std::u16string_view name) const { return context_.programFolder + std::u16string(name); }
  // The waypoint file the setting wptfile names in the program folder; empty when the setting
  // would lead out of the folder, so that no file elsewhere is read or written over.
  std::u16string WaypointFile() const;
  // The user's files, each with what its read found.
  std::vector<std::pair<std::u16string, const FileRead*>> UserFiles() const;
  void TidyUserFiles() const;

  ProgramContext& context_;
  MapController map_;
  std::unique_ptr<DeviceFont> textFont_;
  std::unique_ptr<ScreenPicture> splash_;
  std::unique_ptr<MapView> mapViewOwner_;  // mapView points at it
  std::unique_ptr<InfoTextPanel> messageTicker_;
  Track demoTrack_;
  GpsFix lastFix_{};
  RECT screenRect_{};
  RECT splashTextRect_{};
  uint32_t demoMode_ = 0;
  bool started_ = false;  // the start-up sequence ran to its end: exit saves the settings
  int32_t dpi_ = 96;

  // ==== navigator_frame.cpp: frame tick and position processing ====
 public:
  HRESULT ProcessFrame(Surface* backBuffer, uint32_t frameFlags) override;

  MapView* mapView = nullptr;  // owned by the application (mapViewOwner_)
  // Frame flags: commands, input and the route worker's posted tasks set them; the frame tick
  // reads and clears them.
  uint8_t forceRedraw = 0, redrawMap = 1, redrawUi = 0, drawing = 0, positionChanged = 0,
          presentNeeded = 1;

 private:
  friend struct NavigatorFrameAccess;  // the frame tick's tests

  // Each position step returns 1 when it moved the position on, 0 when nothing new came.
  // A tick of 0 reads the clock.
  int ProcessGpsFix(uint32_t now, DateTime& clock);
  int StepEmulation(uint32_t now, DateTime& clock);
  void NotifyPositionHook(uint32_t now);
  bool IsRerouteDue(uint32_t now);
  void CheckRouteFinished();
  void DrawFrame();
  // The map's pixels as painted, before anything is drawn over them: a frame that presents
  // without painting the map starts from them, so the form's texts and the ticker do not pile
  // up over their last values.
  void KeepMapPixels(const PixelView& back);
  bool RestoreMapPixels(const PixelView& back);
  void KeepAwake();
  // A guided frame's route step: the position taken on along the route, whichever source gave
  // it (the receiver, the demo track or the route demo), arrival, and in a frame that made no
  // position step the route check, its prompts, figures and reroute.
  void FollowRoute(uint32_t now, int stepResult, const float* speed);
  // The point tools show the followed route's distance to the finish.
  void ShowFinishDistance();
  // The one writer of the route's figures on the screen: the distance to the next manoeuvre,
  // its street, picture and the route's speed, and the distance, time and arrival time to the
  // finish (`shown`: all of them, the totals with no manoeuvre's distance, or the distance to
  // the finish). Without figures the distances and times are cleared.
  enum class RouteFigures { kAll, kTotals, kFinishDistance };
  void ShowRouteFigures(const std::optional<GuidanceState>& g,
                        RouteFigures shown = RouteFigures::kAll);
  // No route guided any more: the distances and times of the one that was go from the screen.
  void ClearRouteFigures() { ShowRouteFigures(std::nullopt); }
  // The current street and the speed cameras, looked up every `streetUpdateInterval_`, or at
  // once (`atOnce`: the car is back on the route).
  void UpdateStreetAndCameras(uint32_t now, bool atOnce = false);
  // The route's prompts (file names under "sound\route\"), played in turn.
  void QueuePrompts(const std::vector<std::u16string>& names);
  // The route worker built a new route for the car off the route: its prompt, once in the time
  // off the route.
  void AnnounceNewRoute();
  uint16_t CurrentFormId() const;

  Surface* frameSurface_ = nullptr;
  PixelView keptMap_;
  POINT keptAt_{0, 0};
  DateTime clock_;
  GpsSignalState signalState_;
  uint32_t fixInterval_ = 0;
  uint32_t lastStreetUpdateTick_ = 0;
  uint32_t streetUpdateInterval_ = 3000;
  uint32_t stepTick_ = 0;
  uint32_t lastDemoStepTick_ = 0;
  uint32_t lastKeepAwakeTick_ = 0;
  uint32_t lastClockTick_ = 0;
  platform::SystemTime localTimeNow_{};
  uint32_t lastHookTick_ = 0;
  uint32_t rerouteInterval_ = 5000;
  int32_t rerouteDistance_ = 100;  // m
  MapPoint lastReroutePosition_{0, 0};
  // The last reroute found the car where the route already begins: planning again from the
  // same spot would give the same route, so only moving the reroute distance makes one due.
  bool rerouteFoundNothing_ = false;
  uint8_t demoPaused_ = 0;  // toggled by input

  // ==== navigator_input.cpp: keys and stylus ====
 public:
  // Bits of the key flags.
  static constexpr uint32_t kKeyFlagUp = 1u << 0, kKeyFlagDown = 1u << 1, kKeyFlagLeft = 1u << 2,
                            kKeyFlagRight = 1u << 3, kKeyFlagStart = 1u << 4, kKeyFlagA = 1u << 5,
                            kKeyFlagB = 1u << 6, kKeyFlagC = 1u << 7, kKeyFlag120 = 1u << 18;
  // The key flags that run the map actions and the pans.
  struct KeyLayout {
    uint32_t tiltUp, tiltDown, zoomIn, zoomOut, rotateLeft, rotateRight;
    uint32_t panUp, panDown, panLeft, panRight;
  };
  static const KeyLayout kDefaultKeyLayout, kAlternateKeyLayout, kSmartphoneKeyLayout;
  // The key flag of a virtual key (0 for keys without one).
  static uint32_t KeyFlagOf(uint32_t key, const KeyMap* keys);

  HRESULT KeyDown(uint32_t key, const KeyMap* keys) override;
  HRESULT KeyUp(uint32_t key, const KeyMap* keys) override;
  HRESULT StylusDown(int32_t x, int32_t y) override;
  HRESULT StylusUp(int32_t x, int32_t y) override;
  HRESULT StylusDblClick(int32_t x, int32_t y) override;
  HRESULT StylusMove(int32_t x, int32_t y) override;
  // The framework's wheel handler.
  static void OnWheel(AppFramework* framework, const WheelModifiers* modifiers, int32_t delta,
                      int32_t x, int32_t y);
  void HandleWheel(uint32_t modifiers, int32_t delta, int32_t x, int32_t y);
  // The held keys' map actions, once a frame; 1 when something may have changed.
  int UpdateKeyActions();
  // Tap and hold: the objects under a press held still.
  void ShowHeldObjectInfo();
  // The showing ticker next to the held object, inside the map rectangle.
  void DrawTicker();
  // The map area less the shown panels of the navigation screen.
  RECT UncoveredMapRect() const;
  // Once a frame: held keys to the skin or the key actions, the held stylus to the skin, the
  // right-button drag to rotation and tilt.
  void ForwardHeldInput();
  void PanUp();
  void PanDown();
  void PanLeft();
  void PanRight();
  void JoystickPan(int32_t dx, int32_t dy, int32_t strength);
  void HideRouteMenu();
  void OnSkinChanged(int32_t kind);
  // Smartphone keys: the Smartphone layout becomes the default one (the platform type decides).
  void SetSmartphoneKeys(bool smartphone) { smartphoneKeys_ = smartphone; }

  uint32_t keyFlags() const { return keyFlags_; }
  bool alternateKeyLayout() const { return alternateKeyLayout_ != 0; }
  bool demoPaused() const { return demoPaused_ != 0; }
  const KeyLayout& CurrentKeyLayout() const;
  // What the info ticker shows about the last held point.
  const std::u16string& heldInfoText() const { return heldInfoText_; }

 private:
  void PanScreenOffset(int32_t dx, int32_t dy);
  bool TickerShowing() const;
  // The callout of an object that was changed or removed goes with it.
  void HideTicker();
  uint32_t keyFlags_ = 0;
  int keyLayoutToggleRequested_ = 0;
  int alternateKeyLayout_ = 0;
  bool smartphoneKeys_ = IsSmartphone();  // the platform type "SmartPhone"
  uint8_t stylusState_ = 0;  // the current press was taken by the skin or the ticker
  uint8_t pressed_ = 0;
  uint8_t tickerWasShowing_ = 0;
  uint8_t pressAboveHorizon_ = 0;
  uint8_t pressDragged_ = 0;  // the current press left the hold radius: it pans, it picks nothing
  uint16_t drawnForm_ = formNavigation;  // the form the last drawn frame showed
  POINT pressPoint_{}, stylusPoint_{}, releasePoint_{};
  uint32_t pressTick_ = 0, lastMoveTick_ = 0;
  uint32_t holdTimeMs_ = 600;
  POINT rightDrag_{0, 0};
  POINT lastDragPoint_{-1, -1};
  Vector3i heldPoint_{};
  PointF heldDegrees_{};
  std::u16string heldInfoText_;

  // ==== navigator_commands.cpp: the command table and its handlers ====
 public:
  // The start-up's menu step: creates the screen manager, registers the commands, builds the
  // screens of the menu file.
  void RegisterCallbacks();
  ScreenManager* screenManager() const { return screenManager_.get(); }
  // The commands the skin's controls call: the program's, the list screens', the plug-in
  // screens'; each acts on this application.
  CallbackRegistry& callbacks() { return callbacks_; }
  // A row of the command table: the handler acts on the application it is registered with.
  struct CommandEntry {
    const char16_t* name;
    UiHandler::Method handler;
  };
  // The program's commands in registration order.
  static std::span<const CommandEntry> CommandTable();
  // Form names that program code may show through "callBackShowUserFrameName": its user value
  // is an index into this list, never an address.
  enum ProgramFrameName : uint32_t { kFrameWaypointInfo = kWaypointInfoFrame, kFramePeerInfo = kPeerInfoFrame };
  static std::span<const char16_t* const> ProgramFrameNames();
  // Value 7 from the receiver state.
  void ShowReceiverState();
  AppSettings& settings() const { return *context_.settings; }

 private:
  struct Commands;
  // Before the screen manager, whose controls call its handlers.
  CallbackRegistry callbacks_;
  std::unique_ptr<ScreenManager> screenManager_;
  // The list screens and the rename keypad, with the map actions they ask of this application.
  ListScreens MakeListScreens();
  ListScreens listScreens_ = MakeListScreens();

  // ==== navigator_route_work.cpp: the route worker ====
  // Route computations run on the one route worker thread, one request at a time. The worker
  // changes the route only between the map view's BeginRouteWork and EndRouteWork; what it has
  // to show (progress, the followed route, the redraw flags) it posts to the main thread, which
  // takes it over in CollectRouteWork.
 public:
  // What a route request asks for.
  enum class RouteJob : uint8_t {
    kStart,        // a route from the point, or the point put before the planned route
    kAddPoint,     // the point appended to the planned route
    kDeletePoint,  // the picked node taken out of the planned route
    kReverse,      // the planned route turned round
    kReroute,      // the planned route again from the position
    kRestore,      // the last run's route from lastroute.idx
  };
  // A request as the main thread launches it: the worker never reads a point the user may be
  // changing.
  struct RouteRequest {
    RouteJob kind;
    MapPoint point{0, 0};  // kStart and kAddPoint
  };
  // Main thread: waits for the previous worker, shows the progress bar, starts the request.
  void LaunchRouteWorker(RouteRequest request);
  void StartReroute() { LaunchRouteWorker({RouteJob::kReroute}); }
  // The delete-current-route command: stops a running worker (its result is discarded),
  // clears every route and deletes lastroute.idx.
  void CancelRouteWorker();
  // lastroute.idx goes, also when a write of it is on its way.
  void DeleteLastRoute();
  // Main thread, once a frame: the worker's progress to the bar, then what it handed over.
  void CollectRouteWork();
  // A route job has not returned yet, whether or not it holds the route
  // (RoutePlanner::IsRouteHeldByWorker).
  bool IsRouteJobRunning() const { return routeWorker_.IsRunning(); }
  // Main thread: what the guidance decided, on the screen (the panel or the status line, the
  // figures) and in the redraw flags.
  void ApplyGuidance(RouteGuidance::Turn turn);
  // Main thread: follows the route the map view chooses (kManual the manual route, kTrack the
  // selected track), guided from the car when the position is known.
  void OnRouteReady(RouteSource how);
  void ShowRouteProgress();
  // Main thread, for computations that run on it: the progress bar with the value, and the
  // frame drawn at once.
  void ShowProgressNow(int32_t value);
  uint32_t lastRerouteTick() const { return lastRerouteTick_; }
  LastRouteFile& lastRouteFile() { return lastRouteFile_; }

  // What a job launched now builds on (main thread): the view's maps and peers, this worker's
  // progress report and cancel flag.
  RoutePlanner::Inputs RouteJobInputs();
  // Worker thread (or a test's): one request, in the steps every job shares: the route work
  // begins, the job's own step computes, the result is judged (a failed or cancelled
  // computation is not kept), the bytes of a kept route's file are taken, the route is handed
  // over, the main thread is posted what it shows of it, and the bytes go to lastroute.idx's
  // writer. True when the route was kept.
  bool RunRouteJob(const RouteRequest& request, const RoutePlanner::Inputs& in,
                   uint64_t fileTicket);

 private:
  // What a job's own step gives the shared ones: whether it computed a route worth keeping,
  // and what the main thread does with the result (told whether it was kept).
  struct RouteJobStep {
    bool good = false;
    std::function<void(bool kept)> post;
  };
  // One for each kind of request, between BeginRouteWork and EndRouteWork.
  RouteJobStep RouteJobStepFor(const RouteRequest& request, const RoutePlanner::Inputs& in);
  RouteJobStep StartRoute(const RoutePlanner::Inputs& in, MapPoint point);
  RouteJobStep AddRoutePoint(const RoutePlanner::Inputs& in, MapPoint point);
  RouteJobStep DeleteRoutePoint(const RoutePlanner::Inputs& in);
  RouteJobStep ReverseRoute(const RoutePlanner::Inputs& in);
  RouteJobStep Reroute(const RoutePlanner::Inputs& in);
  RouteJobStep RestoreLastRoute(const RoutePlanner::Inputs& in);
  void PlaceRouteProgress(int32_t value);
  void HideRouteProgress();
  uint32_t lastRerouteTick_ = 0;
  // Outlives the worker, whose last job may still hand it a route.
  LastRouteFile lastRouteFile_{InFolder(u"lastroute.idx")};
  RouteWorker routeWorker_;
 private:

  // ==== navigator_gps.cpp: the position sources, and GPS source detection ====
 public:
  // What moves the own position: the receiver, the demo track or the route demo. Each is made
  // by name from one {name, create} table, as the display back ends are; each hands its fixes
  // to the map view through MapView::TakeFix.
  class FixSource {
   public:
    virtual ~FixSource() = default;
    // Whose fixes guidance takes while this source moves the position.
    virtual RouteGuidance::Source Kind() const = 0;
    // The frame's step: 1 when a fix moved the position on, 0 when nothing new came. A tick of
    // 0 reads the clock.
    virtual int Step(uint32_t now, DateTime& clock) = 0;
    // The speed guidance takes with these fixes; null: the route's own, which the route demo
    // drives at.
    virtual const float* GuideSpeed() const = 0;
  };
  struct FixSourceEntry {
    const char* name;
    // Null when the source gives no fixes here (no demo track in the program folder).
    std::unique_ptr<FixSource> (*create)(NavigatorApp& app);
  };
  static std::span<const FixSourceEntry> FixSources();
  // The source the table names `name`; null for a name it does not hold, or one that gives no
  // fixes here.
  std::unique_ptr<FixSource> CreateFixSource(std::string_view name);
  // The source that moves the position now: the route demo while it drives, else the one
  // chosen at start-up (null before it).
  FixSource* ActiveFixSource() const;

  // Start-up: finds the receiver (provider plug-in, configured port or a scan) and sets the
  // receiver state from what it found.
  void DetectCoordsSource();
  // The receiver commands: probes the port at the rate with the read mode; the result
  // becomes the receiver state.
  bool ReopenReceiver(uint32_t port, uint32_t baud, uint32_t readMode);
  GpsPort* gpsPort() const { return gpsPort_.get(); }
  // What the receiver status screen shows (ReceiverState).
  int32_t receiverState() const { return receiverState_; }
  void SetReceiverState(int32_t state) { receiverState_ = state; }

 private:
  class ReceiverSource;
  class DemoTrackSource;
  class RouteDemoSource;
  static std::unique_ptr<FixSource> CreateReceiver(NavigatorApp& app);
  static std::unique_ptr<FixSource> CreateDemoTrack(NavigatorApp& app);
  static std::unique_ptr<FixSource> CreateRouteDemo(NavigatorApp& app);
  std::unique_ptr<GpsPort> gpsPort_;
  int32_t receiverState_ = kReceiverNotFound;
  // The receiver or the demo track, chosen at start-up; the route demo while it drives.
  std::unique_ptr<FixSource> fixSource_;
  std::unique_ptr<FixSource> routeDemo_;

  // ==== navigator_peers.cpp: peer position and heading ====
  // The own position as the prime peer: created on the first valid fix (or demo point) and
  // given it. When another peer is followed, its fix replaces *fix: a demo point always, a GPS
  // fix when the peer has a new one. True when there is a fix to use (`fresh` as the source
  // reported it, or the followed peer's news).
  bool ApplyOwnFix(GpsFix* fix, bool fresh, bool create, bool demo, uint32_t now);
  // The peers changed (another one followed, one added or removed) since the last call.
  bool TakePeersChanged();
  bool IsOwnPeerCurrent() const;
  // The own peer's fix for the position hook, when it came after `since`.
  bool OwnPeerFixAfter(uint32_t since, GpsFix* fix) const;

  // ==== navigator_search.cpp: address search screens and the phone keypad ====
 public:
  // The start-up's keypad step: key letters and captions from the language file.
  void InitSearchKeyboard();
  // The menu step hands the item providers to the lists of the four search forms.
  void SetUpSearchLists();
  // formSearchCountry to formSearchHouse, or AddressSearchScreens::kKeepScreen to re-enter the
  // current one.
  void ShowSearchScreen(FormId screen);
  // Digit keys 0 to 9; '*' and '#' are the search's StepBack and NextWord followed by
  // UpdateSearchScreen (0 and 1).
  void PressSearchKey(uint32_t key);
  void UpdateSearchScreen(int32_t mode);

  // Two lists of the nine map-object records, filled by the frame: the speed camera ahead goes
  // into the first one's POI record, what lies under a held press into the second.
  ObjectHitList objectRecords[2];

 private:
  // What lies under the held press; its best is the current record.
  ObjectHitList& heldObjects() { return objectRecords[1]; }
  void ShowSearchProgress(uint32_t percent);
  AddressSearchScreens searchScreens_{map_};
};

}  // namespace nivalo
