// A route through a map written with ndmwrite, built from a node path, driven end to end by the
// route demo with guidance every step; the prompts are recorded as the frame tick would queue
// them on the sound player.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/wave_output.h"
#include "routing/road_geometry.h"
#include "routing/route.h"
#include "routing/sound_player.h"
#include "support/temp_folder.h"

namespace {

using namespace nivalo;

// One 360" square just north of the equator, where a metre is 1.6767 units both ways.
constexpr int32_t kCol = 100, kRow = 1;
constexpr uint32_t kSquareSize = 360;
const double kCorner = 67108864.0 / 3600;

MapPoint At(double east, double north) {
  return {int32_t(std::ceil(kCol * kCorner)) + 2000 + int32_t(std::lround(east * 1.6767)),
          int32_t(std::ceil(kRow * kCorner)) + 9000 + int32_t(std::lround(north * 1.6767))};
}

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

// A (start) --1500 m east, Arbat-- B --400 m south, Lesnaya-- C --1000 m east, Tverskaya-- D
TEST(RouteDrive, DemoAlongAFixtureMapSpeaksEveryManoeuvreOnce) {
  ndm::MapSpec m;
  m.level = 26;
  m.squareSize = kSquareSize;
  auto& sq = m.Square(kCol, kRow);
  sq.polylines.push_back({3, {At(0, 0), At(500, 0), At(1500, 0)}, {}, u"Arbat", true, 1, {{0, 0, 0}, {2, 0, 1}}});
  sq.polylines.push_back({3, {At(1500, 0), At(1500, -400)}, {}, u"Lesnaya", true, 2, {{0, 0, 1}, {1, 0, 2}}});
  sq.polylines.push_back({3, {At(1500, -400), At(2500, -400)}, {}, u"Tverskaya", true, 3, {{0, 0, 2}, {1, 0, 3}}});
  m.routing.roads = {{4, 1, 0, 0}, {4, 1, 0, 0}, {4, 1, 0, 0}};
  m.routing.adjacency = {{{1, 1, 1500}},
                         {{1, 0, 1500}, {2, 2, 400}},
                         {{2, 1, 400}, {3, 3, 1000}},
                         {{3, 2, 1000}}};
  ndm::FileSpec f;
  f.maps.push_back(std::move(m));
  testing_support::TempFolder dir;
  std::string error;
  ASSERT_TRUE(ndm::WriteFile(f, dir.Path("town.ndm"), &error)) << error;
  MapFileContents contents;
  ASSERT_TRUE(ReadMapFile(dir.device() + u"town.ndm", MapLoadOptions{}, contents));
  ASSERT_FALSE(contents.maps.empty());
  MapFile& map = *contents.maps[0];
  ASSERT_TRUE(map.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));

  Route route;
  route.InitCellIndex({kSquareSize});
  const std::vector<GraphEdge> path = {{1, 0, 0}, {1, 1, 1500}, {2, 2, 400}, {3, 3, 1000}};
  ASSERT_TRUE(RouteFromNodeX(map, ndm::CellId(kCol, kRow, 3600), path, route.points,
                             route.streetNames, nullptr));
  ASSERT_EQ(route.points.count(), 5u);
  route.ComputeManoeuvres();
  EXPECT_NEAR(route.totalLength, 2900, 5);
  route.progressMode = 1;
  ASSERT_TRUE(route.StartGuidance(nullptr, nullptr, nullptr));

  RecordingPlayer player(dir.device());
  std::vector<std::u16string> streets;
  int steps = 0;
  for (; steps < 5000; ++steps) {
    RouteDemoStep s;
    route.DemoStep(s, {0, 0});
    if (s.state == RouteDemoStep::kNone) break;
    GuidanceState* g = route.MatchAndCheckReroute({s.position.x, s.position.y}, {0, 0}, &s.speed);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->rerouteRequested, 0) << steps;
    player.Queue(*g);
    if (const std::u16string* street = route.CurrentStreetName())
      if (streets.empty() || streets.back() != *street) streets.push_back(*street);
  }
  EXPECT_LT(steps, 5000);
  EXPECT_EQ(route.arrived, 1);
  EXPECT_EQ(streets, (std::vector<std::u16string>{u"Arbat", u"Lesnaya", u"Tverskaya"}));

  std::string spoken;
  for (const auto& prompt : player.prompts) {
    for (const std::u16string& name : prompt) spoken += Narrow(name) + " ";
    spoken += "| ";
  }
  // The demo drives at 300 to 400 km/h, about 90 m a step: each prompt comes at the first step
  // below its threshold, so the first step past a turn is already 100 m into the next leg.
  EXPECT_EQ(spoken,
            "Follow.ogg 1.ogg kilometer.ogg | "
            "After.ogg 900.ogg Meters.ogg TurnRight.ogg | TurnRight.ogg | "
            "After.ogg 200.ogg Meters.ogg TurnLeft.ogg | TurnLeft.ogg | "
            "After.ogg 800.ogg Meters.ogg FinishRoute.ogg | Finish.ogg | ");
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
