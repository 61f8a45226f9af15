/*
 * Turns a map file into text by loading it with ReadMapFile and walking the result in a fixed
 * order: the file's own fields, then for each map its index, the contents of its squares and its
 * routing graph. DumpMapFile drives the walk and appends to the caller's string through Line,
 * while Utf8 and Points format names and coordinates. Squares and routing data are read during the
 * walk, so a failure in one of them costs only that part of the text.
 */
#include "ndmwrite/ndm_dump.h"

#include <cstdarg>
#include <cstdio>

#include "mapdata/map_file.h"
#include "platform/text.h"

namespace nivalo::ndm {

namespace {

// The attribute makes the compiler check the arguments against the format. vsnprintf cuts an item
// at 511 characters, and the newline is added afterwards, so even a cut item ends its line.
void Line(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  out += buf;
  out += '\n';
}

// A null name becomes an empty string, so the %s arguments built from it are valid.
std::string Utf8(const char16_t* s) { return s ? platform::Utf16ToUtf8(s) : std::string(); }

std::string Points(const PointArray& pts, const std::vector<int32_t>* values) {
  std::string s;
  char b[64];
  for (uint32_t i = 0; i < pts.count(); ++i) {
    // The values may be absent or fewer than the points; a point without one is printed bare.
    // Points (1,2) and (3,4) with the single value 5 give " (1,2:5) (3,4)".
    if (values && i < values->size())
      std::snprintf(b, sizeof b, " (%d,%d:%d)", pts[i].x, pts[i].y, (*values)[i]);
    else
      std::snprintf(b, sizeof b, " (%d,%d)", pts[i].x, pts[i].y);
    s += b;
  }
  return s;
}

}  // namespace

bool DumpMapFile(std::u16string_view path, std::string& out) {
  MapLoadOptions options;
  options.indexMode = 0;
  MapFileContents file;
  if (!ReadMapFile(path, options, file)) {
    Line(out, "not a map file");
    return false;
  }
  Line(out, "file id %u", file.fileId);
  Line(out, "charset %s", platform::Utf16ToUtf8(file.charset).c_str());
  Line(out, "maps %zu", file.maps.size());
  for (size_t mi = 0; mi < file.maps.size(); ++mi) {
    MapFile& m = *file.maps[mi];
    Line(out, "map %zu level %u square size %u map byte %u", mi, m.fileLevel, m.squareSize, m.mapByte);
    Line(out, "map %zu square bounds %d %d %d %d", mi, m.squareBounds.x0, m.squareBounds.y0,
         m.squareBounds.x1, m.squareBounds.y1);
    uint32_t address;
    if (m.GetAddressSection(&address)) Line(out, "map %zu address section %u", mi, address);
    Line(out, "map %zu routing section %u", mi, m.routingOffset);
    for (const SquareIndexEntry& e : m.index) {
      Line(out, "square %d at %u", int32_t(e.squareId), e.blockOffset);
      // The unique_ptr owns the square for one pass of the loop, and no pointer from its lists is
      // kept beyond that.
      std::unique_ptr<Square> sq(m.ReadBlock(&e, kMaskAll));
      if (!sq) {
        Line(out, "  unreadable");
        continue;
      }
      for (MapPolyline* l : sq->polylines)
        Line(out, "  polyline type %d name \"%s\" road %u links %zu points%s", l->type,
             Utf8(l->Name()).c_str(), l->roadId, l->links.size(),
             Points(l->points, l->values.empty() ? nullptr : &l->values).c_str());
      // Links come in a second pass, after the square's polylines, so the road id is what ties a
      // link line to its polyline.
      for (MapPolyline* l : sq->polylines)
        for (const NodeLink& k : l->links)
          Line(out, "  link road %u point %u node %u extra %u", l->roadId, k.pointIndex, k.nodeId, k.extra);
      for (MapPoi* p : sq->pois)
        Line(out, "  poi type %d name \"%s\" at %d %d", p->type, Utf8(p->Name()).c_str(),
             p->points[0].x, p->points[0].y);
      for (MapPolygon* p : sq->polygons)
        Line(out, "  polygon type %d name \"%s\" points%s", p->type, Utf8(p->Name()).c_str(),
             Points(p->points, nullptr).c_str());
      for (MapPolygon* p : sq->polygonsExtra)
        Line(out, "  polygon type %d extra %d name \"%s\" points%s", p->type, p->extra,
             Utf8(p->Name()).c_str(), Points(p->points, nullptr).c_str());
    }
    // Routing that cannot be read ends the output for this map only; the next map is still dumped.
    if (!m.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES | RO_ADJNODES, false)) {
      Line(out, "map %zu routing unreadable", mi);
      continue;
    }
    const RoutingGraph& g = m.graph;
    // Entry 0 is left out: roads count from 1, so the printed index is the number that edges refer
    // to.
    for (size_t i = 1; i < g.roadParams.size(); ++i)
      Line(out, "road %zu speed %u grade %u flags %u bar %u factor %u", i, g.roadParams[i].speed,
           g.roadParams[i].grade, g.roadParams[i].flags, g.roadParams[i].barMask, g.roadParams[i].factor);
    for (uint32_t u = 0; u < g.NodeCount(); ++u)
      for (const GraphEdge& e : g.AdjacencyAt(u))
        Line(out, "edge %u -> %u road %u length %u", u, e.node, e.road, e.length);
    for (const auto& [id, set] : g.variants)
      for (const NodeVariant& v : set)
        Line(out, "variant %u: a %u b %u third %u target %u graph node %u", id, v.keyA, v.keyB,
             v.third, v.edgeTarget, v.graphNode);
    for (const auto& [node, list] : g.aliases)
      for (uint32_t id : list) Line(out, "alias %u -> %u", node, id);
    for (const TurnRestriction& t : g.turnRestrictions)
      Line(out, "restriction %u %u %u roads %u %u", t.previous, t.via, t.next, t.roadIn, t.roadOut);
    for (const auto& [id, p] : g.borderNodes) Line(out, "border node %u at %d %d", id, p.x, p.y);
    for (const auto& [id, set] : g.borderLinks)
      for (const AdjNodeLink& l : set)
        Line(out, "border link %u -> %u first %u cost %u", id, l.otherNode, l.first, l.cost);
  }
  // True means the file was accepted as a map file; unreadable squares or routing are reported
  // only in the text.
  return true;
}

}  // namespace nivalo::ndm
