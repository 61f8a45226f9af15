#include "navigator/program.h"

#include <cstdio>
#include <thread>

#include "app/app_settings.h"
#include "app/device_info.h"
#include "app/fast_trig.h"
#include "app/format.h"
#include "app/plugin_manager.h"
#include "app/screen_settings.h"
#include "app/tracer.h"
#include "app/translator.h"
#include "mapdata/peer_directory.h"
#include "mapdata/peer_messages.h"
#include "navigator/navigator_app.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/text.h"
#include "ui/screen_variable.h"

namespace nivalo {

namespace {

constexpr int kVersionMajor = 0, kVersionMinor = 9, kVersionBuild = 6;

void LogPlatform(const std::u16string& folder) {
  TracerPrintf(1, "OEM: %s\n", platform::Utf16ToUtf8(platform::OemInfo()).c_str());
  TracerPrintf(1, "Platform: %s\n", platform::Utf16ToUtf8(platform::PlatformType()).c_str());
  platform::MemoryStatus memory = platform::GetMemoryStatus();
  TracerPrintf(1, "Free memory %d of %d Mb.\n", static_cast<int>(memory.availableVirtual >> 20),
               static_cast<int>(memory.totalVirtual >> 20));
  uint64_t freeBytes = 0, totalBytes = 0;
  platform::GetDiskFreeSpace(folder, freeBytes, totalBytes);
  TracerPrintf(1, "Disk free %d Mb.\n", static_cast<int>(static_cast<uint32_t>(freeBytes >> 20)));
}

}  // namespace

int RunNavigator(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input) {
  std::u16string title = FormatWide(u"Nivalo v.%d.%d.%d %s", kVersionMajor, kVersionMinor,
                                    kVersionBuild, u"beta");
  ProgramContext context;
  context.programFolder = platform::ModuleFolder();
  context.programFolderA = platform::Utf16ToUtf8(context.programFolder);

  // One program per folder: a second start asks the first to the front and leaves, before it
  // touches the log or any file of the first. The first notes that request from before it holds
  // the lock: a second start may send it the moment the lock is taken, long before the window.
  platform::InstanceLock::ListenForFrontRequests();
  platform::InstanceLock lock;
  long holder = 0;
  switch (lock.Acquire(context.programFolder + u"nivalo.lock", holder)) {
    case platform::InstanceLock::Result::HeldByOther:
      std::printf("Nivalo is running already (process %ld); it is asked to come to the front.\n",
                  holder);
      platform::InstanceLock::AskToFront(holder);
      return 0;
    case platform::InstanceLock::Result::Failed:
      std::fprintf(stderr, "The lock file in %s cannot be created; running unguarded.\n",
                   context.programFolderA.c_str());
      break;
    case platform::InstanceLock::Result::Acquired:
      break;
  }

  // Screens and plug-ins see the program folder as "@APP_PATHW@"; registering it publishes it
  // in the host's data slot.
  static ScreenVariable appPath;
  appPath = ScreenVariable(u"@APP_PATHW@", context.programFolder.c_str(), nullptr, 0,
                           kHostDataProgramFolder);
  ScreenVariableRegistry::Instance().Register(&appPath);
  TracerOpen((context.programFolder + u"tracer.txt").c_str());
  TracerPrintf(1, "Nivalo v.%d.%d.%d\n", kVersionMajor, kVersionMinor, kVersionBuild);
  InitFastTrig();
  LogPlatform(context.programFolder);

  platform::DisplayProperties props = window->GxGetDisplayProperties();
  context.screenWidth = props.width;
  context.screenHeight = props.height;
  TracerPrintf(0xFFFFFFFFu, "Resolution: %dx%d\n", context.screenWidth, context.screenHeight);
  {
    ScreenSettingsReader reader;
    if (!reader.Load(context.programFolder + u"screen.xml"))
      TracerWrite(1, "screen.xml cannot be read: the built-in screen description is used\n");
    context.screen = SelectScreenSettings(reader, context.screenWidth, context.screenHeight);
  }
  // An entry of another size (the nearest listed, or one that sets its own size): its picture
  // fills as much of the screen as its proportions allow, so every control, the map and the
  // pointer keep their places in it and nothing lies beside it but black.
  if (context.screenWidth != props.width || context.screenHeight != props.height) {
    if (window->SetPictureSize(context.screenWidth, context.screenHeight))
      TracerPrintf(1, "The %dx%d screen shows the %dx%d picture scaled\n", props.width,
                   props.height, context.screenWidth, context.screenHeight);
    else
      TracerPrintf(1, "The %dx%d picture cannot be scaled to the %dx%d screen\n",
                   context.screenWidth, context.screenHeight, props.width, props.height);
  }
  std::printf("Selected menu: %s\n", platform::Utf16ToUtf8(context.screen.menu).c_str());
  std::printf("fullScreen: %s\n", context.screen.fullScreen ? "True" : "False");
  std::printf("Resolution: %dx%d\n", context.screenWidth, context.screenHeight);

  AppStartupParams params;
  params.title = title;
  params.displayFlags = context.screen.fullScreen ? 0x8010 : 0x8020;
  params.width = context.screenWidth;
  params.height = context.screenHeight;

  PluginManager& plugins = PluginManagerInstance();
  plugins.Init();
  NavigatorApp::RegisterPluginScreens();
  InstallHostTracer();

  AppSettings settings;
  context.settings = &settings;
  if (!settings.Load(context.programFolder + u"config.xml"))
    TracerWrite(1, "config.xml cannot be read: default settings are used\n");

  // The peer directory: its file, and the slot through which plug-ins report peers' positions.
  PeerDirectory::Instance().Load(context.programFolder + PeerDirectory::kFileName);
  // Messages sent on other threads than this one, the frame's, wait for the next frame.
  PeerMessages::Instance().SetFrameThread(std::this_thread::get_id());
  SetHostFunction(kHostUpdatePeerSlot,
                  reinterpret_cast<HostFunction>(&PeerMessages::HostUpdatePeer));

  Translator& translator = TranslatorInstance();
  if (!settings.translatexml.empty() &&
      !translator.Load(context.programFolder + settings.translatexml))
    TracerPrintf(1, "Language file %s cannot be read\n",
                 platform::Utf16ToUtf8(settings.translatexml).c_str());

  TracerWrite(1, "Loading plugins...\n");
  context.plugins = &plugins;
  plugins.LoadAll(context.programFolder);
  TracerPrintf(1, "Plugins loaded: %d\n", plugins.count());
  TracerWrite(1, "Loading plugins done\n");

  // The display-power escape goes to the window's back end.
  SetScreenPowerHandler([window](bool on) { window->SetScreenPower(on); });

  int result = -1;
  {
    NavigatorApp app(window, std::move(input), params, context);
    InstallHostApplication(&app);
    app.SetScreenRect(RECT{0, 0, context.screenWidth - 1, context.screenHeight - 1});
    app.SetSplashTextRect(context.screen.textcoord);
    TracerWrite(1, "Run main loop\n");
    HRESULT status = app.Run();
    result = status < 0 ? 1 : 0;
    TracerPrintf(1, "Main loop ended with status 0x%x\n", static_cast<uint32_t>(status));
    InstallHostApplication(nullptr);
  }
  SetScreenPowerHandler(nullptr);
  plugins.UnloadAll();
  TracerWrite(1, "Exit\n");
  TracerClose();
  return result;
}

}  // namespace nivalo
