// The demo town of the default program folder: three map files that meet at shared border
// columns (west, centre and east of the town, each its own town for the address search), with
// named streets and houses, one-way streets, a roundabout, a turn restriction, a river, parks
// and a lake, POIs, the speed cameras standing on its streets and a drive through all three
// maps for the route demonstration.
#pragma once
#include <string>
#include <vector>

#include "ndmwrite/ndm_writer.h"

namespace nivalo::ndm {

struct DemoCamera {
  int32_t x = 0, y = 0;  // level-26 units
  int32_t type = 1;
  int32_t speed = 0;
  int32_t dirType = 0;
  int32_t direction = 0;
};

struct DemoTown {
  std::vector<std::pair<std::string, FileSpec>> maps;  // file name, content
  std::vector<DemoCamera> cameras;
  std::vector<MapPoint> drive;  // one point a second
};

DemoTown BuildDemoTown();

// Writes "Maps/<name>.ndm", "speedcam.txt" and "demo.plt" into a native folder ending in '/'.
bool WriteDemoTown(const std::string& folder, std::string* error);

// The text of "speedcam.txt" and "demo.plt" for the town.
std::string SpeedCamText(const DemoTown& town);
std::string DemoTrackText(const DemoTown& town);

}  // namespace nivalo::ndm
