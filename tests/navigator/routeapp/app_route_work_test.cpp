// The application's route operations on the route worker, on a real map view with the drive
// town map: a route built and saved, a failed leg that leaves lastroute.idx alone, the last
// route restored after start-up, the delete-route command, and exit while a worker runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "navigator/navigator_app.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "platform/text.h"
#include "mapset/map_set.h"
#include "routing/manual_route.h"
#include "support/drive_town.h"
#include "support/failing_file_system.h"
#include "support/log_capture.h"
#include "support/route_job_wait.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

using namespace testing_support::drivetown;

// A disk whose fsync waits until the test releases it.
class SlowDisk : public testing_support::FailingFileSystem {
 public:
  ~SlowDisk() override { Release(); }
  bool Released() {
    std::lock_guard<std::mutex> hold(lock_);
    return released_;
  }
  bool Sync(int fd) override {
    if (!Held(fd)) return FailingFileSystem::Sync(fd);
    {
      std::unique_lock<std::mutex> hold(lock_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    }
    return FailingFileSystem::Sync(fd);
  }
  // Returns once a writer waits in fsync.
  void WaitForSync() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return entered_; });
  }
  // Holds only the writes of files whose name starts with `prefix`; the others go through.
  void HoldOnly(std::string prefix) {
    std::lock_guard<std::mutex> hold(lock_);
    prefix_ = std::move(prefix);
  }
  // Returns once `done` holds (told by Notify) or after `pause`, however the machine runs.
  void WaitFor(const std::atomic<bool>& done, std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, pause, [&] { return bool(done); });
  }
  void Notify() {
    std::lock_guard<std::mutex> hold(lock_);
    changed_.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool Held(int fd) {
    std::string prefix;
    {
      std::lock_guard<std::mutex> hold(lock_);
      prefix = prefix_;
    }
    if (prefix.empty()) return true;
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                                 sizeof target - 1);
    if (n <= 0) return true;
    const std::string path(target, size_t(n));
    return path.compare(path.rfind('/') + 1, prefix.size(), prefix) == 0;
  }

  bool entered_ = false;
  bool released_ = false;
  std::string prefix_;
};

class AppRouteWork : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    folder_.MakeDir("Maps");
    ASSERT_TRUE(ndm::WriteFile(File(), folder_.Path("Maps/town.ndm"), &error)) << error;
    // A configured port that does not exist: detection gives up at once.
    unsetenv("NIVALO_COM0");
    settings_.port = 0;
    settings_.baudrate = 4800;
    settings_.savetrack = false;
    settings_.mapdirectory = u"Maps\\";
    context_.programFolder = folder_.device();
    context_.programFolderA = platform::Utf16ToUtf8(context_.programFolder);
    context_.screenWidth = 240;
    context_.screenHeight = 320;
    context_.settings = &settings_;
  }
  void TearDown() override { unsetenv("NIVALO_FRAMES"); }

  // Starts the application and runs two frames; it stays alive for the test to use.
  void StartApp() {
    app_.reset();
    AppStartupParams params;
    params.title = u"nivalo route work test";
    params.framesPerSecond = 0;
    params.width = 240;
    params.height = 320;
    setenv("NIVALO_FRAMES", "2", 1);
    app_ = std::make_unique<NavigatorApp>(&window_, nullptr, params, context_);
    app_->SetScreenRect(RECT{0, 0, 239, 319});
    ASSERT_EQ(app_->Run(), 0);
    ASSERT_NE(app_->mapView, nullptr);
    WaitForWorker();
  }

  // Waits for the worker's job, then lets the main thread take over what it handed over.
  void WaitForJob() {
    ASSERT_TRUE(testing_support::WaitForRouteJob(*app_));
    app_->CollectRouteWork();
  }
  // The same, and lastroute.idx is written.
  void WaitForWorker() {
    WaitForJob();
    app_->lastRouteFile().Flush();
  }

  // Picks the point as a found place is picked: the map shows it.
  void Pick(MapPoint at) {
    const PointF degrees = app_->mapView->Camera().UnitsToDegrees(at);
    ASSERT_TRUE(app_->ShowPoint(degrees.x, degrees.y));
  }
  // A command as its button gives it.
  void Command(const char16_t* name) {
    UiHandler handler = app_->callbacks().Find(name);
    ASSERT_NE(handler, nullptr);
    handler(nullptr, 0, 0, 0, 0, 0);
  }
  // Picks the point and gives the route command on it; the worker's job ends.
  void Run(const char16_t* command, MapPoint at) {
    Pick(at);
    Command(command);
    WaitForWorker();
  }

  std::string LastRoute() const { return ReadOrEmpty("lastroute.idx"); }
  std::string ReadOrEmpty(const std::string& name) const {
    return platform::FileExists(folder_.device() + platform::Utf8ToUtf16(name))
               ? folder_.ReadFile(name)
               : std::string();
  }
  const ManualRoute& Manual() const { return *app_->mapView->Planner().GetManualRoute(); }

  testing_support::TempFolder folder_;
  platform::HeadlessDisplay window_{platform::HeadlessConfig::Portrait565(240, 320)};
  AppSettings settings_;
  ProgramContext context_;
  std::unique_ptr<NavigatorApp> app_;
};

TEST_F(AppRouteWork, RouteIsBuiltOnTheWorkerSavedAndRestoredAtTheNextStart) {
  StartApp();
  EXPECT_TRUE(LastRoute().empty());  // nothing to restore, nothing written

  Run(u"callBackRouteStart", At(0, 0));
  Run(u"callBackRouteAdd", At(2500, -400));
  ASSERT_EQ(Manual().nodes.size(), 2u);
  EXPECT_EQ(Manual().nodes.back().legState, 1u);
  EXPECT_TRUE(app_->mapView->Planner().IsRouteWorkDone());
  EXPECT_FALSE(app_->mapView->Planner().IsRouteHeldByWorker());
  const std::string saved = LastRoute();
  ASSERT_FALSE(saved.empty());
  std::vector<RouteNode> nodes;
  ASSERT_TRUE(ManualRoute::ParseFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                                     nodes));
  EXPECT_EQ(nodes.size(), 2u);
  // The route is indexed by the maps' squares, so it is drawn and the position is found on it.
  const MapSet* maps = app_->mapView->GetMapSet();
  ASSERT_NE(maps, nullptr);
  ASSERT_FALSE(maps->RouteMapIds().empty());
  for (uint32_t size : maps->RouteMapIds()) {
    const RouteCellMap* cells = Manual().CellIndexFor(size);
    ASSERT_NE(cells, nullptr) << size;
    EXPECT_FALSE(cells->empty()) << size;
  }
  const RoutePoint& middle = Manual().points[Manual().points.count() / 2];
  ValuePoint nearest{};
  SegmentRecord segment{};
  EXPECT_LT(Manual().FindNearestOnRoute(middle.Xy(), nullptr, 100.0f, &nearest, &segment), 1.0f);

  // The next start restores it on the worker, and writes it back whole.
  StartApp();
  ASSERT_EQ(Manual().nodes.size(), 2u);
  EXPECT_EQ(Manual().nodes.back().legState, 1u);
  EXPECT_EQ(LastRoute(), saved);
}

// The request carries the point picked when it was launched: a point picked while the worker
// runs is the next request's.
TEST_F(AppRouteWork, ARouteRequestKeepsThePointPickedAtItsLaunch) {
  StartApp();
  const MapPoint first = At(0, 0), later = At(2500, -400);
  Pick(first);
  Command(u"callBackRouteStart");
  Pick(later);
  WaitForWorker();
  ASSERT_EQ(Manual().nodes.size(), 1u);
  const ValuePoint& start = Manual().nodes[0].position;
  const auto distance = [&](MapPoint p) {
    return std::hypot(double(start.x) - p.x, double(start.y) - p.y);
  };
  EXPECT_LT(distance(first), distance(later));
}

TEST_F(AppRouteWork, LegWithoutRoadsIsNeitherSavedNorReportedDone) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  Run(u"callBackRouteAdd", At(2500, -400));
  const std::string good = LastRoute();
  ASSERT_FALSE(good.empty());

  // 30 km north of the town: no road to attach to.
  Run(u"callBackRouteAdd", At(0, 30000));
  EXPECT_EQ(Manual().nodes.size(), 3u);  // the straight leg is drawn all the same
  EXPECT_EQ(LastRoute(), good);
  // Called directly, as the worker does, the failure is what it reports.
  Pick(At(0, 40000));
  EXPECT_FALSE(app_->RunRouteJob({NavigatorApp::RouteJob::kAddPoint, app_->mapController().SelectedPoint()},
                                 app_->RouteJobInputs(), app_->lastRouteFile().Ticket()));
  app_->CollectRouteWork();
  app_->lastRouteFile().Flush();
  EXPECT_EQ(LastRoute(), good);
}

// A route arrived at (or deleted) while a job launched before is past its work but has not
// handed its file over yet: the job's route is not written, and the next start restores no
// route; a job launched after the delete is written as usual.
TEST_F(AppRouteWork, ARouteDeletedBeforeItsJobsFileIsWrittenStaysDeleted) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  ASSERT_FALSE(LastRoute().empty());
  Pick(At(2500, -400));
  // The job's ticket is taken where it is launched; the route is deleted, as its arrival does,
  // before the job hands over its file.
  const uint64_t launched = app_->lastRouteFile().Ticket();
  app_->DeleteLastRoute();
  EXPECT_TRUE(app_->RunRouteJob({NavigatorApp::RouteJob::kAddPoint, app_->mapController().SelectedPoint()},
                                app_->RouteJobInputs(), launched));
  app_->CollectRouteWork();
  app_->lastRouteFile().Flush();
  EXPECT_TRUE(LastRoute().empty());
  StartApp();
  EXPECT_TRUE(Manual().nodes.empty());

  Run(u"callBackRouteStart", At(0, 0));
  EXPECT_FALSE(LastRoute().empty());
}

// A route's start alone is saved, and the next start restores it as it was saved.
TEST_F(AppRouteWork, ARouteOfItsStartAloneIsRestoredAtTheNextStart) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  ASSERT_EQ(Manual().nodes.size(), 1u);
  ASSERT_FALSE(LastRoute().empty());
  const ValuePoint start = Manual().nodes[0].position;

  testing_support::LogCapture log;
  StartApp();
  ASSERT_EQ(Manual().nodes.size(), 1u);
  EXPECT_EQ(Manual().nodes[0].position.x, start.x);
  EXPECT_EQ(Manual().nodes[0].position.y, start.y);
  EXPECT_FALSE(log.Contains("lastroute.idx is damaged")) << log.Text();
}

TEST_F(AppRouteWork, DamagedLastRouteIsLeftAsItIsAndLogged) {
  for (const std::string damaged : {"RDAT but nothing a route file holds", "not a route"}) {
    testing_support::LogCapture log;
    folder_.WriteFile("lastroute.idx", damaged);
    StartApp();
    EXPECT_TRUE(Manual().nodes.empty()) << damaged;
    EXPECT_EQ(LastRoute(), damaged);
    EXPECT_TRUE(log.Contains("lastroute.idx is damaged: no route restored")) << log.Text();
  }
}

// The user's route holds a point that no road reaches any more: restored, its leg is drawn
// straight, and the file stays as the user left it.
TEST_F(AppRouteWork, RestoredRouteWithALegWithoutRoadsIsNotSavedOverTheFile) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  Run(u"callBackRouteAdd", At(2500, -400));
  Run(u"callBackRouteAdd", At(0, 30000));  // 30 km north of the town: no road
  ASSERT_EQ(Manual().nodes.size(), 3u);
  ASSERT_TRUE(Manual().Save(folder_.device() + u"lastroute.idx"));
  // Bytes after the records are allowed and dropped by a rewrite: they show whether the file
  // was written over.
  const std::string users = LastRoute() + "tail";
  folder_.WriteFile("lastroute.idx", users);

  testing_support::LogCapture log;
  StartApp();
  ASSERT_EQ(Manual().nodes.size(), 3u);
  EXPECT_EQ(Manual().nodes[1].legState, 0u);
  EXPECT_EQ(LastRoute(), users);
  EXPECT_TRUE(log.Contains("lastroute.idx: legs without roads, the file is kept")) << log.Text();
}

TEST_F(AppRouteWork, DeleteRouteClearsTheRouteAndTheSavedFile) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  Run(u"callBackRouteAdd", At(2500, -400));
  ASSERT_FALSE(LastRoute().empty());
  Command(u"callBackRouteDeleteCurrent");
  EXPECT_TRUE(Manual().nodes.empty());
  EXPECT_TRUE(LastRoute().empty());
  EXPECT_EQ(app_->guidance(), NavigatorApp::Guidance::kEnded);

  // The same while a worker may still run: whatever it got to, nothing of it stays.
  Run(u"callBackRouteStart", At(0, 0));
  Pick(At(2500, -400));
  Command(u"callBackRouteAdd");
  Command(u"callBackRouteDeleteCurrent");
  EXPECT_FALSE(app_->IsRouteJobRunning());
  app_->CollectRouteWork();
  EXPECT_TRUE(Manual().nodes.empty());
  EXPECT_TRUE(LastRoute().empty());
  EXPECT_EQ(app_->guidance(), NavigatorApp::Guidance::kEnded);
  EXPECT_FALSE(app_->mapView->Planner().IsRouteHeldByWorker());
}

// Удалить маршрут given while a route is computed, or while its file is on its way to the disk:
// the file does not hold it afterwards, once every write has landed, and the next start
// restores nothing.
TEST_F(AppRouteWork, ARouteDeletedWhileItIsComputedOrWrittenIsNotRestored) {
  for (const bool slowDisk : {false, true}) {
    SCOPED_TRACE(slowDisk ? "its file held in fsync" : "its computation under way");
    StartApp();
    Run(u"callBackRouteStart", At(0, 0));
    std::optional<SlowDisk> disk;
    if (slowDisk) disk.emplace();
    Pick(At(2500, -400));
    Command(u"callBackRouteAdd");
    if (disk) disk->WaitForSync();
    Command(u"callBackRouteDeleteCurrent");
    if (disk) disk->Release();
    app_->CollectRouteWork();
    app_->lastRouteFile().Flush();
    disk.reset();
    EXPECT_TRUE(Manual().nodes.empty());
    EXPECT_TRUE(LastRoute().empty());

    StartApp();
    EXPECT_TRUE(Manual().nodes.empty());
    EXPECT_TRUE(LastRoute().empty());
  }
}

// A route planned just before the program is closed, on a card whose writes take their time:
// the exit waits for its file, and the next start restores it. The card holds the route's
// file until the exit has ended or had a second to: an exit that does not wait for the file
// (or drops the route handed over behind the one being written) ends without it.
TEST_F(AppRouteWork, ARoutePlannedJustBeforeTheExitIsWrittenAndRestored) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  SlowDisk disk;
  disk.HoldOnly("lastroute.idx");
  Pick(At(2500, -400));
  Command(u"callBackRouteAdd");
  disk.WaitForSync();  // the two-point route's file is on its way
  Pick(At(1500, 0));
  Command(u"callBackRouteAdd");
  WaitForJob();  // the three-point route is handed to the writer, behind the first
  ASSERT_EQ(Manual().nodes.size(), 3u);
  std::vector<uint8_t> newest;
  ASSERT_TRUE(Manual().FileBytes(&newest));
  std::atomic<bool> ended{false};
  std::thread exit([&] {
    app_.reset();
    ended = true;
    disk.Notify();
  });
  disk.WaitFor(ended, std::chrono::seconds(1));
  const bool endedWhileHeld = ended;
  disk.Release();
  exit.join();
  EXPECT_FALSE(endedWhileHeld) << "the exit did not wait for the route's file";
  EXPECT_EQ(LastRoute(), std::string(newest.begin(), newest.end()));

  StartApp();
  EXPECT_EQ(Manual().nodes.size(), 3u);
}

// The worker writes lastroute.idx after it has handed the route over: while the disk takes its
// time, the route is drawn and guided.
TEST_F(AppRouteWork, TheRouteIsHandedOverBeforeItsFileIsWritten) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  const std::string before = LastRoute();
  SlowDisk disk;
  Pick(At(2500, -400));
  Command(u"callBackRouteAdd");
  disk.WaitForSync();
  // What the worker handed over reaches the main thread now, not when the disk is done. Only
  // EXPECTs until the release: the worker must finish its write before the disk goes.
  app_->CollectRouteWork();
  EXPECT_FALSE(app_->mapView->Planner().IsRouteHeldByWorker());
  EXPECT_TRUE(app_->mapView->Planner().IsRouteWorkDone());
  // Begun at a point, not at the car: it waits at that start.
  EXPECT_EQ(app_->guidance(), NavigatorApp::Guidance::kToStart);
  EXPECT_EQ(LastRoute(), before);
  disk.Release();
  WaitForWorker();
  const std::string saved = LastRoute();
  std::vector<RouteNode> nodes;
  ASSERT_TRUE(ManualRoute::ParseFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                                     nodes));
  EXPECT_EQ(nodes.size(), 2u);

  // A route guided to its end while its file is still being written leaves no file behind.
  SlowDisk slower;
  Pick(At(0, 0));
  Command(u"callBackRouteAdd");
  slower.WaitForSync();
  app_->CollectRouteWork();
  app_->DeleteLastRoute();  // as the end of the route deletes it
  slower.Release();
  WaitForWorker();
  EXPECT_TRUE(LastRoute().empty());
}

// While the disk holds a route's file in its fsync, the next route commands run and hand
// their routes over; the file ends with the newest route, or with none after a delete.
TEST_F(AppRouteWork, RouteCommandsDoNotWaitForTheLastRoutesFile) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "newest route");
    std::optional<SlowDisk> disk;
    disk.emplace();
    // Should a command wait for the disk, the disk is let go in the end and the test fails
    // instead of hanging.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> hold(lock);
      finished.wait_for(hold, std::chrono::seconds(30), [&] { return done; });
      disk->Release();
    });
    Pick(At(2500, -400));
    Command(u"callBackRouteAdd");
    disk->WaitForSync();
    const std::string before = LastRoute();
    // Two more routes are handed over while the first one's file waits: the newest is written.
    const size_t nodes = Manual().nodes.size();
    Pick(At(1500, 0));
    Command(u"callBackRouteAdd");
    WaitForJob();
    Pick(At(0, -400));
    Command(u"callBackRouteStart");
    WaitForJob();
    EXPECT_FALSE(disk->Released());
    EXPECT_EQ(Manual().nodes.size(), nodes + 2);
    std::vector<uint8_t> newest;
    ASSERT_TRUE(Manual().FileBytes(&newest));
    if (deleted) {
      Command(u"callBackRouteDeleteCurrent");
      EXPECT_FALSE(disk->Released());
      EXPECT_TRUE(Manual().nodes.empty());
      EXPECT_TRUE(LastRoute().empty());
    } else {
      EXPECT_EQ(LastRoute(), before);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    finished.notify_all();
    watchdog.join();
    app_->lastRouteFile().Flush();
    disk.reset();
    EXPECT_EQ(LastRoute(), deleted ? std::string() : std::string(newest.begin(), newest.end()));
  }
}

// Neither a deleted route nor one driven to its end keeps the next route from being saved, and
// the next start brings that route back.
TEST_F(AppRouteWork, ARouteAfterADeleteOrAnArrivalIsSavedAndRestored) {
  for (const bool arrived : {false, true}) {
    SCOPED_TRACE(arrived ? "arrived" : "deleted");
    StartApp();
    Run(u"callBackRouteStart", At(0, 0));
    Run(u"callBackRouteAdd", At(2500, -400));
    if (arrived) {
      app_->DeleteLastRoute();  // as the end of the route deletes it
    } else {
      Command(u"callBackRouteDeleteCurrent");
    }
    EXPECT_TRUE(LastRoute().empty());
    Run(u"callBackRouteStart", At(1500, 0));
    Run(u"callBackRouteAdd", At(0, -400));
    const std::string saved = LastRoute();
    std::vector<RouteNode> nodes;
    ASSERT_TRUE(ManualRoute::ParseFile(reinterpret_cast<const uint8_t*>(saved.data()),
                                       saved.size(), nodes));
    const size_t count = Manual().nodes.size();
    EXPECT_EQ(nodes.size(), count);

    StartApp();
    EXPECT_EQ(Manual().nodes.size(), count);
    EXPECT_EQ(LastRoute(), saved);
  }
}

TEST_F(AppRouteWork, ExitWhileTheWorkerRunsWaitsForIt) {
  StartApp();
  Run(u"callBackRouteStart", At(0, 0));
  Pick(At(2500, -400));
  // Each launch waits for the job before it.
  for (int i = 0; i < 5; ++i) Command(u"callBackRouteAdd");
  app_.reset();  // cancels the last job and joins before the map view goes
  SUCCEED();
}

}  // namespace
}  // namespace nivalo
