#include "navigator/navigator_app.h"

#include "app/format.h"
#include "app/tracer.h"
#include "app/translator.h"
#include "display/pixel_view.h"
#include "draw/surface_canvas.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/files.h"
#include "mapset/map_set.h"

namespace nivalo {

namespace {

// A folder setting is taken as it stands when absolute ("\..." or "X:..."), else it hangs off
// the program folder.
std::u16string FolderSetting(const std::u16string& programFolder, const std::u16string& value) {
  if (!value.empty() && (value[0] == u'\\' || value[0] == u'/')) return value;
  if (value.size() > 2 && value[1] == u':') return value;
  return programFolder + value;
}

}  // namespace

NavigatorApp::NavigatorApp(platform::DisplayBackend* window,
                           std::unique_ptr<platform::InputSource> input,
                           const AppStartupParams& params, ProgramContext& context)
    : AppFramework(window, std::move(input), params),
      MapController(context.programFolder),
      context_(context) {}

NavigatorApp::~NavigatorApp() {
  // A route still being computed is abandoned before anything it uses goes.
  routeWorker_.Cancel();
  // A run that never started (a second instance, a failed start-up) writes nothing back.
  if (started_ && context_.settings) SaveSettings(*context_.settings);
  screenManager_.reset();
  mapView = nullptr;
  mapView_.reset();
  splash_.reset();
  textFont_.reset();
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
    {
      int32_t line = textFont_->LineHeight();
      textFont_->DrawTextAligned(view, width / 2, splashTextRect_.top, text, 4, -1);
      textFont_->DrawTextAligned(view, width / 2, 10, u"Не для продажи / Not for sale", 4, -1);
      textFont_->DrawTextAligned(view, width / 2, line + 14, u"nivalo: free navigation software",
                                 4, -1);
      textFont_->DrawTextAligned(view, width / 2, 2 * line + 18,
                                 u"made for the road, not for sale", 4, -1);
    }
  }
  display()->Present();
}

void NavigatorApp::CreateMapView() {
  if (mapView_) return;
  auto canvas = std::make_unique<SurfaceCanvas>(graphicsDevice(), display());
  auto font = std::make_unique<DeviceFont>(graphicsDevice(), 0);
  mapView_ = std::make_unique<MapView>(font.release(), canvas.release(), context_.programFolderA,
                                       context_.programFolder);
  SetMapView(mapView_.get());
  const AppSettings& s = *context_.settings;
  mapView_->SetScreenDpi(dpi_);
  mapView_->SetTextHeightMm(3.7f);
  if (mapView_->skin) {
    mapView_->skin->SetFileName(1, InFolder(s.dayskin));
    mapView_->skin->SetFileName(2, InFolder(s.nightskin));
    mapView_->skin->Select(s.currentskin ? 1 : 2);
    mapView_->skin->autoChange = s.autochangeskin ? 1 : 0;
  }
  mapView_->ApplySkinColours();
  std::u16string mapFolder = FolderSetting(context_.programFolder, s.mapdirectory);
  TracerPrintfW(1, u"Map folder: %s\n", mapFolder.c_str());
  // An empty or missing map folder leaves a map view without maps; start-up goes on.
  // The splash shows the start-up steps; the map loading's percentages are not printed.
  MapLoadProgress progress;
  progress.percent = [](uint32_t) {};
  if (!mapView_->OpenMaps(mapFolder, context_.screen.squareage, nullptr, &progress))
    TracerWrite(1, "No maps loaded\n");
}

HRESULT NavigatorApp::Startup(DisplaySurface*) {
  const AppSettings& s = *context_.settings;
  started_ = false;

  splash_ = std::make_unique<ScreenPicture>(graphicsDevice(), display());
  splash_->LoadFile(InFolder(context_.screen.splashscreen).c_str());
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
    if (!textFont_->LoadFontFile(fontPath.c_str(), size))
      TracerPrintf(1, "Font %s cannot be loaded: texts are not drawn\n", fontPath.c_str());
    textFont_->SetTextColor(0xC8C8C8, 0);
  }

  LogStep("Loading maps\n");
  redrawMap = 0;
  ShowSplashStatus(u"Loading maps...");
  CreateMapView();
  if (!mapView_) {
    // Everything after this point draws into or asks the map view.
    TracerWrite(1, "Start-up stopped: the map view could not be created\n");
    FormatError(u"Could not create the map view.", 0);
    return E_FAIL_STATUS;
  }

  LogStep("Loading tracks\n");
  ShowSplashStatus(u"Loading Tracks...");
  int tracks = 0;
  for (const platform::DirEntry& e : platform::FindFiles(InFolder(u"Tracks\\*.plt")))
    if (!e.isDirectory && !e.name.empty() && e.name[0] != u'.') ++tracks;
  TracerPrintf(1, "Track files: %d\n", tracks);

  LogStep("Loading waypoints\n");
  ShowSplashStatus(u"Loading Way Points...");
  LogStep("Loading speedcam\n");
  ShowSplashStatus(u"Loading SpeedCam...");
  mapView_->LoadSpeedCameras(InFolder(u"speedcam.txt"));

  LogStep("Try to load demo track...\n");
  demoMode_ = demoTrack_.Load(InFolder(u"demo.plt")) ? 1 : 0;
  if (!demoMode_) {
    LogStep("Detect coords source...\n");
    DetectCoordsSource();
  }

  LogStep("Loading menu\n");
  ShowSplashStatus(u"Loading menu...");
  RegisterCallbacks();
  // Until the screens give the map its area the map takes the whole screen.
  mapRect = screenRect_;

  LogStep("Init search keyboard\n", false);
  InitSearchKeyboard();
  SetUpMapView();

  LogStep("Loading typesdesc.xml\n");
  if (demoMode_) {
    LogStep("Demo mode\n");
    mapView_->SetFollowMode(0);
    GpsFix first{};
    if (demoTrack_.NextPoint(&first)) mapView_->CentreOnPosition();
  }
  redrawMap = 1;
  KeepAwake();
  lastFix_ = GpsFix{};

  LogStep("Loading Guide\n", false);
  ShowSplashStatus(u"Loading Guide...");
  LogStep("Loading favorites\n", false);
  ShowSplashStatus(TranslatorInstance().Translate(u"_loading_favorites_"));

  TracerMemoryLine();
  if (context_.plugins) context_.plugins->ActivateKind(64);
  ShowSplashStatus(u"Starting Nivalo...");
  mapView_->SetViewRect(mapRect);
  if (textFont_) {
    textFont_->SetSize(18);
    textFont_->SetTextColor(0, 0);
  }
  splash_.reset();
  (void)s;
  // The last run's route is restored on the worker while the first frames are drawn.
  LaunchRouteWorker(&RestoreLastRouteThread);
  started_ = true;
  TracerWrite(1, "Start-up done\n");
  return 0;
}

void NavigatorApp::SetUpMapView() {
  const ScreenSettings& screen = context_.screen;
  auto picture = [&](const std::u16string& name) {
    auto p = std::make_unique<ScreenPicture>(graphicsDevice(), display());
    if (!name.empty()) p->LoadFile(InFolder(name).c_str());
    p->SetColourKeyMagenta();
    return p;
  };
  mapView_->SetPointerImage(picture(screen.pointer));
  mapView_->SetImage(MapView::kImageCompass, picture(screen.compas));
  mapView_->SetImage(MapView::kImageCamera, picture(screen.poi_camera));
  mapView_->SetImage(MapView::kImageTrafficCamera, picture(screen.poi_cameraTraffic));
  mapView_->SetImage(MapView::kImageRedLightCamera, picture(screen.poi_cameraTrafficRed));
  mapView_->SetImage(MapView::kImageRoadCamera, picture(screen.poi_cameraRoad));
  mapView_->SetImage(MapView::kImageAmbush, picture(screen.poi_ambush));
  mapView_->ResetViewToMaps();
  mapView_->SetProjectionMode(1);
  mapView_->SetCursorScreenPoint(screen.pointer2Dcoord);
  ApplySettings();
}

void NavigatorApp::ApplySettings() {
  const AppSettings& s = *context_.settings;
  MapView& v = *mapView_;
  v.stickToRoute = s.stickto == 1 ? 1 : 0;
  v.stickRadius = s.sticktoroad;
  v.SetOrientationMode(s.maporientation % 3);
  v.SetAntialiasing(static_cast<uint32_t>(s.antialiasing));
  // A negative scale means no view was saved: the map view keeps its own.
  if (s.scale >= 0.0f) {
    v.SetRotationAngle(s.axy);
    v.SetTiltAngle(s.ayz);
    v.SetUserTiltOffset(s.ayzuser);
    v.SetScale(s.scale);
    v.userScale = s.scaleuser;
    v.SetCentreDegrees(s.viewpos.x, s.viewpos.y);
    v.SetMaxFps(s.maxfps);
  }
  v.SaveViewState();
  v.SetFollowMode(s.viewto == 1 ? 1 : 0);
}

HRESULT NavigatorApp::Restore(DisplaySurface*) { return 0; }

void NavigatorApp::ShowPosition(float longitude, float latitude) {
  TracerPrintf(1, "Show position %f %f\n", longitude, latitude);
  redrawMap = 1;
}

void NavigatorApp::MapCentre(float* longitude, float* latitude) {
  if (longitude) *longitude = 0;
  if (latitude) *latitude = 0;
}

}  // namespace nivalo
