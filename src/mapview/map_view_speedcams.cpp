// The camera ahead of the vehicle and its warning. Products of map-unit differences are 64-bit:
// a camera and a position far apart (or a large zone) must not wrap into a false "near".
#include <climits>
#include <cmath>
#include <numbers>
#include <cstdlib>

#include "mapview/map_view.h"
#include "routing/route_geometry.h"
#include "routing/speed_camera_set.h"

namespace nivalo {
namespace {

// tan 7.5 degrees: half the width of the corridor a camera watches, per unit of its axis.
const double kCorridor =
    std::sin(15.0 * std::numbers::pi / 180.0) / (1.0 + std::cos(15.0 * std::numbers::pi / 180.0));

struct CameraGeometry {
  int64_t dx = 0, dy = 0;  // from the camera to the position, x in the y unit
  int64_t zone = 0;        // zone radius in map units
  int64_t ax = 0, ay = 0;  // axis the camera watches, zone long
};

CameraGeometry Geometry(const SpeedCamera& c, const Vector3i& p, double unitsPerMetre, float f) {
  CameraGeometry g;
  g.dx = int64_t((double(p.x) - c.x) * f);
  g.dy = int64_t(p.y) - c.y;
  g.zone = int64_t(unitsPerMetre * (double(c.extraRadius) + 600.0));
  const double a = (90.0 - c.Direction()) * std::numbers::pi / 180.0;
  g.ax = int64_t(double(g.zone) * std::cos(a));
  g.ay = int64_t(double(g.zone) * std::sin(a));
  return g;
}

// Whether the position lies within zone * tan 7.5 degrees of the camera's line along its axis.
bool InCorridor(const CameraGeometry& g, bool strict) {
  const int64_t kx = int64_t(double(g.ax) * kCorridor), ky = int64_t(double(g.ay) * kCorridor);
  const int64_t cross = std::llabs(ky * g.dx - kx * g.dy);
  const int64_t width = kx * kx + ky * ky;
  return strict ? cross < width : cross <= width;
}

double DistanceMetres(const Vector3i& p, const SpeedCamera& c, uint8_t zoom) {
  return CentralAngleAt({p.x, p.y}, {c.x, c.y}, zoom) * kEarthRadius;
}

}  // namespace

bool MapView::CheckSpeedCameras(MapObjectInfo* ahead) {
  const PositionFilter& positionFilter = tracker_.Filter();
  if (!speedCameras || !positionFilter.HasHistory()) return false;
  const float h = tracker_.StickRadius() < 1 && !tracker_.StickToRoute()
                      ? positionFilter.LastHeading()
                      : positionFilter.LastSmoothedHeading();
  const double r = double(h) * std::numbers::pi / 180.0;
  const PointF direction{float(std::cos(r)), float(std::sin(r))};
  if (FindCameraAhead(positionFilter.Current(), direction, positionFilter.LastSpeed(), 600.0f,
                      ahead)) {
    const int32_t before = speedCameras->GetCurrentIndex();
    const SpeedCamera* camera = aheadCamera;
    speedCameras->SelectItem(camera);
    if (speedCameras->GetCurrentIndex() != before)
      speedCameras->Warn(*camera, int32_t(ahead->distance));
    return true;
  }
  speedCameras->ClearCurrent();
  return false;
}

bool MapView::FindCameraAhead(const Vector3i& p, PointF d, float speedKmh, float radiusMetres,
                              MapObjectInfo* ahead) {
  if (!ahead || !speedCameras) return false;
  const double u = std::ldexp(kUnitsPerMetreAtZoom0, Cam().zoomExponent);
  const float f = Cam().cosLatitude;

  // A slow vehicle keeps its camera while it stays inside the camera's zone.
  if (aheadCamera && speedKmh < 10.0f) {
    const CameraGeometry g = Geometry(*aheadCamera, p, u, f);
    const int64_t r2 = g.zone * g.zone;
    const int64_t d2 = g.dx * g.dx + g.dy * g.dy;
    const int64_t along = g.ax * g.dx + g.ay * g.dy;
    bool valid = false;
    if (d2 < r2) {
      switch (aheadCamera->directionType) {
        case 0: valid = true; break;
        case 1: valid = along >= 1 && std::llabs(along) < r2 && InCorridor(g, true); break;
        case 2: valid = std::llabs(along) < r2 && InCorridor(g, true); break;
        default: break;
      }
    }
    if (valid) {
      ahead->distance = float(DistanceMetres(p, *aheadCamera, Cam().zoomExponent));
      return true;
    }
  }

  ahead->Reset();
  aheadCamera = nullptr;
  int32_t hc = int32_t(90.0f - tracker_.Heading()) % 360;
  const int64_t vx = int64_t(d.x * 1000.0f), vy = int64_t(d.y * 1000.0f);
  const int64_t ru = int64_t(u * radiusMetres);
  int64_t bestD2 = INT64_MAX;
  const SpeedCamera* best = nullptr;
  for (const auto& item : speedCameras->Items()) {
    const auto* c = static_cast<const SpeedCamera*>(item.get());
    const CameraGeometry g = Geometry(*c, p, u, f);
    if (std::llabs(g.dx) > ru || std::llabs(g.dy) > ru) continue;
    const int64_t d2 = g.dx * g.dx + g.dy * g.dy;
    if (d2 > ru * ru || d2 > bestD2 || d2 > g.zone * g.zone) continue;
    bool take = d2 == 0;
    if (!take) {
      const int64_t m = vx * g.dx + vy * g.dy;
      if (m >= 1) continue;  // behind the vehicle
      switch (c->directionType) {
        case 0:
          if (-m > g.zone * 1000) continue;
          take = std::llabs(vy * g.dx - vx * g.dy) <= int64_t(double(g.zone) * 1000.0 * kCorridor);
          break;
        case 1:
          if (g.ax * vx + g.ay * vy > 0) continue;  // watches the way the vehicle goes
          [[fallthrough]];
        case 2: {
          const int32_t diff = int32_t(c->Direction()) - hc;
          const int32_t angle = std::abs(diff - 360 * (diff / 360));
          if (angle >= 31 && angle <= 149) continue;
          if (std::llabs(g.ax * g.dx + g.ay * g.dy) > g.zone * g.zone) continue;
          take = InCorridor(g, false);
          break;
        }
        default: take = true; break;
      }
    }
    if (!take) continue;
    best = c;
    bestD2 = d2;
    if (d2 == 0) break;
  }
  if (!best) return false;
  aheadCamera = best;
  ahead->point = {best->x, best->y, 0};
  ahead->distance = float(DistanceMetres(p, *best, Cam().zoomExponent));
  ahead->Set(best->speedText.c_str(), nullptr, nullptr);
  return true;
}

int MapView::LoadSpeedCameras(std::u16string_view path) {
  if (!speedCameras) return 0;
  speedCameras->SetSoundFolder(speedCameraFolder);
  return speedCameras->Load(std::u16string(path)) ? 1 : 0;
}

}  // namespace nivalo
