#include "ndmwrite/demo_town.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ndmwrite/synthetic.h"

namespace nivalo::ndm {

namespace {

// Each map is a grid of kColumns x kRows street crossings; neighbouring maps share a column
// (kColumns - 1 apart), which carries their border nodes.
constexpr int kMaps = 3;
constexpr int kColumns = 5, kRows = 4;
constexpr int kStep = kColumns - 1;
constexpr int32_t kSpacing = 800;  // about 270 m east-west and 480 m north-south here
constexpr uint32_t kSquareSize = 36;
// Off the square borders, so that no crossing lies on one.
constexpr int32_t kOriginX = 7009148 + 80, kOriginY = 10383233 + 80;
constexpr double kUnitsPerDegree = double(1u << 26) / 360.0;
constexpr double kEarthRadius = 6.37e6;

// Road ids of SyntheticGrid: rows first, then columns.
uint32_t RowRoad(int r) { return uint32_t(1 + r); }
uint32_t ColumnRoad(int c) { return uint32_t(1 + kRows + c); }

const char16_t* const kRowNames[kRows] = {u"Набережная улица", u"Садовая улица",
                                          u"Центральная улица", u"Лесная улица"};
const char16_t* const kColumnNames[kMaps * kStep + 1] = {
    u"Школьная улица",  u"Почтовая улица",  u"Молодёжная улица", u"Полевая улица",
    u"Речная улица",    u"Заводская улица", u"Парковая улица",   u"Луговая улица",
    u"Озёрная улица",   u"Сиреневая улица", u"Вокзальная улица", u"Рябиновая улица",
    u"Берёзовая улица"};
const char16_t* const kTowns[kMaps] = {u"Нивальск", u"Заречный", u"Озёрск"};
constexpr uint32_t kMainStreetRow = 2;

// Map types of the town (the styles and "typesdesc.xml" name them).
constexpr uint16_t kTypeMainStreet = 2, kTypeStreet = 3, kTypeRoundabout = 12, kTypeRiver = 0x1f;
constexpr uint16_t kTypeBuilding = 0x13, kTypePark = 0x14, kTypeLake = 0x3c;

MapPoint GridPoint(double gc, double gr) {
  return {kOriginX + int32_t(std::lround(gc * kSpacing)), kOriginY + int32_t(std::lround(gr * kSpacing))};
}

int32_t CellOf(int32_t v) {
  double u = double(1u << 26) / double(kArcSecondsPerCircle / kSquareSize);
  return int32_t(v / u) - (v < 0 ? 1 : 0);
}

// Objects that are not roads go into the square of their south-west corner.
SquareData& SquareOf(MapSpec& m, const std::vector<MapPoint>& points) {
  int32_t x = points[0].x, y = points[0].y;
  for (const MapPoint& p : points) x = std::min(x, p.x), y = std::min(y, p.y);
  return m.Square(CellOf(x), CellOf(y));
}

std::vector<MapPoint> Rect(double c0, double r0, double c1, double r1) {
  return {GridPoint(c0, r0), GridPoint(c1, r0), GridPoint(c1, r1), GridPoint(c0, r1)};
}

double MetresBetween(MapPoint a, MapPoint b) {
  double lat = (a.y + b.y) * 0.5 / kUnitsPerDegree * M_PI / 180.0;
  double dx = (b.x - a.x) / kUnitsPerDegree * M_PI / 180.0 * std::cos(lat);
  double dy = (b.y - a.y) / kUnitsPerDegree * M_PI / 180.0;
  return std::sqrt(dx * dx + dy * dy) * kEarthRadius;
}

uint32_t BlockLength(bool eastWest) {
  MapPoint a = GridPoint(0, 0);
  return uint32_t(std::lround(MetresBetween(a, eastWest ? GridPoint(1, 0) : GridPoint(0, 1))));
}

void NameStreets(MapSpec& m, int offset) {
  for (auto& [cell, square] : m.squares) {
    for (Polyline& line : square.polylines) {
      if (line.roadId <= uint32_t(kRows)) {
        uint32_t row = line.roadId - 1;
        line.name = kRowNames[row];
        line.type = row == kMainStreetRow ? kTypeMainStreet : kTypeStreet;
      } else {
        line.name = kColumnNames[offset + int(line.roadId) - 1 - kRows];
        line.type = kTypeStreet;
      }
    }
  }
  m.routing.roads[kMainStreetRow] = RoadRecord{2, 1, 0, 0};
}

// Real block lengths in metres instead of the synthetic grid's unit cost.
void SetLengths(Routing& g) {
  uint32_t eastWest = BlockLength(true), northSouth = BlockLength(false);
  for (uint32_t node = 0; node < g.adjacency.size(); ++node)
    for (GraphEdge& e : g.adjacency[node])
      e.length = (e.node / kColumns == node / kColumns) ? eastWest : northSouth;
}

// One-way: only the edges in the sense of travel stay, and the road says so.
void MakeOneWay(Routing& g, int row, bool eastbound) {
  uint32_t road = RowRoad(row);
  for (uint32_t node = 0; node < g.adjacency.size(); ++node) {
    auto& edges = g.adjacency[node];
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [&](const GraphEdge& e) {
                                 return e.road == road && ((e.node > node) != eastbound);
                               }),
                edges.end());
  }
  g.roads[road - 1].flags |= 1;
}

// Border nodes on the given columns, each linked to the others with the in-map cost of the
// way between them (along the streets of the grid).
void AddBorders(Routing& g, const std::vector<int>& columns, int offset) {
  struct B {
    uint32_t id;
    int c, r;
  };
  std::vector<B> border;
  for (int c : columns)
    for (int r = 0; r < kRows; ++r) border.push_back({GridNode(kColumns, c, r), c, r});
  uint32_t eastWest = BlockLength(true), northSouth = BlockLength(false), bound = 0;
  for (const B& a : border) {
    MapPoint p = GridPoint(offset + a.c, a.r);
    g.borderNodes.push_back({a.id, p.x, p.y});
    std::vector<AdjNodeLink> links;
    for (const B& b : border) {
      if (b.id == a.id) continue;
      uint32_t cost = eastWest * uint32_t(std::abs(a.c - b.c)) + northSouth * uint32_t(std::abs(a.r - b.r));
      links.push_back({0, b.id, cost});
      bound = std::max(bound, cost);
    }
    g.borderLinks.push_back({a.id, links});
  }
  g.word40 = bound;
}

// How far a house point stands from the middle of its street: beside it, on its own side of
// the road, so that the street is the nearest road to it and a route to it ends there.
constexpr double kHouseSetback = 15.0;  // metres

// Houses on both sides of every block, odd numbers on the left of the street's direction.
AddressStreet StreetAddress(const std::u16string& name, MapPoint from, MapPoint to, int blocks) {
  AddressStreet s;
  s.name = name;
  MapPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
  s.point = AddressPoint{0, name, mid.x, mid.y};
  // The street's left, in metres on the ground, turned back into map units.
  const double unitsPerMetre = kUnitsPerDegree * 180.0 / M_PI / kEarthRadius;
  const double stretch = 1.0 / std::cos(mid.y / kUnitsPerDegree * M_PI / 180.0);
  const double east = (to.x - from.x) / stretch, north = to.y - from.y;
  const double length = std::hypot(east, north);
  const double leftX = -north / length * kHouseSetback * unitsPerMetre * stretch;
  const double leftY = east / length * kHouseSetback * unitsPerMetre;
  for (int k = 0; k < blocks * 2; ++k) {
    double t = (k + 0.5) / (blocks * 2);
    int32_t x = from.x + int32_t(std::lround((to.x - from.x) * t));
    int32_t y = from.y + int32_t(std::lround((to.y - from.y) * t));
    for (int s2 = 0; s2 < 2; ++s2) {
      const double side = s2 == 0 ? 1.0 : -1.0;
      int number = k * 2 + 1 + s2;
      std::u16string text;
      for (char ch : std::to_string(number)) text += char16_t(ch);
      s.houses.push_back(AddressPoint{0, text, x + int32_t(std::lround(side * leftX)),
                                      y + int32_t(std::lround(side * leftY))});
    }
  }
  return s;
}

struct PoiSpec {
  int map;
  double c, r;  // in global grid columns and rows
  uint16_t type;
  const char16_t* name;
};

const PoiSpec kPois[] = {
    {0, 0.5, 1.5, 0x2f01, u"АЗС «Север»"},     {0, 1.5, 2.5, 0x2a00, u"Кафе «Берёзка»"},
    {0, 2.5, 0.5, 0x2e00, u"Магазин «Продукты»"}, {0, 3.5, 2.5, 0x3002, u"Городская больница"},
    {1, 4.5, 2.5, 0x2c00, u"Краеведческий музей"}, {1, 5.5, 1.5, 0x2b00, u"Гостиница «Заречье»"},
    {1, 6.5, 2.5, 0x3001, u"Отделение полиции"},  {1, 7.5, 0.5, 0x2f01, u"АЗС «Мост»"},
    {2, 9.5, 2.5, 0x2f08, u"Вокзал"},            {2, 10.5, 1.5, 0x2a00, u"Ресторан «Озеро»"},
    {2, 11.5, 2.5, 0x2e00, u"Торговый центр"},   {2, 8.5, 0.5, 0x2b00, u"Гостевой дом"},
};

// A roundabout around the crossing (c, r) of the map: the crossing becomes a ring of four
// nodes (ids from `firstId`) joined one-way anticlockwise, and the four streets end at it.
void AddRoundabout(MapSpec& m, int offset, int c, int r, uint32_t firstId) {
  Routing& g = m.routing;
  uint32_t centre = GridNode(kColumns, c, r);
  const double k = 0.15;  // ring radius in blocks
  // East, north, west, south: anticlockwise.
  const double dc[4] = {k, 0, -k, 0}, dr[4] = {0, k, 0, -k};
  uint32_t ring[4];
  for (int i = 0; i < 4; ++i) ring[i] = firstId + uint32_t(i);
  g.adjacency.resize(firstId + 4);
  g.roads.push_back(RoadRecord{4, 1, 1, 0});
  uint32_t ringRoad = uint32_t(g.roads.size());
  // The streets' edges to and from the centre move to the ring node on their side.
  auto sideOf = [&](uint32_t other) {
    int oc = int(other % kColumns), orr = int(other / kColumns);
    if (oc > c) return 0;
    if (orr > r) return 1;
    if (oc < c) return 2;
    return 3;
  };
  uint32_t ringLength = uint32_t(std::lround(MetresBetween(GridPoint(0, 0), GridPoint(k, k))));
  for (GraphEdge e : g.adjacency[centre]) {
    int s = sideOf(e.node);
    g.adjacency[ring[s]].push_back(e);
  }
  g.adjacency[centre].clear();
  for (uint32_t node = 0; node < firstId; ++node)
    for (GraphEdge& e : g.adjacency[node])
      if (e.node == centre) e.node = ring[sideOf(node)];
  for (int i = 0; i < 4; ++i) g.adjacency[ring[i]].push_back({ringRoad, ring[(i + 1) % 4], ringLength});
  // Geometry: street polylines through the centre are cut there, and each part ends at the
  // ring node on its side.
  MapPoint centreP = GridPoint(offset + c, r);
  auto sideOfPoint = [&](MapPoint other) {
    return other.x > centreP.x ? 0 : other.y > centreP.y ? 1 : other.x < centreP.x ? 2 : 3;
  };
  for (auto& [cell, square] : m.squares) {
    std::vector<Polyline> parts;
    for (Polyline& line : square.polylines) {
      auto hit = std::find_if(line.links.begin(), line.links.end(),
                              [&](const NodeLink& l) { return l.nodeId == centre; });
      if (hit == line.links.end()) {
        parts.push_back(std::move(line));
        continue;
      }
      size_t i = hit->pointIndex;
      if (i > 0) {
        Polyline before = line;
        before.points.resize(i + 1);
        before.links.assign(line.links.begin(), hit + 1);
        int s = sideOfPoint(line.points[i - 1]);
        before.points[i] = GridPoint(offset + c + dc[s], r + dr[s]);
        before.links.back().nodeId = ring[s];
        parts.push_back(std::move(before));
      }
      if (i + 1 < line.points.size()) {
        Polyline after = line;
        after.points.assign(line.points.begin() + long(i), line.points.end());
        after.links.assign(hit, line.links.end());
        for (NodeLink& l : after.links) l.pointIndex = uint16_t(l.pointIndex - i);
        int s = sideOfPoint(line.points[i + 1]);
        after.points[0] = GridPoint(offset + c + dc[s], r + dr[s]);
        after.links.front().nodeId = ring[s];
        parts.push_back(std::move(after));
      }
    }
    square.polylines = std::move(parts);
  }
  Polyline circle;
  circle.type = kTypeRoundabout;
  circle.name = u"площадь Победы";
  circle.hasLinks = true;
  circle.roadId = ringRoad;
  for (int i = 0; i <= 8; ++i) {
    double a = M_PI * 2.0 * i / 8.0;
    if (i % 2 == 0) circle.links.push_back({uint16_t(i), 0, ring[(i / 2) % 4]});
    circle.points.push_back(GridPoint(offset + c + k * std::cos(a), r + k * std::sin(a)));
  }
  // The last point closes the ring on the first node; links must stay unique per point.
  circle.links.back().nodeId = ring[0];
  SquareOf(m, circle.points).polylines.push_back(std::move(circle));
  // The centre stays a node of the file without edges: nothing links it any more.
}

FileSpec TownMap(int index) {
  int offset = index * kStep;
  GridOptions o;
  o.originX = kOriginX + offset * kSpacing;
  o.originY = kOriginY;
  o.spacing = kSpacing;
  o.squareSize = kSquareSize;
  FileSpec spec = SyntheticGrid(kColumns, kRows, o);
  spec.fileId = uint32_t(21 + index);
  MapSpec& m = spec.maps[0];
  NameStreets(m, offset);
  SetLengths(m.routing);

  std::vector<int> borderColumns;
  if (index > 0) borderColumns.push_back(0);
  if (index + 1 < kMaps) borderColumns.push_back(kColumns - 1);
  AddBorders(m.routing, borderColumns, offset);

  if (index == 0) MakeOneWay(m.routing, 0, true);            // the embankment, eastbound
  if (index == 2) MakeOneWay(m.routing, kRows - 1, false);   // the forest street, westbound
  if (index == 1) {
    // No left turn from the garden street (eastbound) into the park street (northbound).
    uint32_t via = GridNode(kColumns, 2, 1);
    m.routing.restrictions.push_back(
        {GridNode(kColumns, 1, 1), via, GridNode(kColumns, 2, 2), RowRoad(1), ColumnRoad(2)});
  }
  if (index == 2) AddRoundabout(m, offset, 2, 1, uint32_t(kColumns * kRows));

  // River between the third and fourth columns of the first map, with the streets on bridges.
  if (index == 0) {
    Polyline river;
    river.type = kTypeRiver;
    river.name = u"река Нива";
    for (int i = 0; i <= 8; ++i) {
      double r = -0.4 + i * (kRows - 1 + 0.8) / 8.0;
      river.points.push_back(GridPoint(3.45 + 0.12 * std::sin(i * 1.3), r));
    }
    SquareOf(m, river.points).polylines.push_back(std::move(river));
  }
  // Parks, a lake and the buildings along the main street.
  auto area = [&](uint16_t type, const char16_t* name, std::vector<MapPoint> pts) {
    Polygon p;
    p.type = type;
    p.name = name;
    p.points = std::move(pts);
    SquareOf(m, p.points).polygons.push_back(std::move(p));
  };
  if (index == 0) area(kTypePark, u"Городской парк", Rect(1.15, 1.15, 1.85, 1.85));
  if (index == 1) area(kTypePark, u"Сквер", Rect(offset + 2.15, 2.15, offset + 2.85, 2.85));
  if (index == 2) {
    std::vector<MapPoint> lake;
    for (int i = 0; i < 12; ++i) {
      double a = M_PI * 2.0 * i / 12.0;
      lake.push_back(GridPoint(offset + 2.5 + 0.32 * std::cos(a), 2.5 + 0.3 * std::sin(a)));
    }
    area(kTypeLake, u"озеро Светлое", lake);
  }
  for (int c = 0; c < kColumns - 1; ++c)
    for (double side : {0.1, -0.22})
      area(kTypeBuilding, u"", Rect(offset + c + 0.2, kMainStreetRow + side, offset + c + 0.45,
                                    kMainStreetRow + side + 0.12));

  for (const PoiSpec& p : kPois)
    if (p.map == index) {
      MapPoint at = GridPoint(p.c, p.r);
      m.Square(CellOf(at.x), CellOf(at.y)).pois.push_back({p.type, at, p.name});
    }

  // The address section: one town per map.
  AddressCity city;
  city.name = kTowns[index];
  MapPoint centre = GridPoint(offset + kStep / 2.0, (kRows - 1) / 2.0);
  city.cityPoints.push_back(AddressPoint{4, u"", centre.x, centre.y});
  for (int r = 0; r < kRows; ++r)
    city.streets.push_back(StreetAddress(kRowNames[r], GridPoint(offset, r),
                                         GridPoint(offset + kStep, r), kStep));
  for (int c = 0; c < kColumns; ++c)
    city.streets.push_back(StreetAddress(kColumnNames[offset + c], GridPoint(offset + c, 0),
                                         GridPoint(offset + c, kRows - 1), kRows - 1));
  AddressRegion region{u"Демонстрационный район", {city}, false};
  m.address = Address{{AddressCountry{u"Россия", {region}}}};
  return spec;
}

// The drive: along streets from the west town through the centre to the east town, at 40 km/h.
std::vector<MapPoint> Drive() {
  const double corners[][2] = {{0, 3}, {0, 1}, {7, 1}, {7, 2}, {12, 2}, {12, 0}};
  const double speed = 40.0 / 3.6;
  std::vector<MapPoint> out;
  out.push_back(GridPoint(corners[0][0], corners[0][1]));
  double carry = 0;
  for (size_t i = 1; i < std::size(corners); ++i) {
    MapPoint a = GridPoint(corners[i - 1][0], corners[i - 1][1]);
    MapPoint b = GridPoint(corners[i][0], corners[i][1]);
    double length = MetresBetween(a, b);
    double s = speed - carry;
    for (; s <= length; s += speed) {
      double t = s / length;
      out.push_back({a.x + int32_t(std::lround((b.x - a.x) * t)), a.y + int32_t(std::lround((b.y - a.y) * t))});
    }
    carry = length - (s - speed);
  }
  out.push_back(GridPoint(corners[std::size(corners) - 1][0], corners[std::size(corners) - 1][1]));
  return out;
}

std::string Degrees(int32_t units) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7f", (units + 0.5) / kUnitsPerDegree);
  return buf;
}

}  // namespace

DemoTown BuildDemoTown() {
  DemoTown town;
  const char* const names[kMaps] = {"nivalsk", "zarechny", "ozyorsk"};
  for (int i = 0; i < kMaps; ++i) town.maps.emplace_back(names[i], TownMap(i));
  auto at = [](double c, double r) { return GridPoint(c, r); };
  // On the drive: a 40 km/h camera on the garden street, a red-light camera before the turn
  // onto the main street, a 60 km/h camera watching eastbound traffic on the main street.
  MapPoint p = at(1.6, 1);
  town.cameras.push_back({p.x, p.y, 2, 40, 0, 90});
  p = at(7, 1.7);
  town.cameras.push_back({p.x, p.y, 3, 0, 0, 0});
  p = at(9.6, 2);
  town.cameras.push_back({p.x, p.y, 1, 60, 2, 90});
  // Off the drive: a section control and a police post.
  p = at(5, 0.5);
  town.cameras.push_back({p.x, p.y, 4, 50, 0, 0});
  p = at(10.5, 0);
  town.cameras.push_back({p.x, p.y, 5, 0, 0, 270});
  town.drive = Drive();
  return town;
}

std::string SpeedCamText(const DemoTown& town) {
  std::string text = "X,Y,TYPE,SPEED,DIRTYPE,DIRECTION\r\n";
  for (const DemoCamera& c : town.cameras)
    text += Degrees(c.x) + "," + Degrees(c.y) + "," + std::to_string(c.type) + "," +
            std::to_string(c.speed) + "," + std::to_string(c.dirType) + "," +
            std::to_string(c.direction) + ",\r\n";
  return text;
}

std::string DemoTrackText(const DemoTown& town) {
  std::string text =
      "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
      "Reserved 3\r\n0,2,255,Demo drive,0,0,2,8421376\r\n" +
      std::to_string(town.drive.size()) + "\r\n";
  // 17 December 2026, 12:00 local, one point a second.
  const double start = 46373.5;
  for (size_t i = 0; i < town.drive.size(); ++i) {
    char date[64];
    std::snprintf(date, sizeof date, "%.7f", start + double(i) / 86400.0);
    text += Degrees(town.drive[i].y) + "," + Degrees(town.drive[i].x) + ",0,492," + date + ",,\r\n";
  }
  return text;
}

bool WriteDemoTown(const std::string& folder, std::string* error) {
  DemoTown town = BuildDemoTown();
  std::error_code ec;
  std::filesystem::create_directories(folder + "Maps", ec);
  std::vector<const FileSpec*> files;
  for (auto& [name, spec] : town.maps) files.push_back(&spec);
  if (!CheckUniqueFileIds(files, error)) return false;
  for (auto& [name, spec] : town.maps)
    if (!WriteFile(spec, folder + "Maps/" + name + ".ndm", error)) return false;
  for (auto [file, text] : {std::pair{"speedcam.txt", SpeedCamText(town)},
                            std::pair{"demo.plt", DemoTrackText(town)}}) {
    std::ofstream out(folder + file, std::ios::binary);
    out << text;
    if (!out) {
      if (error) *error = std::string("cannot write ") + file;
      return false;
    }
  }
  return true;
}

}  // namespace nivalo::ndm
