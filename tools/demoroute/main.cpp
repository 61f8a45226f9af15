// demoroute FOLDER OUTPUT: plans the route of the demo drive in a program folder and saves it
// as OUTPUT, in the layout of "lastroute.idx", the route that start-up restores.
//
// The route goes from the first point of "demo.plt" to its last through every corner of the
// track, so that the drive stays on it; it is built from the maps in "Maps\" and saved by the
// map view exactly as the program saves a route it has planned.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mapdata/map_types.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "platform/files.h"
#include "routing/manual_route.h"
#include "routing/position_filter.h"
#include "routing/track.h"

namespace nivalo {
namespace {

// A turn sharper than this starts a new leg.
constexpr double kCornerDegrees = 20.0;
// Points closer than this (map units, about 120 m north-south) to the last corner belong to the
// same turn: a turn between two track points bends the track at both.
constexpr int64_t kCornerGap = 200;

std::vector<MapPoint> TrackPoints(Track& track) {
  std::vector<MapPoint> points;
  GpsFix fix{};
  while (track.NextPoint(&fix)) {
    const Vector3i p = DegreesToUnits(fix.longitude, fix.latitude, 26);
    const MapPoint at{p.x, p.y};
    if (points.empty() || !(points.back() == at)) points.push_back(at);
  }
  return points;
}

bool Turns(MapPoint a, MapPoint b, MapPoint c) {
  const double x1 = double(b.x) - a.x, y1 = double(b.y) - a.y;
  const double x2 = double(c.x) - b.x, y2 = double(c.y) - b.y;
  const double cross = x1 * y2 - y1 * x2, dot = x1 * x2 + y1 * y2;
  return std::fabs(std::atan2(cross, dot)) > kCornerDegrees * M_PI / 180.0;
}

int64_t Gap(MapPoint a, MapPoint b) { return std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y); }

// The first point, the corners and the last point.
std::vector<MapPoint> RoutePoints(const std::vector<MapPoint>& track) {
  std::vector<MapPoint> out{track.front()};
  for (size_t i = 1; i + 1 < track.size(); ++i)
    if (Turns(track[i - 1], track[i], track[i + 1]) && Gap(track[i], out.back()) > kCornerGap)
      out.push_back(track[i]);
  if (Gap(track.back(), out.back()) > 0) out.push_back(track.back());
  return out;
}

// Removes what opening the maps left in the map folder (the address index and the cross-map
// graph): the program builds its own on its first start, from the maps it then finds.
class CacheFiles {
 public:
  explicit CacheFiles(const std::u16string& mapFolder) {
    for (const char16_t* name : {u"address.idx", u"globadj.idx"}) {
      const std::u16string path = mapFolder + name;
      if (!platform::FileExists(path)) created_.push_back(path);
    }
  }
  ~CacheFiles() {
    for (const std::u16string& path : created_) platform::RemoveFile(path);
  }

 private:
  std::vector<std::u16string> created_;
};

int Run(const std::string& nativeFolder, const std::string& output) {
  std::string native = nativeFolder;
  if (native.empty() || native.back() != '/') native += '/';
  const std::u16string folder = platform::DevicePath(native);
  Track track;
  if (!track.Load(folder + u"demo.plt")) {
    std::fprintf(stderr, "demoroute: %sdemo.plt has no track point\n", native.c_str());
    return 1;
  }
  const std::vector<MapPoint> points = RoutePoints(TrackPoints(track));
  if (points.size() < 2) {
    std::fprintf(stderr, "demoroute: the demo track does not move\n");
    return 1;
  }
  const std::u16string mapFolder = folder + u"Maps\\";
  MapView view(nullptr, nullptr, native, folder);
  {
    CacheFiles caches(mapFolder);
    MapLoadProgress quiet;
    quiet.percent = [](uint32_t) {};
    if (!view.OpenMaps(mapFolder, 6, nullptr, &quiet)) {
      std::fprintf(stderr, "demoroute: no map could be read in %sMaps/\n", native.c_str());
      return 1;
    }
    const RoutePlanner::Inputs in = view.RouteInputs();
    view.Planner().ManualRoute_New(in, points.front(), u"Маршрут №");
    for (size_t i = 1; i < points.size(); ++i) view.Planner().ManualRoute_AddNode(in, points[i]);
  }
  const ManualRoute& route = *view.Planner().GetManualRoute();
  // Every leg must follow the roads: a straight leg means the track left the streets.
  for (size_t i = 0; i + 1 < route.nodes.size(); ++i) {
    if (route.nodes[i].legState != 1) {
      std::fprintf(stderr, "demoroute: no road path from route point %zu to the next\n", i);
      return 1;
    }
  }
  if (route.nodes.size() != points.size() || !route.Save(platform::DevicePath(output))) {
    std::fprintf(stderr, "demoroute: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace nivalo

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demoroute FOLDER OUTPUT\n");
    return 2;
  }
  return nivalo::Run(argv[1], argv[2]);
}
