/*
 * Serialises a FileSpec into the bytes of a map file, checking limits on the way. Write lays out a
 * fixed header, the character table, one index block per map, then the squares of all maps, and
 * last each map's routing and optional address section. Offsets that are not yet known are written
 * as placeholders and patched once the target's position is reached, so the order of writing is
 * part of the format. The helpers share one Bytes object over the output vector and report a
 * broken rule by throwing Failure, which Write turns into a false result and an error text.
 * WriteFile adds the step to disk.
 */
#include "ndmwrite/ndm_writer.h"
#include "mapdata/map_types.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

namespace nivalo::ndm {

namespace {

// Appends little-endian values to a vector it does not own. Positions are offsets from the start
// of that vector, which equal file offsets because Write clears it first.
class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
  uint32_t pos() const { return uint32_t(out_.size()); }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void Raw(const char* s, size_t n) { out_.insert(out_.end(), s, s + n); }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // Overwrites four bytes that were already appended; the vector is not grown, so the placeholder
  // must have been written before.
  void Patch32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(v >> (8 * i));
  }
  void Text(const std::u16string& s) {
    for (char16_t c : s) U16(c);
  }
  // Values below 0x80 take one byte; larger ones take two, high byte first, with the top bit as
  // the marker. 300 (0x12C) becomes 0x81 0x2C. Only 15 bits fit, so callers must keep v at or
  // below 32767, as WritePoint does.
  void Packed(uint32_t v) {
    if (v < 0x80) {
      U8(uint8_t(v));
    } else {
      U8(uint8_t(0x80 | (v >> 8)));
      U8(uint8_t(v));
    }
  }

 private:
  std::vector<uint8_t>& out_;
};

// Carries the error text from any depth of the helpers up to the catch in Write.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

std::string Where(size_t map, int32_t col, int32_t row) {
  char b[96];
  std::snprintf(b, sizeof b, "map %zu square (%d, %d)", map, col, row);
  return b;
}

// Square objects store the name length in bytes in a single byte: 127 code units make 254, while
// 128 would make 256 and wrap to 0.
void CheckName(const std::u16string& name, const std::string& where) {
  if (name.size() > 127) Fail(where + ": name longer than 127 code units");
}

// Level-L value of a level-26 coordinate; it must lie on the level's grid.
int64_t ToLevel(int32_t v, int shift, const std::string& where) {
  // Low bits that the shift would drop must be zero, so no precision is lost. At level 24 the
  // shift is 2: 12 becomes 3, and 13 fails. The cast to unsigned makes the mask work on negative
  // coordinates too.
  if (shift > 0 && (uint32_t(v) & ((1u << shift) - 1)) != 0) Fail(where + ": point off the level grid");
  return int64_t(v) >> shift;
}

struct BlockGeometry {
  int64_t baseX = 0, baseY = 0;
};

// Stores the point as its distance from the square's base, in level units. The base is a minimum,
// so the distance is not negative, and the upper limit means one square's objects may span at most
// 32767 units on each axis.
void WritePoint(Bytes& w, MapPoint p, const BlockGeometry& g, int shift, const std::string& where) {
  int64_t x = ToLevel(p.x, shift, where) - g.baseX, y = ToLevel(p.y, shift, where) - g.baseY;
  if (x < 0 || x > 32767 || y < 0 || y > 32767) Fail(where + ": packed value outside 0..32767");
  w.Packed(uint32_t(x));
  w.Packed(uint32_t(y));
}

// Works in two passes: the first finds the base over all the points, the second writes the objects
// relative to it. The base stands in the block header, ahead of the objects, so it has to be
// complete before anything is written.
void WriteSquare(Bytes& w, const MapSpec& m, const SquareData& sq, int shift, const std::string& where) {
  // The base is the smallest level-L coordinate of the square's objects.
  bool any = false;
  BlockGeometry g;
  auto see = [&](MapPoint p) {
    int64_t x = ToLevel(p.x, shift, where), y = ToLevel(p.y, shift, where);
    // The first point replaces the initial zeros; otherwise a square with only positive
    // coordinates would keep base 0 and its distances could exceed the packed range. A square
    // without points keeps base (0, 0).
    if (!any) {
      g = {x, y};
      any = true;
    }
    g.baseX = std::min(g.baseX, x);
    g.baseY = std::min(g.baseY, y);
  };
  for (const Poi& p : sq.pois) see(p.point);
  for (const Polyline& l : sq.polylines)
    for (MapPoint p : l.points) see(p);
  for (const Polygon& pg : sq.polygons)
    for (MapPoint p : pg.points) see(p);
  if (g.baseX < INT32_MIN || g.baseX > INT32_MAX || g.baseY < INT32_MIN || g.baseY > INT32_MAX)
    Fail(where + ": base outside i32");
  w.Raw("BLCK", 4);
  w.U32(uint32_t(sq.pois.size()));
  w.U32(uint32_t(sq.polylines.size()));
  w.U32(uint32_t(sq.polygons.size()));
  w.U32(0);
  w.U32(uint32_t(int32_t(g.baseX)));
  w.U32(uint32_t(int32_t(g.baseY)));
  (void)m;
  // The bodies follow as polylines, POIs, polygons, which differs from the order of the counts in
  // the header (POIs, polylines, polygons).
  for (const Polyline& l : sq.polylines) {
    CheckName(l.name, where);
    if (l.points.empty() || l.points.size() > 0xFFFF) Fail(where + ": polyline point count");
    if (!l.values.empty() && l.values.size() != l.points.size())
      Fail(where + ": polyline values do not match its points");
    // The low bits give the kind of object: 1 for a POI, 2 for a polyline, 3 for a polygon. 0x40
    // announces per-point values here and the extra field on a polygon; 0x20 announces the road id
    // and links after the name.
    uint8_t flags = 2 | (l.values.empty() ? 0 : 0x40) | (l.hasLinks ? 0x20 : 0);
    w.U8(flags);
    w.U8(uint8_t(l.name.size() * 2));
    w.U16(l.type);
    w.U16(uint16_t(l.points.size()));
    for (MapPoint p : l.points) WritePoint(w, p, g, shift, where);
    for (int32_t v : l.values) w.U32(uint32_t(v));
    w.Text(l.name);
    if (l.hasLinks) {
      if (l.links.size() > l.points.size()) Fail(where + ": more links than points");
      for (size_t i = 0; i < l.links.size(); ++i) {
        if (l.links[i].pointIndex >= l.points.size()) Fail(where + ": link point outside the polyline");
        // Strictly ascending order also rules out two links on one point.
        if (i > 0 && l.links[i].pointIndex <= l.links[i - 1].pointIndex)
          Fail(where + ": links not in ascending point order");
      }
      w.U32(l.roadId);
      w.U32(uint32_t(l.links.size()));
      for (const NodeLink& k : l.links) {
        w.U16(k.pointIndex);
        w.U32(k.nodeId);
        w.U16(k.extra);
      }
    } else if (!l.links.empty() || l.roadId != 0) {
      Fail(where + ": road id or links without hasLinks");
    }
  }
  for (const Poi& p : sq.pois) {
    CheckName(p.name, where);
    w.U8(1);
    w.U8(uint8_t(p.name.size() * 2));
    w.U16(p.type);
    w.U16(1);
    WritePoint(w, p.point, g, shift, where);
    w.Text(p.name);
  }
  for (const Polygon& pg : sq.polygons) {
    CheckName(pg.name, where);
    if (pg.points.empty() || pg.points.size() > 0xFFFF) Fail(where + ": polygon point count");
    // The extra field, when flagged, sits between the point count and the points.
    w.U8(uint8_t(3 | (pg.hasExtra ? 0x40 : 0)));
    w.U8(uint8_t(pg.name.size() * 2));
    w.U16(pg.type);
    w.U16(uint16_t(pg.points.size()));
    if (pg.hasExtra) w.U16(uint16_t(pg.extra));
    for (MapPoint p : pg.points) WritePoint(w, p, g, shift, where);
    w.Text(pg.name);
  }
}

// Checks references and counts before WriteRouting emits them, since that function narrows counts
// to 8 or 16 bits and does no checking of its own.
void CheckRouting(const MapSpec& m, size_t mi) {
  const Routing& r = m.routing;
  std::string where = "map " + std::to_string(mi) + " routing";
  uint32_t n = uint32_t(r.adjacency.size()), roads = uint32_t(r.roads.size());
  // File node ids linked on polylines, per road id.
  std::map<uint32_t, std::set<uint32_t>> linked;
  for (const auto& [cell, sq] : m.squares)
    for (const Polyline& l : sq.polylines)
      for (const NodeLink& k : l.links) linked[l.roadId].insert(k.nodeId);
  // Translates a graph node to the node id used on polylines: the first alias if there is one,
  // otherwise the number itself. With aliases 7 -> {3, 9}, node 7 gives 3 and node 8 without an
  // entry gives 8.
  auto fileNode = [&](uint32_t g) {
    auto it = r.aliases.find(g);
    return (it != r.aliases.end() && !it->second.empty()) ? it->second[0] : g;
  };
  for (uint32_t u = 0; u < n; ++u) {
    if (r.adjacency[u].size() > 255) Fail(where + ": more than 255 edges at a node");
    for (const GraphEdge& e : r.adjacency[u]) {
      if (e.node >= n) Fail(where + ": edge target outside the graph");
      // Road numbers count from 1 and 0 means no road, so a number equal to the table size is
      // still valid.
      if (e.road > roads) Fail(where + ": edge road outside the road table");
      if (r.checkWalkable && e.road != 0) {
        // Both ends must be linked on polylines of this road, though not necessarily on the same
        // one. A road without links yields an empty set here and so fails.
        const auto& ids = linked[e.road];
        if (!ids.count(fileNode(u)) || !ids.count(fileNode(e.node)))
          Fail(where + ": edge not carried by a polyline of its road");
      }
    }
  }
  for (const auto& [id, list] : r.variants) {
    if (list.size() > 0xFFFF) Fail(where + ": too many variants");
    // Only these three fields are range-checked; keyB and third are written as given.
    for (const NodeVariant& v : list)
      if (v.graphNode >= n || v.edgeTarget >= n || v.keyA > roads) Fail(where + ": variant outside the graph");
  }
  for (const auto& [g, list] : r.aliases) {
    if (g >= n) Fail(where + ": alias of a node outside the graph");
    if (list.size() > 0xFFFF) Fail(where + ": too many aliases");
  }
  for (const auto& [id, links] : r.borderLinks)
    if (links.size() > 0xFFFF) Fail(where + ": too many border links");
}

// Writes the tag and 40 zero bytes for ten header fields, appends the tables, then fills the
// fields in. The two stored offsets count from the end of the header, not from the start of the
// file.
void WriteRouting(Bytes& w, const Routing& r) {
  uint32_t start = w.pos();
  w.Raw("BRIF", 4);
  w.Zeros(40);
  for (const RoadRecord& rr : r.roads) {
    w.U8(rr.roadClass);
    w.U8(rr.grade);
    w.U8(rr.flags);
    w.U8(rr.barMask);
  }
  for (const BorderNode& b : r.borderNodes) {
    w.U32(b.id);
    w.U32(uint32_t(b.x));
    w.U32(uint32_t(b.y));
  }
  uint32_t headerEnd = start + kBrifHeaderSize;
  uint32_t adjNodes = w.pos() - headerEnd;
  for (const auto& [id, links] : r.borderLinks) {
    w.U32(id);
    w.U16(uint16_t(links.size()));
    for (const AdjNodeLink& l : links) {
      w.U32(l.first);
      w.U32(l.otherNode);
      w.U32(l.cost);
    }
  }
  uint32_t adjustment = w.pos() - headerEnd;
  // Nodes carry no number; the position in the list is the node number. A node without edges must
  // therefore still write its zero count.
  for (const auto& edges : r.adjacency) {
    w.U8(uint8_t(edges.size()));
    for (const GraphEdge& e : edges) {
      w.U32(e.road);
      w.U32(e.node);
      w.U32(e.length);
    }
  }
  // Variants, aliases and restrictions have counts in the header but no offsets, so they must
  // follow the adjacency lists directly and in this order.
  for (const auto& [id, list] : r.variants) {
    w.U32(id);
    w.U16(uint16_t(list.size()));
    for (const NodeVariant& v : list) {
      w.U32(v.keyA);
      w.U32(v.keyB);
      w.U32(v.third);
      w.U32(v.edgeTarget);
      w.U32(v.graphNode);
    }
  }
  for (const auto& [g, list] : r.aliases) {
    w.U32(g);
    w.U16(uint16_t(list.size()));
    for (uint32_t id : list) w.U32(id);
  }
  // A copy is sorted because the spec is const; the file order is that of TurnRestrictionLess,
  // whatever order the caller used.
  std::vector<TurnRestriction> sorted = r.restrictions;
  std::sort(sorted.begin(), sorted.end(), TurnRestrictionLess);
  for (const TurnRestriction& t : sorted) {
    w.U32(t.previous);
    w.U32(t.via);
    w.U32(t.next);
    w.U32(t.roadIn);
    w.U32(t.roadOut);
  }
  // The order here is the order in the header. Field i goes to start + 4 + 4 * i, so the last one
  // fills bytes 40 to 43 of the section.
  uint32_t fields[10] = {adjNodes,
                         adjustment,
                         uint32_t(r.roads.size()),
                         uint32_t(r.adjacency.size()),
                         uint32_t(r.variants.size()),
                         uint32_t(r.aliases.size()),
                         uint32_t(sorted.size()),
                         uint32_t(r.borderNodes.size()),
                         uint32_t(r.borderLinks.size()),
                         r.word40};
  for (int i = 0; i < 10; ++i) w.Patch32(start + 4 + 4 * uint32_t(i), fields[i]);
}

// ---- address section ----

void Name(Bytes& w, const std::u16string& s) {
  // The length byte counts code units here, not bytes as for square objects, hence the limit of
  // 255 instead of 127.
  if (s.size() > 255) Fail("address name longer than 255 code units");
  w.U8(uint8_t(s.size()));
  w.Text(s);
}

// The name index refers to the string table built in WriteAddress; streets pass their own index,
// city points and houses pass 0. The inline name makes the record's length vary, so records can
// only be walked in sequence.
void WritePointRecord(Bytes& w, const AddressPoint& p, uint32_t nameIndex) {
  w.U8(p.flags);
  w.U32(nameIndex);
  Name(w, p.name);
  w.U32(uint32_t(p.x));
  w.U32(uint32_t(p.y));
}

// Writes the hierarchy level by level: all records of one level stand together with empty offset
// fields, and each field is patched when its children are reached. Offsets count from base, the
// end of the 36-byte header, so the countries, which follow directly, get offset 0.
void WriteAddress(Bytes& w, const Address& a) {
  uint32_t start = w.pos();
  uint32_t base = start + 36;
  if (a.countries.size() > 255) Fail("more than 255 countries");
  // String table: the street names, in order of first use.
  std::vector<std::u16string> strings;
  std::map<std::u16string, uint32_t> stringIndex;
  for (const auto& c : a.countries)
    for (const auto& r : c.regions)
      for (const auto& city : r.cities)
        for (const auto& s : city.streets)
          if (stringIndex.emplace(s.name, uint32_t(strings.size())).second) strings.push_back(s.name);
  uint16_t maxRegions = 0;
  uint32_t maxCities = 0;
  for (const auto& c : a.countries) {
    maxRegions = std::max<uint16_t>(maxRegions, uint16_t(c.regions.size()));
    for (const auto& r : c.regions) maxCities = std::max<uint32_t>(maxCities, uint32_t(r.cities.size()));
  }
  w.Raw("BADR", 4);
  w.U8(0);
  w.U8(uint8_t(a.countries.size()));
  w.U16(maxRegions);
  w.U32(maxCities);
  w.U32(uint32_t(strings.size()));
  uint32_t countriesField = w.pos();
  w.U32(0);
  w.Zeros(12);
  uint32_t stringsField = w.pos();
  w.U32(0);

  // Countries, then per country its regions, per region its cities, with patched offsets.
  w.Patch32(countriesField, w.pos() - base);
  std::vector<uint32_t> regionFields;
  for (const auto& c : a.countries) {
    Name(w, c.name);
    w.U32(uint32_t(c.regions.size()));
    regionFields.push_back(w.pos());
    w.U32(0);
  }
  for (size_t ci = 0; ci < a.countries.size(); ++ci) {
    const auto& c = a.countries[ci];
    w.Patch32(regionFields[ci], w.pos() - base);
    std::vector<uint32_t> cityFields;
    for (const auto& r : c.regions) {
      Name(w, r.name);
      w.U32(uint32_t(r.cities.size()));
      cityFields.push_back(w.pos());
      w.U32(0);
    }
    for (size_t ri = 0; ri < c.regions.size(); ++ri) {
      // Pointers are sorted so that the spec stays untouched. Names compare by UTF-16 code unit,
      // not by language rules, and the stable sort keeps cities of equal name in their given
      // order.
      std::vector<const AddressCity*> cities;
      for (const auto& city : c.regions[ri].cities) cities.push_back(&city);
      if (!c.regions[ri].keepCityOrder)
        std::stable_sort(cities.begin(), cities.end(),
                         [](const AddressCity* x, const AddressCity* y) { return x->name < y->name; });
      w.Patch32(cityFields[ri], w.pos() - base);
      // Positions of one city's offset fields, kept until its points, streets and house table are
      // written.
      struct Pending {
        uint32_t streetsAt, citiesAt, tableAt;
      };
      std::vector<Pending> pending;
      for (const AddressCity* city : cities) {
        Name(w, city->name);
        w.U32(2);
        w.U32(0);
        Pending p;
        w.U32(2);
        w.U32(uint32_t(city->streets.size()));
        p.streetsAt = w.pos();
        w.U32(0);
        w.U32(1);
        w.U32(uint32_t(city->cityPoints.size()));
        p.citiesAt = w.pos();
        w.U32(0);
        p.tableAt = w.pos();
        w.U32(0);
        w.U32(0);
        pending.push_back(p);
      }
      // Details start only after the region's last city record, which keeps those records
      // contiguous. The index k pairs each city with its pending fields, so both loops must use
      // the sorted list.
      for (size_t k = 0; k < cities.size(); ++k) {
        const AddressCity& city = *cities[k];
        w.Patch32(pending[k].citiesAt, w.pos() - base);
        for (const AddressPoint& p : city.cityPoints) WritePointRecord(w, p, 0);
        w.Patch32(pending[k].streetsAt, w.pos() - base);
        for (const AddressStreet& s : city.streets) WritePointRecord(w, s.point, stringIndex[s.name]);
        std::vector<uint32_t> houseFields;
        w.Patch32(pending[k].tableAt, w.pos() - base);
        // One eight-byte entry per street, house offset then house count, in the same order as the
        // street records, so position links a street to its houses. A street without houses still
        // needs its entry.
        for (const AddressStreet& s : city.streets) {
          houseFields.push_back(w.pos());
          w.U32(0);
          w.U32(uint32_t(s.houses.size()));
        }
        for (size_t si = 0; si < city.streets.size(); ++si) {
          w.Patch32(houseFields[si], w.pos() - base);
          for (const AddressPoint& h : city.streets[si].houses) WritePointRecord(w, h, 0);
        }
      }
    }
  }
  // The strings come last, in index order, because the street records refer to them by position.
  w.Patch32(stringsField, w.pos() - base);
  for (const auto& s : strings) Name(w, s);
}

// The set removes duplicates and sorts by code unit, so equal specs give the same table. Only
// names of objects in squares are collected.
std::u16string CollectCharset(const FileSpec& spec) {
  std::set<char16_t> set;
  auto add = [&](const std::u16string& s) { set.insert(s.begin(), s.end()); };
  for (const MapSpec& m : spec.maps)
    for (const auto& [cell, sq] : m.squares) {
      for (const auto& p : sq.pois) add(p.name);
      for (const auto& l : sq.polylines) add(l.name);
      for (const auto& p : sq.polygons) add(p.name);
    }
  return std::u16string(set.begin(), set.end());
}

}  // namespace

// Numbers cells row by row: column 3 of row 2 with 10 per row gives 23. A negative row wraps in
// unsigned arithmetic; column 3 of row -1 is -7 when read as signed.
uint32_t CellId(int32_t col, int32_t row, uint32_t perRow) { return uint32_t(col) + uint32_t(row) * perRow; }

// On success the layout, if asked for, receives the positions of what was written. On a broken
// rule the output is emptied and the layout is left alone, so no partial file escapes.
bool Write(const FileSpec& spec, std::vector<uint8_t>& out, std::string* error, Layout* layout) {
  out.clear();
  Layout lay;
  try {
    Bytes w(out);
    w.Raw("NDM\x1a", 4);
    w.U32(spec.fileId);
    // The padding brings the map count to offset 444, which puts the two patched fields at 448 and
    // 452, the positions used by the Patch32 calls below.
    w.Zeros(436);
    w.U32(uint32_t(spec.maps.size()));
    w.U32(0);  // first index block, patched
    w.U32(0);  // character table, patched
    std::u16string charset = spec.charset.empty() ? CollectCharset(spec) : spec.charset;
    // The table's size is stored in bytes in 16 bits: 32767 code units make 65534, the largest
    // even size that fits.
    if (charset.size() > 0x7FFF) Fail("character table too long");
    lay.charTable = w.pos();
    w.Patch32(452, lay.charTable);
    w.U32(0);
    w.U16(uint16_t(charset.size() * 2));
    w.U16(0);
    w.Text(charset);
    w.Patch32(448, w.pos());

    // What the later passes need from the index pass: where to patch, which squares to write in id
    // order, and their cells for error texts. The square pointers refer into the spec, which
    // outlives this function's work.
    struct Pending {
      uint32_t routingField, addressField;
      std::vector<std::pair<uint32_t, const SquareData*>> squares;
      std::vector<std::pair<int32_t, int32_t>> cells;
      std::vector<uint32_t> recordAt;
    };
    std::vector<Pending> pending;
    for (size_t mi = 0; mi < spec.maps.size(); ++mi) {
      const MapSpec& m = spec.maps[mi];
      // Keeps the shift 26 - level from going negative in the square pass.
      if (m.level > 26) Fail("map " + std::to_string(mi) + ": level above 26");
      // Zero is tested first because the remainder would otherwise divide by it. A size of 900
      // passes with 1440 squares round the circle; 7 leaves a remainder of 6 and fails.
      if (m.squareSize == 0 || kArcSecondsPerCircle % m.squareSize != 0)
        Fail("map " + std::to_string(mi) + ": square size does not divide 1296000");
      Layout::Map lm;
      lm.indexBlock = w.pos();
      Pending p;
      std::vector<std::tuple<int32_t, const SquareData*, std::pair<int32_t, int32_t>>> order;
      // Starts inverted so that the first cell sets all four sides; a map without squares gets
      // zeros instead, and bounds given in the spec override either.
      RectI bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const auto& [cell, sq] : m.squares) {
        // Columns lie in 0..perRow-1 (a map west of 0 degrees uses the last columns); a negative
        // column would share its id with a cell of the row below.
        if (cell.first < 0 || uint32_t(cell.first) >= m.PerRow())
          Fail(Where(mi, cell.first, cell.second) + ": column outside 0..squares per row - 1");
        order.emplace_back(int32_t(CellId(cell.first, cell.second, m.PerRow())), &sq, cell);
        bounds = {std::min(bounds.x0, cell.first), std::min(bounds.y0, cell.second),
                  std::max(bounds.x1, cell.first), std::max(bounds.y1, cell.second)};
      }
      if (m.squares.empty()) bounds = {0, 0, 0, 0};
      if (m.squareBounds) bounds = *m.squareBounds;
      // Sorted as the reader compares ids: signed 32-bit.
      std::sort(order.begin(), order.end(),
                [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
      // Sorting has put equal ids next to each other, so comparing neighbours finds every
      // duplicate.
      for (size_t i = 1; i < order.size(); ++i)
        if (std::get<0>(order[i]) == std::get<0>(order[i - 1])) Fail("two squares with one id");
      w.Raw("BIDX", 4);
      w.U8(m.mapByte);
      w.U8(m.level);
      w.U16(0);
      w.U32(uint32_t(order.size()));
      w.U32(m.squareSize);
      p.routingField = w.pos();
      w.U32(0);
      p.addressField = w.pos();
      // This value stays in the file when the map has no address section; the routing field above
      // is patched for every map.
      w.U32(0xFFFFFFFFu);
      w.U32(uint32_t(bounds.x0));
      w.U32(uint32_t(bounds.y0));
      w.U32(uint32_t(bounds.x1));
      w.U32(uint32_t(bounds.y1));
      lm.firstRecord = w.pos();
      for (const auto& [id, sq, cell] : order) {
        p.squares.push_back({uint32_t(id), sq});
        p.cells.push_back(cell);
        w.U32(uint32_t(id));
        // Remembers the second half of the eight-byte index record, where the square's block
        // offset goes later.
        p.recordAt.push_back(w.pos());
        w.U32(0);
      }
      pending.push_back(std::move(p));
      lay.maps.push_back(lm);
    }
    // Squares start only after the last index block, so the index blocks of all maps stand one
    // after another from the offset stored at 448.
    for (size_t mi = 0; mi < spec.maps.size(); ++mi) {
      const MapSpec& m = spec.maps[mi];
      Pending& p = pending[mi];
      int shift = 26 - m.level;
      for (size_t i = 0; i < p.squares.size(); ++i) {
        uint32_t at = w.pos();
        w.Patch32(p.recordAt[i], at);
        lay.maps[mi].blocks.push_back({p.squares[i].first, at});
        WriteSquare(w, m, *p.squares[i].second, shift, Where(mi, p.cells[i].first, p.cells[i].second));
      }
    }
    for (size_t mi = 0; mi < spec.maps.size(); ++mi) {
      CheckRouting(spec.maps[mi], mi);
      lay.maps[mi].routing = w.pos();
      w.Patch32(pending[mi].routingField, w.pos());
      WriteRouting(w, spec.maps[mi].routing);
      if (spec.maps[mi].address) {
        lay.maps[mi].address = w.pos();
        w.Patch32(pending[mi].addressField, w.pos());
        WriteAddress(w, *spec.maps[mi].address);
      }
    }
  } catch (const Failure& f) {
    if (error) *error = f.text;
    out.clear();
    return false;
  }
  if (layout) *layout = lay;
  return true;
}

// The whole file is built in memory before the path is opened, so a spec that fails its checks
// leaves an existing file as it was. A failed write can leave a partial file.
bool WriteFile(const FileSpec& spec, const std::string& path, std::string* error, Layout* layout) {
  std::vector<uint8_t> bytes;
  if (!Write(spec, bytes, error, layout)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; it also reports
  // buffered data that could not be flushed.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

// Stops at the first repeated id and names it. Write looks at one file at a time and does not make
// this check, so a caller producing a set of files has to. The pointers must not be null.
bool CheckUniqueFileIds(const std::vector<const FileSpec*>& files, std::string* error) {
  std::set<uint32_t> ids;
  for (const FileSpec* f : files)
    if (!ids.insert(f->fileId).second) {
      if (error) *error = "file id " + std::to_string(f->fileId) + " used twice";
      return false;
    }
  return true;
}

}  // namespace nivalo::ndm
