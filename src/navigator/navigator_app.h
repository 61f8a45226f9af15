// The one application object: the framework's start-up, frame and input operations, the map
// view and the objects around it, and the plug-ins' view of the host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_settings.h"
#include "app/plugin_manager.h"
#include "app/screen_settings.h"
#include "display/picture.h"
#include "draw/device_font.h"
#include "mapview/map_view.h"
#include "navigator/app_framework.h"
#include "navigator/map_controller.h"
#include "routing/track.h"
#include "ui/screen_manager.h"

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
class NavigatorApp : public AppFramework, public MapController, public HostApplication {
 public:
  NavigatorApp(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input,
               const AppStartupParams& params, ProgramContext& context);
  ~NavigatorApp() override;

  // ==== navigator_app.cpp: life, start-up, the map view's set-up ====
  HRESULT Startup(DisplaySurface* display) override;
  HRESULT Restore(DisplaySurface* display) override;
  HRESULT ProcessFrame(Surface* backBuffer, uint32_t frameFlags) override;

  // HostApplication: what the plug-ins may ask of the program.
  void ShowPosition(float longitude, float latitude) override;
  GpsFix* CurrentFix() override { return &lastFix_; }
  void MapCentre(float* longitude, float* latitude) override;

  void SetScreenRect(const RECT& rect) { screenRect_ = rect; }
  void SetSplashTextRect(const RECT& rect) { splashTextRect_ = rect; }

  void ShowSplashStatus(const char16_t* text);
  // Turns the screen images into the map view's pictures and applies the saved view.
  void SetUpMapView();

  bool started() const { return started_; }
  bool demoMode() const { return demoMode_ != 0; }

 private:
  void CreateMapView();
  void ApplySettings();
  void LogStep(const char* text, bool memoryLine = true);
  std::u16string InFolder(std::u16string_view name) const { return context_.programFolder + std::u16string(name); }

  ProgramContext& context_;
  std::unique_ptr<DeviceFont> textFont_;
  std::unique_ptr<ScreenPicture> splash_;
  std::unique_ptr<MapView> mapView_;
  Track demoTrack_;
  GpsFix lastFix_{};
  RECT screenRect_{};
  RECT splashTextRect_{};
  uint32_t demoMode_ = 0;
  uint32_t navigationMode_ = 0;
  uint32_t positionSource_ = 4;
  bool started_ = false;  // the start-up sequence ran to its end: exit saves the settings
  int32_t dpi_ = 96;

  // ==== navigator_frame.cpp: frame tick and position processing ====
  void KeepAwake();

  // ==== navigator_input.cpp: keys and stylus ====

  // ==== navigator_commands.cpp: the command table and its handlers ====
  // The start-up's menu step: creates the screen manager, registers the commands, builds the
  // screens of the menu file.
  void RegisterCallbacks();
  ScreenManager* screenManager() const { return screenManager_.get(); }
  std::unique_ptr<ScreenManager> screenManager_;

  // ==== navigator_route_work.cpp: route worker threads ====

  // ==== navigator_gps.cpp: GPS source detection ====

  // ==== navigator_peers.cpp: peer position and heading ====

  // ==== navigator_search.cpp: address search screens and the phone keypad ====
  void InitSearchKeyboard();
};

}  // namespace nivalo
