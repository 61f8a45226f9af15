// A route through a map written with ndmwrite, built from a node path, driven end to end by the
// route demo with guidance every step; the prompts are recorded as the frame tick would queue
// them on the sound player.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/wave_output.h"
#include "routing/road_geometry.h"
#include "routing/route_demo.h"
#include "routing/route.h"
#include "routing/sound_player.h"
#include "support/drive_town.h"
#include "support/temp_folder.h"

namespace {

using namespace nivalo;

using namespace testing_support::drivetown;

// Stands in for the sound player: the files of every prompt, in the order they would play.
class RecordingPlayer {
 public:
  explicit RecordingPlayer(std::u16string programFolder) : folder_(std::move(programFolder)) {}
  void Queue(const GuidanceState& g) {
    std::vector<std::u16string> prompt;
    for (const std::u16string& slot : g.phrase)
      if (!slot.empty()) prompt.push_back(slot);
    if (prompt.empty()) return;
    for (const std::u16string& name : prompt) files.push_back(folder_ + u"sound\\route\\" + name);
    prompts.push_back(std::move(prompt));
  }
  std::vector<std::vector<std::u16string>> prompts;
  std::vector<std::u16string> files;

 private:
  std::u16string folder_;
};

std::string Narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

// Bytes of sound a WAV file recorded (its data chunk).
size_t RecordedBytes(const testing_support::TempFolder& dir, const std::string& name) {
  const std::string wav = dir.ReadFile(name);
  return wav.size() >= 44 ? wav.size() - 44 : 0;
}

// Plays the files through the sound player into a WAV file, as NIVALO_AUDIO=wav:PATH does.
void PlayToWav(const std::vector<std::u16string>& files, const std::string& wavPath) {
  SoundPlayer player([wavPath] { return platform::CreateWavFileWaveOutput(wavPath); });
  for (const std::u16string& f : files) player.Enqueue(f);
  player.Play();
  ASSERT_TRUE(player.WaitIdle(20000));
}

// The drive town of tests/support/drive_town.h.
TEST(RouteDrive, DemoAlongAFixtureMapSpeaksEveryManoeuvreOnce) {
  ndm::FileSpec f = File();
  testing_support::TempFolder dir;
  std::string error;
  ASSERT_TRUE(ndm::WriteFile(f, dir.Path("town.ndm"), &error)) << error;
  MapFileContents contents;
  ASSERT_TRUE(ReadMapFile(dir.device() + u"town.ndm", MapLoadOptions{}, contents));
  ASSERT_FALSE(contents.maps.empty());
  MapFile& map = *contents.maps[0];
  ASSERT_TRUE(map.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));

  Route route;

  RouteProgress progress{route};
  route.InitCellIndex({kSquareSize});
  const std::vector<GraphEdge> path = {{1, 0, 0}, {1, 1, 1500}, {2, 2, 400}, {3, 3, 1000}};
  ASSERT_TRUE(RouteFromNodeX(map, ndm::CellId(kCol, kRow, 3600), path, route.points,
                             route.streetNames, nullptr));
  ASSERT_EQ(route.points.count(), 5u);
  route.ComputeManoeuvres();
  EXPECT_NEAR(route.totalLength, 2900, 5);
  route.progressMode = 1;
  ASSERT_TRUE(progress.StartGuidance(nullptr, nullptr, nullptr));
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(route);
  ASSERT_TRUE(demo);

  RecordingPlayer player(dir.device());
  std::vector<std::u16string> streets, nextStreets;
  int steps = 0;
  MapPoint last = route.points[0].Xy();
  for (; steps < 5000; ++steps) {
    RouteDemoStep s = demo->Step();
    if (s.state == RouteDemoStep::kNone) break;
    // The demo's fixes guide as the receiver's do: the position located, then the check.
    const MapPoint at{s.position.x, s.position.y}, way{at.x - last.x, at.y - last.y};
    last = at;
    progress.LocatePosition(at, &way, nullptr, nullptr);
    GuidanceState* g = progress.MatchAndCheckReroute(at, way, &s.speed);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->rerouteRequested, 0) << steps;
    player.Queue(*g);
    if (const std::u16string* street = progress.CurrentStreetName())
      if (streets.empty() || streets.back() != *street) streets.push_back(*street);
    if (const std::u16string* street = progress.NextStreetName())
      if (nextStreets.empty() || nextStreets.back() != *street) nextStreets.push_back(*street);
  }
  EXPECT_LT(steps, 5000);
  EXPECT_EQ(progress.HasArrived(), 1);
  EXPECT_EQ(streets, (std::vector<std::u16string>{u"Arbat", u"Lesnaya", u"Tverskaya"}));
  // The street each turn leads onto; towards the finish, the finish's own street.
  EXPECT_EQ(nextStreets, (std::vector<std::u16string>{u"Lesnaya", u"Tverskaya"}));

  std::string spoken;
  for (const auto& prompt : player.prompts) {
    for (const std::u16string& name : prompt) spoken += Narrow(name) + " ";
    spoken += "| ";
  }
  // The demo drives at 300 to 400 km/h, about 90 m a step: each prompt comes at the first step
  // below its threshold. A step ends on each corner, where the turn counts as passed: the kilometre
  // after the left turn is announced from the corner, as the first leg is from the start.
  EXPECT_EQ(spoken,
            "Follow.ogg 1.ogg kilometer.ogg | "
            "After.ogg 900.ogg Meters.ogg TurnRight.ogg | TurnRight.ogg | "
            "After.ogg 200.ogg Meters.ogg TurnLeft.ogg | TurnLeft.ogg | "
            "Follow.ogg 1.ogg kilometer.ogg | "
            "After.ogg 900.ogg Meters.ogg FinishRoute.ogg | Finish.ogg | ");
  ASSERT_FALSE(player.files.empty());
  EXPECT_EQ(player.files.front(), dir.device() + u"sound\\route\\Follow.ogg");

  // Every prompt file exists in the program folder (one short tone each) and the sound player
  // plays them all, back to back.
  dir.MakeDir("sound");
  dir.MakeDir("sound/route");
  std::ifstream in(std::string(NIVALO_SOURCE_DIR) + "/tests/routing/sound/data/tone_a.ogg",
                   std::ios::binary);
  const std::string tone{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(tone.empty());
  std::set<std::string> names;
  for (const auto& prompt : player.prompts)
    for (const std::u16string& name : prompt) names.insert(Narrow(name));
  for (const std::string& name : names) dir.WriteFile("sound/route/" + name, tone);
  PlayToWav({player.files.front()}, dir.Path("one.wav"));
  PlayToWav(player.files, dir.Path("drive.wav"));
  const size_t one = RecordedBytes(dir, "one.wav");
  ASSERT_GT(one, 0u);
  EXPECT_EQ(RecordedBytes(dir, "drive.wav"), one * player.files.size());
}

}  // namespace
