#include "navigator/navigator_app.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/format.h"
#include "app/geo_format.h"
#include "app/paths.h"
#include "app/plugin_manager.h"
#include "app/text_util.h"
#include "app/tracer.h"
#include "app/user_file.h"
#include "app/translator.h"
#include "display/pixel_view.h"
#include "draw/surface_canvas.h"
#include "mapdata/favorite_list.h"
#include "mapdata/guide.h"
#include "mapdata/peer_directory.h"
#include "mapdata/waypoint_set.h"
#include "mapset/map_set.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/files.h"
#include "routing/route.h"
#include "routing/sound_player.h"
#include "ui/callback_registry.h"
#include "ui/screen_variable.h"
#include "ui/text_control.h"

namespace nivalo {

namespace {

// A folder setting is taken as it stands when absolute ("\..." or "X:..."), else it hangs off
// the program folder.
std::u16string FolderSetting(const std::u16string& programFolder, const std::u16string& value) {
  if (!value.empty() && (value[0] == u'\\' || value[0] == u'/')) return value;
  if (value.size() > 2 && value[1] == u':') return value;
  return programFolder + value;
}

// The plug-in screens' texts, kept for the life of the process as the registry points at them.
ScreenVariable pluginVariables[PluginManager::kScreenTextCount];

int32_t PluginNextPage(void* app, UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  if (PluginManagerInstance().NextPage()) static_cast<NavigatorApp*>(app)->redrawUi = 1;
  return 0;
}

int32_t PluginPrevPage(void* app, UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  if (PluginManagerInstance().PrevPage()) static_cast<NavigatorApp*>(app)->redrawUi = 1;
  return 0;
}

// callBackPlgInfo: the pressed row's plug-in on the information screen.
int32_t PluginInfo(void* app, UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  if (!PluginManagerInstance().ShowInfo(user)) return 0;
  static_cast<NavigatorApp*>(app)->ShowPluginInfoFrame();
  return 0;
}

// The skin's pictures: one that does not load stays empty and the program goes on, but the
// log names the file, in the image cache's words.
void LogImageNotLoaded(const std::u16string& path) {
  TracerPrintf(1, "Can't load: %s\n", WideToNarrow(path).c_str());
}

void LoadPictureFile(ScreenPicture& picture, const std::u16string& path) {
  picture.LoadFile(path.c_str());
  PixelView view;
  picture.GetPixelView(&view);
  if (!view.owner) LogImageNotLoaded(path);
}

}  // namespace

NavigatorApp::NavigatorApp(platform::DisplayBackend* window,
                           std::unique_ptr<platform::InputSource> input,
                           const AppStartupParams& params, ProgramContext& context)
    : AppFramework(window, std::move(input), params),
      context_(context),
      map_(context.programFolder) {
  MapController::Host host;
  host.enterBrowseMode = [this] { EnterBrowseMode(); };
  host.pointShown = [this] {
    EnterBrowseMode();
    if (screenManager_) screenManager_->ShowForm(formNavigation);
  };
  host.routeMenuShown = [this] {
    redrawUi = 1;
    if (screenManager_) screenManager_->SetMode(ScreenMode::pointTools);
  };
  host.redrawMap = [this] { redrawMap = 1; };
  map_.SetHost(std::move(host));
  map_.SetSearchScreens(&searchScreens_);
  searchScreens_.redraw = [this] { redrawUi = 1; };
}

NavigatorApp::~NavigatorApp() {
  // A route still being computed is abandoned before anything it uses goes.
  routeWorker_.Cancel();
  // Prompts still queued are not spoken after the program has gone.
  if (started_) SoundPlayer::Instance().StopQueue();
  // A run that never started (a second instance, a failed start-up) writes nothing back.
  if (started_ && context_.settings) {
    // What was kept as it is at start-up is said again at exit, where a user looks for what
    // was saved.
    std::vector<std::pair<std::u16string, FileRead>> kept;
    for (const auto& [path, read] : UserFiles())
      if (read->Refused()) kept.emplace_back(path, *read);
    // Each file by the rule of the user's files: only what changed, never over a refused file,
    // into what another program wrote meanwhile. Locks held elsewhere are waited for once,
    // for all the files together.
    const LockWait wait;
    map_.SaveSettings(*context_.settings, wait);
    FavoriteList::Instance().Save(InFolder(FavoriteList::kFileName), wait);
    if (mapView && !WaypointFile().empty()) mapView->SaveWaypoints(WaypointFile(), wait);
    PeerDirectory::Instance().Save(InFolder(PeerDirectory::kFileName), wait);
    for (const auto& [path, read] : kept) LogNotWrittenAtExit(path, read);
  }
  PixelView::Free(&keptMap_);
  textFont_.reset();
  splash_.reset();
  screenManager_.reset();
  SetMapView(nullptr);
  mapViewOwner_.reset();
  messageTicker_.reset();
  FreeGuide();
}

std::vector<std::pair<std::u16string, const FileRead*>> NavigatorApp::UserFiles() const {
  std::vector<std::pair<std::u16string, const FileRead*>> files;
  if (context_.settings) files.push_back({InFolder(u"config.xml"), &context_.settings->LastRead()});
  files.push_back({InFolder(FavoriteList::kFileName), &FavoriteList::Instance().LastRead()});
  files.push_back({InFolder(PeerDirectory::kFileName), &PeerDirectory::Instance().LastRead()});
  const WaypointSet* waypoints = mapView ? mapView->GetWaypoints() : nullptr;
  if (waypoints && !WaypointFile().empty())
    files.push_back({WaypointFile(), &waypoints->LastRead()});
  return files;
}

// The user's files at start-up: what a writer killed mid-save left of them goes (the instance
// lock keeps any other run of this folder away, and a live writer's temporaries stay anyway),
// and those that were refused (not read whole, of another kind, in another datum) are said:
// each is kept as it is (and said again at exit).
void NavigatorApp::TidyUserFiles() const {
  for (const auto& [path, read] : UserFiles()) {
    platform::RemoveStaleTemporaries(path);
    LogNotWrittenAtExit(path, *read);
  }
}

std::u16string NavigatorApp::WaypointFile() const {
  const std::u16string& name = context_.settings->wptfile;
  return IsNameInsideFolder(name) ? InFolder(name) : std::u16string();
}

void NavigatorApp::LogStep(const char* text, bool memoryLine) {
  if (memoryLine) TracerMemoryLine();
  TracerWrite(1, text);
}

void NavigatorApp::ShowSplashStatus(const char16_t* text) {
  Surface* back = display()->GetBackBuffer();
  if (!back) return;
  int32_t width = context_.screen.width ? context_.screen.width : context_.screenWidth;
  PixelView image;
  if (splash_) splash_->GetPixelView(&image);
  if (image.width > 0) {
    splash_->Draw();
    width = image.width;
  } else {
    // Without a splash picture to paint over it, the previous status line is cleared.
    PixelView view;
    if (back->Lock(&view) == GFX_OK) {
      GlyphCacheFont::FillView(view, RECT{0, 0, view.width, view.height}, 0);
      back->Unlock();
    }
  }
  if (textFont_) {
    // The device font locks the surface itself.
    PixelView view = DescribeBackBuffer(display());
    int32_t line = textFont_->LineHeight();
    textFont_->DrawTextAligned(view, width / 2, splashTextRect_.top, text, 4, -1);
    textFont_->DrawTextAligned(view, width / 2, 10, u"Не для продажи / Not for sale", 4, -1);
    textFont_->DrawTextAligned(view, width / 2, line + 14, u"nivalo: free navigation software", 4,
                               -1);
    textFont_->DrawTextAligned(view, width / 2, 2 * line + 18, u"made for the road, not for sale",
                               4, -1);
  }
  display()->Present();
}

void NavigatorApp::ShowSplashMessage(const char16_t* text) {
  if (!text) return;
  ShowSplashStatus(text);
  platform::SleepMs(1);
  KeepAwake();
}

void NavigatorApp::CreateMapView() {
  if (mapView) return;
  auto canvas = std::make_unique<SurfaceCanvas>(graphicsDevice(), display());
  auto font = std::make_unique<DeviceFont>(graphicsDevice(), 0);
  mapViewOwner_ = std::make_unique<MapView>(font.release(), canvas.release(), context_.programFolderA,
                                       context_.programFolder);
  SetMapView(mapViewOwner_.get());
  const AppSettings& s = *context_.settings;
  mapView->SetScreenDpi(dpi_);
  mapView->SetTextHeightMm(3.7f);
  mapView->SetSkinFile(MapSkin::kDay, InFolder(s.dayskin));
  mapView->SetSkinFile(MapSkin::kNight, InFolder(s.nightskin));
  const std::u16string& skinFile = s.currentskin != kCurrentSkinNight ? s.dayskin : s.nightskin;
  if (!platform::FileExists(InFolder(skinFile)))
    TracerPrintfW(1, u"Skin %s cannot be read: the built-in colours are used\n",
                  InFolder(skinFile).c_str());
  mapView->SelectSkin(s.currentskin != kCurrentSkinNight ? MapSkin::kDay : MapSkin::kNight);
  mapView->SetSkinAutoChange(s.autochangeskin != 0);
  std::u16string mapFolder = FolderSetting(context_.programFolder, s.mapdirectory);
  TracerPrintfW(1, u"Map folder: %s\n", mapFolder.c_str());
  // The routing preferences travel with the maps into the road graphs.
  RoutingParams routing;
  routing.costMode = static_cast<uint32_t>(s.autoroute);
  routing.gradeWeightBase = s.optimalmaxvalue;
  routing.speedWeightBase = s.optimalmaxvaluespeed;
  routing.shortFastPercent = s.shortfast;
  routing.vehicle = s.vehicle;
  routing.unpavedAllowed = s.unpaved ? 1 : 0;
  // The map set's texts go to the splash; its percentages are not printed.
  MapLoadProgress progress;
  progress.percent = [](uint32_t) {};
  progress.text = [this](const char16_t* text) { ShowSplashMessage(text); };
  // An empty or missing map folder leaves a map view without maps; start-up goes on.
  mapView->OpenMaps(mapFolder, context_.screen.squareage, &routing, &progress);
  // The map set skips a file it cannot read; a folder with no readable map is said once.
  if (!mapView->HasMaps()) TracerWrite(1, "No maps loaded\n");
  mapView->SetSquareCount(context_.screen.squarecount);
  // The automatic day and night change: the setting follows the skin shown.
  mapView->SetSkinChangedCallback([this](int32_t skin) {
    OnSkinChanged(skin);
    redrawMap = 1;
    redrawUi = 1;
  });
  mapView->SetScreenCallback([this](PointHighlight::CloseReason why) { RestoreScreenMode(why); });
}

int NavigatorApp::LoadTracks(const std::u16string& folder) {
  std::u16string base = folder;
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  int added = 0;
  for (const platform::DirEntry& e : platform::FindFiles(base + u"*.plt")) {
    if (e.isDirectory || e.name.empty() || e.name[0] == u'.') continue;
    if (mapView->AddTrackRoute(base + e.name))
      ++added;
    else
      TracerPrintfW(1, u"Track %s cannot be read\n", (base + e.name).c_str());
  }
  TracerPrintf(1, "Track files: %d\n", added);
  return 1;
}

void NavigatorApp::CreateMessageTicker() {
  RECT none{0, 0, 0, 0};
  messageTicker_ = std::make_unique<InfoTextPanel>(graphicsDevice(), none, display());
  InfoTextPanel& t = *messageTicker_;
  t.CreateFont((context_.programFolderA + "DejaVuSans.ttf").c_str(), 42, 0x9B0000);
  t.SetUseSurface(true);
  t.hAlign = alignStart;
  t.vAlign = alignStart;
  DeviceFont* font = t.GetFont();
  if (font) font->SetDrawFlags(0);
  t.SetForegroundColor(0x9B0000);
  t.SetBackgroundColor(0xFFFFFF);
  t.SetAlpha(200);
  if (font) font->SetStyle(1);
  t.tapHandler = &NavigatorApp::OnTickerDone;
  t.SetShowTime(5000);
  t.SetAutoFit(true);
  const RECT& area = map_.mapRect;
  t.SetSize((area.right - area.left) * 9 / 10, (area.bottom - area.top) / 4);
  t.SetDensity(dpi_);
  t.SetOutlineColor(255);
  t.visible = 0;
}

int32_t NavigatorApp::OnTickerDone(UiElement* ticker, int32_t, int32_t, int32_t, int32_t,
                                   uint32_t) {
  if (ticker) ticker->visible = 0;
  return 0;
}

HRESULT NavigatorApp::Startup(DisplaySurface*) {
  const AppSettings& s = *context_.settings;
  started_ = false;

  splash_ = std::make_unique<ScreenPicture>(graphicsDevice(), display());
  if (!context_.screen.splashscreen.empty())
    LoadPictureFile(*splash_, InFolder(context_.screen.splashscreen));
  splash_->x = context_.screen.coord.left;
  splash_->y = context_.screen.coord.top;
  splash_->Draw();
  display()->Present();

  LogStep("Loading fonts\n");
  if (!textFont_) {
    textFont_ = std::make_unique<DeviceFont>(graphicsDevice(), 0);
    int32_t size = static_cast<int32_t>((dpi_ + 96) * 0.05905512 + 0.5);
    std::string fontPath = context_.programFolderA + "DejaVuSans.ttf";
    // The render style chooses what the glyph cache keeps, so it is set before the load.
    textFont_->SetStyle(1);
    if (!platform::FileExists(context_.programFolder + u"DejaVuSans.ttf") ||
        !textFont_->LoadFontFile(fontPath.c_str(), size))
      TracerPrintf(1, "Font %s cannot be loaded: texts are not drawn\n", fontPath.c_str());
    textFont_->SetTextColor(0xC8C8C8, 0);
  }

  LogStep("Loading maps\n");
  redrawMap = 0;
  ShowSplashStatus(u"Loading maps...");
  CreateMapView();
  if (!mapView) {
    // Everything after this point draws into or asks the map view.
    TracerWrite(1, "Start-up stopped: the map view could not be created\n");
    FormatError(u"Could not create the map view.", 0);
    return E_FAIL_STATUS;
  }

  LogStep("Loading tracks\n");
  ShowSplashStatus(u"Loading Tracks...");
  LoadTracks(InFolder(u"Tracks\\"));

  LogStep("Loading waypoints\n");
  ShowSplashStatus(u"Loading Way Points...");
  // A missing or empty file is an empty collection; one that cannot be read or is no waypoint
  // file is kept as it is.
  if (WaypointFile().empty()) {
    TracerPrintfW(1, u"Setting wptfile %s is not a file in the program folder: no waypoints are "
                     u"read or written\n",
                  s.wptfile.c_str());
  } else {
    mapView->LoadWaypoints(WaypointFile());
  }

  LogStep("Loading speedcam\n");
  ShowSplashStatus(u"Loading SpeedCam...");
  if (!mapView->LoadSpeedCameras(InFolder(u"speedcam.txt")) && mapView->GetSpeedCameras() &&
      platform::FileExists(InFolder(u"speedcam.txt")))
    TracerWrite(1, "speedcam.txt cannot be read: no speed camera warnings\n");

  LogStep("Try to load demo track...\n");
  fixSource_ = CreateFixSource("demo track");
  demoMode_ = fixSource_ ? 1 : 0;
  if (!demoMode_ && platform::FileExists(InFolder(u"demo.plt")))
    TracerWrite(1, "demo.plt cannot be read: no demo drive\n");
  if (!demoMode_) {
    LogStep("Detect coords source...\n");
    fixSource_ = CreateFixSource("receiver");
  }
  mapView->Guidance().SetFixSource(fixSource_->Kind());

  LogStep("Loading menu\n");
  ShowSplashStatus(u"Loading menu...");
  RegisterCallbacks();
  if (!screenManager_) {
    TracerWrite(1, "Start-up stopped: the screen manager could not be created\n");
    FormatError(u"Could not create the screens.", 0);
    return E_FAIL_STATUS;
  }
  if (mapView->GetMapSet()) screenManager_->PrepareFonts(mapView->GetMapSet()->Charset().c_str());

  LogStep("Init search keyboard\n", false);
  InitSearchKeyboard();
  SetUpMapView();

  LogStep("Loading typesdesc.xml\n");
  if (!platform::FileExists(InFolder(u"typesdesc.xml")))
    TracerWrite(1, "typesdesc.xml is missing: map objects have no type descriptions\n");
  map_.LoadTypeDescriptions(InFolder(u"typesdesc.xml"));

  if (demoMode_) {
    LogStep("Demo mode\n");
    mapView->AddTrackRoute(InFolder(u"demo.plt"));
    mapView->Camera().SetFollowMode(FollowMode::kFollow);
    screenManager_->HideControl(controlReturnPosition);
    GpsFix first{};
    if (demoTrack_.NextPoint(&first)) {
      mapView->SetStartPosition(PointF{first.longitude, first.latitude}, platform::TickCount());
      mapView->Camera().CentreOnPosition();
    }
  }
  redrawMap = 1;
  KeepAwake();
  lastFix_ = GpsFix{};

  LogStep("Loading Guide\n", false);
  ShowSplashStatus(u"Loading Guide...");
  // The map view draws the guide once it holds the guide's records; no guide is no error.
  if (LoadGuide(InFolder(u"Guide\\"))) mapView->SetGuide(GuideDescriptions);

  LogStep("Loading favorites\n", false);
  ShowSplashStatus(TranslatorInstance().Translate(u"_loading_favorites_"));
  FavoriteList& favourites = FavoriteList::Instance();
  if (favourites.Load(InFolder(FavoriteList::kFileName)) && favourites.Count() > 0)
    favourites.ShowPage();

  TracerMemoryLine();
  if (context_.plugins) context_.plugins->ActivateKind(64);
  ShowSplashStatus(u"Starting Nivalo...");

  TakeMapArea();
  CreateMessageTicker();
  if (textFont_) {
    textFont_->SetSize(18);
    textFont_->SetTextColor(0, 0);
  }
  SetWheelHandler(&NavigatorApp::OnWheel);
  splash_.reset();

  rerouteInterval_ = 5000;
  lastRerouteTick_ = 0;
  rerouteDistance_ = 100;
  lastReroutePosition_ = MapPoint{0, 0};
  ShowSettingsValues();
  // The last run's route is restored on the worker while the first frames are drawn.
  LaunchRouteWorker({RouteJob::kRestore});

  TidyUserFiles();
  started_ = true;
  TracerWrite(1, "Start-up done\n");
  return 0;
}

// The skin binds labels by name when it is built, so the plug-in screens' texts are there from
// the plug-in manager's start on.
void NavigatorApp::RegisterPluginScreens() {
  // Only what the registries lack, so a second call adds nothing twice.
  ScreenVariableRegistry& variables = ScreenVariableRegistry::Instance();
  const PluginScreenText* texts = PluginManagerInstance().ScreenTexts();
  for (int i = 0; i < PluginManager::kScreenTextCount; ++i) {
    if (variables.FindBuffer(texts[i].name) == texts[i].buffer) continue;
    pluginVariables[i] = ScreenVariable(texts[i].name, nullptr, texts[i].buffer,
                                        static_cast<uint32_t>(texts[i].capacity), -1);
    variables.Register(&pluginVariables[i]);
  }
}

void NavigatorApp::RegisterPluginCommands() {
  const CallbackTableEntry commands[] = {
      {u"callBackPlgNextPage", {&PluginNextPage, this}},
      {u"callBackPlgPrevPage", {&PluginPrevPage, this}},
      {u"callBackPlgInfo", {&PluginInfo, this}},
      {nullptr, nullptr},
  };
  if (callbacks_.Find(commands[0].name) != commands[0].handler) callbacks_.RegisterTable(commands);
}

void NavigatorApp::ShowPluginInfoFrame() {
  // The frame's name cannot ride in a 32-bit user value: the frame is looked up here, as
  // callBackShowUserFrameName does.
  if (!screenManager_) return;
  int32_t form = screenManager_->FindFrameIndexByName(PluginManager::kPluginInfoFrame);
  if (form >= formFirstUser) screenManager_->ShowForm(static_cast<FormId>(form));
  redrawUi = 1;
}

std::unique_ptr<ScreenPicture> NavigatorApp::CopyPicture(const std::u16string& path) {
  // Loading decodes straight into a surface of the display's pixel format, the map view's.
  auto copy = std::make_unique<ScreenPicture>(graphicsDevice(), display());
  copy->LoadFile(path.c_str());
  copy->SetColourKeyMagenta();
  return copy;
}

void NavigatorApp::SetUpMapView() {
  const ScreenSettings& screen = context_.screen;
  auto picture = [&](const std::u16string& name) {
    auto p = std::make_unique<ScreenPicture>(graphicsDevice(), display());
    if (!name.empty()) LoadPictureFile(*p, InFolder(name));
    p->SetColourKeyMagenta();
    return p;
  };
  auto sprite = [&](const std::u16string& name, POINT size) {
    auto p = std::make_unique<ScreenSprite>(graphicsDevice(), display());
    if (!name.empty()) {
      const std::u16string path = InFolder(name);
      p->LoadFile(path.c_str(), size.x, size.y);
      if (!p->image().owner) LogImageNotLoaded(path);
    }
    return p;
  };
  MapView& v = *mapView;
  v.SetPointerImage(picture(screen.pointer));
  if (!screen.pointer.empty()) v.SetPointerCache(CopyPicture(InFolder(screen.pointer)));
  v.SetCompassImage(picture(screen.compas));
  v.SetCompassPlace(screen.compascoord);
  v.SetScaleBar(screen.scalecoord, screen.scalelength);
  // The icon strips are pictures to the map view, which cuts them by the icon sizes itself.
  v.SetObjectIconImage(picture(screen.poi));
  v.SetRouteFlagImage(sprite(screen.routeflags, screen.routeflagsSize), screen.routeflagsBase);
  v.SetWaypointImage(picture(screen.wptimages), POINT{screen.wptimagesSize.x, screen.wptimagesSize.y});
  v.SetCameraImage(picture(screen.poi_camera));
  v.SetTrafficCameraImage(picture(screen.poi_cameraTraffic));
  v.SetRedLightCameraImage(picture(screen.poi_cameraTrafficRed));
  v.SetRoadCameraImage(picture(screen.poi_cameraRoad));
  v.SetAmbushImage(picture(screen.poi_ambush));
  v.Camera().ResetViewToMaps();
  v.Camera().SetProjectionMode(ProjectionMode::kTilted);
  v.Camera().SetCursorScreenPoint(screen.pointer2Dcoord);
  // Start-up turns an entry's unset point into the screen's centre; settings that never went
  // through it keep the view's own anchor.
  const POINT pointer3D{screen.pointer3Dcoord.x, screen.pointer3Dcoord.y};
  v.Camera().SetCameraAnchor(
      pointer3D.x == 0 && pointer3D.y == 0 ? v.Camera().CameraAnchor() : pointer3D,
      POINT{pointer3D.x, context_.screenHeight / 2});
  ApplySettings();
  map_.RestoreAddressSelection(*context_.settings);
}

void NavigatorApp::TakeMapArea() {
  const RECT screenMap = screenManager_ ? screenManager_->ScreenRect() : RECT{};
  // Until the screens give the map its area the map takes the whole screen.
  map_.mapRect = screenMap.right > screenMap.left ? screenMap : screenRect_;
  if (!mapView) return;
  mapView->SetViewRect(map_.mapRect);
  // How far the view may tilt depends on its area, known only now: the saved tilt is taken
  // again, lest the reach of the whole screen cut it.
  if (context_.settings && context_.settings->scale >= 0.0f)
    mapView->Camera().SetTiltAngle(context_.settings->ayz);
}

void NavigatorApp::ApplySettings() {
  const AppSettings& s = *context_.settings;
  MapView& v = *mapView;
  v.Tracker().SetTrackThresholds(static_cast<float>(s.minangle), static_cast<float>(s.minspeed));
  v.Tracker().SetStickToRoute(s.stickto == 1);
  v.Tracker().SetStickRadius(s.sticktoroad);
  v.Camera().SetOrientationMode(static_cast<OrientationMode>(s.maporientation % 3));
  v.SetAntialiasing(static_cast<uint32_t>(s.antialiasing));
  // A negative scale means no view was saved: the map view keeps its own.
  if (s.scale >= 0.0f) {
    v.Camera().SetRotationAngle(s.axy);
    v.Camera().SetTiltAngle(s.ayz);
    v.Camera().SetUserTiltOffset(s.ayzuser);
    v.Camera().SetScale(s.scale);
    v.Camera().SetUserScaleFactor(s.scaleuser);
    v.Camera().SetCentreDegrees(s.viewpos.x, s.viewpos.y);
    // An own position that was never saved (-360) puts it at the map centre.
    v.SetStartPosition(PointF{s.mapposabs.x, s.mapposabs.y}, platform::TickCount());
    v.Camera().SetMaxFps(s.maxfps);
  }
  v.Camera().SaveViewState();
  if (s.viewto == static_cast<int32_t>(FollowMode::kBrowse)) {
    if (screenManager_) screenManager_->ShowControl(controlReturnPosition);
    v.Camera().SetFollowMode(FollowMode::kBrowse);
  } else {
    // Following the position: there is nothing to return to.
    if (screenManager_) screenManager_->HideControl(controlReturnPosition);
    v.Camera().SetFollowMode(FollowMode::kFollow);
  }
}

HRESULT NavigatorApp::Restore(DisplaySurface*) { return 0; }

void NavigatorApp::ShowNavigationScreen() {
  if (screenManager_) {
    if (!IsGuiding()) {
      if (screenManager_->Mode() != ScreenMode::additionalMenu)
        screenManager_->SetMode(ScreenMode::status);
    } else {
      screenManager_->SetMode(ScreenMode::guidance);
    }
  }
  redrawMap = 1;
  redrawUi = 1;
}

void NavigatorApp::ShowPlainMap() {
  if (screenManager_)
    screenManager_->SetMode(!IsGuiding() ? ScreenMode::status : ScreenMode::guidance);
  map_.CloseHighlight();
  redrawMap = 1;
  redrawUi = 1;
}

bool NavigatorApp::PointOfTools(MapPoint* point) const {
  if (!mapView || mapView->HighlightPoint().x == -1) return false;
  const bool toolsShown = screenManager_ && screenManager_->Mode() == ScreenMode::pointTools;
  if (!mapView->IsHighlightShown() && !toolsShown) return false;
  *point = MapPoint{mapView->HighlightPoint().x, mapView->HighlightPoint().y};
  return true;
}

void NavigatorApp::EnterBrowseMode() {
  if (!mapView) return;
  // Control 3 (back to the position) shown means browsing already; in a skin without it the
  // follow mode tells, so the view to return to is saved only once.
  int shown = screenManager_ ? screenManager_->IsControlVisible(controlReturnPosition) : -1;
  if (shown == 1 || (shown < 0 && !mapView->Camera().IsFollowing())) return;
  mapView->Camera().SaveViewState();
  if (screenManager_) screenManager_->ShowControl(controlReturnPosition);
  mapView->Camera().SetFollowMode(FollowMode::kBrowse);
}

void NavigatorApp::ReturnToPosition() {
  if (screenManager_) screenManager_->HideControl(controlReturnPosition);
  // Back at the car the tools of a point on the map are put away, also after the ring faded.
  if (screenManager_ && screenManager_->Mode() == ScreenMode::pointTools) ShowPlainMap();
  map_.ReturnToPosition();
}

void NavigatorApp::StartRouteDemo(int32_t placement) {
  if (!mapView) return;
  // A route still being computed cannot be demonstrated.
  RouteGuidance& guidance = mapView->Guidance();
  if (routeWorker_.IsRunning() || guidance.StartRouteDemo(placement) != RouteGuidance::Turn::kGuided) {
    guidance.Stop();
    return;
  }
  routeDemo_ = CreateFixSource("route demo");
  map_.CloseHighlight();
  if (screenManager_) screenManager_->HideControl(controlReturnPosition);
  mapView->Camera().SetFollowMode(FollowMode::kFollow);
  mapView->Camera().ResetAutoZoom();
  if (screenManager_) screenManager_->SetMode(ScreenMode::guidance);
  redrawMap = 1;
}

void NavigatorApp::ShowSettingsValues() {
  if (!screenManager_ || !context_.settings) return;
  const AppSettings& s = *context_.settings;
  static const char16_t* const kVehicles[] = {u"игнорир.", u"спасат.",  u"доставка",
                                              u"легковой", u"автобус",  u"такси",
                                              u"пешеход",  u"велосипед", u"грузовик"};
  static const char16_t* const kOrientations[] = {u"на север", u"по движению", u"по маршруту"};
  ScreenManager& m = *screenManager_;
  if (s.vehicle >= 0 && s.vehicle <= 8) m.SetValue(valueVehicle, kVehicles[s.vehicle]);
  m.SetValue(valueUnpavedRoad, s.unpaved ? u"учитывать" : u"запретить");
  m.SetValue(valueAutoChangeSkin, s.autochangeskin ? u"да" : u"нет");
  m.SetValue(valueCurrentSkin, s.currentskin != kCurrentSkinNight ? u"день" : u"ночь");
  if (s.maporientation >= 0 && s.maporientation <= 2)
    m.SetValue(valueMapOrientation, kOrientations[s.maporientation]);
  m.SetValue(valueStickTo, s.stickto ? u"маршруту" : u"дороге");
  m.SetValue(valueStickToRoad, s.sticktoroad);
}

GpsFix* NavigatorApp::CurrentFix() {
  // The plug-in interface hands out the live fix; plug-ins only read it.
  if (mapView && mapView->Tracker().HasPosition()) return const_cast<GpsFix*>(&mapView->Tracker().LastFix());
  return &lastFix_;
}

void NavigatorApp::ShowPosition(float longitude, float latitude) {
  if (!mapView) return;
  RouteMenu();
  // Centres there in free browsing and shows the navigation form.
  ShowPoint(longitude, latitude);
  mapView->Camera().UpdateProjection();
  mapView->ShowHighlightAt(longitude, latitude);
  redrawMap = 1;
}

void NavigatorApp::MapCentre(float* longitude, float* latitude) {
  PointF c{0, 0};
  if (mapView)
    c = mapView->Camera().UnitsToDegrees(
        MapPoint{mapView->Camera().Centre().x, mapView->Camera().Centre().y});
  if (longitude) *longitude = c.x;
  if (latitude) *latitude = c.y;
}

}  // namespace nivalo
