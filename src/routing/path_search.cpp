#include "routing/path_search.h"

#include <algorithm>
#include <limits>
#include <span>

#include "app/tracer.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GraphEdge kUnsetPredecessor{kNone, kNone, 0};

void EmptySearchLists(RoutingGraph& g) {
  g.openList.clear();
  g.distances.clear();
  g.predecessors.clear();
}

uint32_t NodeCount(const RoutingGraph& g) {
  return uint32_t(g.adjacency.size()) + g.startPresent + g.endPresent;
}

// The out-edges of u for this search: the map's own, then the ones added for the temporary
// nodes (temporary nodes have only the added ones).
struct EdgeSpans {
  std::span<const GraphEdge> own;
  std::span<const GraphEdge> added;
};

EdgeSpans EdgesOf(const RoutingGraph& g, uint32_t u) {
  EdgeSpans out;
  const std::vector<GraphEdge>* adj = g.AdjacencyAt(u);
  if (!g.extraEdges.empty()) {
    auto it = g.extraEdges.find(u);
    if (it != g.extraEdges.end()) {
      out.added = it->second;
      if (u < g.realNodeCount && adj) out.own = *adj;
      return out;
    }
  }
  if (adj) out.own = *adj;
  return out;
}

// Cost of taking e out of u, or false when a turn restriction or the road filter forbids it.
// A road index beyond the table (possible for the temporary edges, whose roads come from map
// polylines) is costed with the default entry.
inline bool EdgeCost(const RoutingGraph& g, uint32_t u, uint32_t roadIn, const GraphEdge& e,
                     uint32_t* cost) {
  if (!g.turnRestrictions.empty()) {
    TurnRestriction key{g.predecessors[u].node, u, e.node, roadIn, e.road};
    if (std::binary_search(g.turnRestrictions.begin(), g.turnRestrictions.end(), key,
                           TurnRestrictionLess))
      return false;
  }
  if (e.road == 0) {
    *cost = g.costMode == 1 ? 1 : e.length;
    return true;
  }
  const RoadParam* rp = g.RoadParamAt(e.road);
  if (!rp) rp = g.RoadParamAt(0);
  RoadParam fallback;
  if (!rp) rp = &fallback;
  if (rp->barMask & g.vehicleBarBit) return false;
  if (!g.unpavedAllowed && rp->grade == 0) return false;
  switch (g.costMode) {
    case 1:
      *cost = 1;
      break;
    case 2:
      *cost = e.length;
      break;
    case 3: {
      uint32_t c = uint32_t(float(e.length) / float(uint32_t(rp->speed) + 1));
      *cost = c ? c : 1;
      break;
    }
    case 4: {
      uint32_t c = (e.length * rp->factor) >> 10;
      *cost = c ? c : 1;
      break;
    }
    default:
      *cost = 0;
  }
  return true;
}

// The reference open list: the plain scan.
class LinearOpenList {
 public:
  explicit LinearOpenList(RoutingGraph& g) : g_(g) {}
  void Start(uint32_t /*nodeCount*/) {}
  void Push(const GraphEdge& e) { g_.openList.push_back(e); }
  bool PopMin(GraphEdge* out) {
    std::vector<GraphEdge>& open = g_.openList;
    size_t best = open.size();
    uint32_t bestDistance = kUnreached;
    for (size_t i = 0; i < open.size(); ++i) {
      uint32_t d = g_.distances[open[i].node];
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    if (best == open.size()) return false;
    *out = open[best];
    open[best] = open.back();
    open.pop_back();
    return true;
  }
  void Reached(const GraphEdge& e) {
    for (GraphEdge& entry : g_.openList)
      if (entry.node == e.node) {
        entry = e;
        return;
      }
    g_.openList.push_back(e);
  }

 private:
  RoutingGraph& g_;
};

// The same vector, with a node -> slot index and a tournament tree (a min segment tree) whose
// leaf k holds (distance of slot k's node) << 32 | k, so the root is the earliest slot of the
// smallest distance: the entry the scan would pick.
//
//          [min]            leaves: slots 0..cap-1, empty slots hold kEmpty
//        /       \          a removal rewrites two leaves (the hole and the old last slot),
//     [min]     [min]       a decrease rewrites one and climbs only while it wins
//     /  \      /  \        .
//   s0   s1   s2   s3
class TournamentOpenList {
 public:
  explicit TournamentOpenList(RoutingGraph& g) : g_(g) {}

  void Start(uint32_t nodeCount) {
    slotOf_.assign(nodeCount, kNone);
    Resize(64);
  }
  void Push(const GraphEdge& e) { Append(e); }

  bool PopMin(GraphEdge* out) {
    uint64_t top = tree_[1];
    if (top == kEmpty || uint32_t(top >> 32) == kUnreached) return false;
    uint32_t slot = uint32_t(top);
    std::vector<GraphEdge>& open = g_.openList;
    *out = open[slot];
    slotOf_[out->node] = kNone;
    uint32_t last = uint32_t(open.size() - 1);
    if (slot != last) {
      open[slot] = open[last];
      slotOf_[open[slot].node] = slot;
      SetLeaf(last, kEmpty);
      SetLeaf(slot, Key(slot));
    } else {
      SetLeaf(slot, kEmpty);
    }
    open.pop_back();
    return true;
  }

  // Called after distance[e.node] has dropped.
  void Reached(const GraphEdge& e) {
    uint32_t slot = slotOf_[e.node];
    if (slot == kNone) return Append(e);
    g_.openList[slot] = e;
    LowerLeaf(slot, Key(slot));
  }

 private:
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

  uint64_t Key(uint32_t slot) const {
    return (uint64_t(g_.distances[g_.openList[slot].node]) << 32) | slot;
  }
  void Append(const GraphEdge& e) {
    uint32_t slot = uint32_t(g_.openList.size());
    g_.openList.push_back(e);
    slotOf_[e.node] = slot;
    if (slot >= capacity_) Resize(capacity_ * 2);
    LowerLeaf(slot, Key(slot));
  }
  void Resize(uint32_t capacity) {
    capacity_ = capacity;
    tree_.assign(size_t(capacity) * 2, kEmpty);
    for (uint32_t s = 0; s + 1 < g_.openList.size(); ++s) tree_[capacity_ + s] = Key(s);
    for (uint32_t k = capacity_ - 1; k >= 1; --k) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }
  // A leaf that only gets smaller: ancestors change only while the new key wins.
  void LowerLeaf(uint32_t slot, uint64_t key) {
    uint32_t k = capacity_ + slot;
    tree_[k] = key;
    while (k > 1) {
      k >>= 1;
      if (tree_[k] <= key) break;
      tree_[k] = key;
    }
  }
  void SetLeaf(uint32_t slot, uint64_t key) {
    uint32_t k = capacity_ + slot;
    tree_[k] = key;
    while (k > 1) {
      k >>= 1;
      uint64_t m = std::min(tree_[2 * k], tree_[2 * k + 1]);
      if (tree_[k] == m) break;
      tree_[k] = m;
    }
  }

  RoutingGraph& g_;
  std::vector<uint32_t> slotOf_;
  std::vector<uint64_t> tree_;
  uint32_t capacity_ = 0;
};

// The search loop, shared by both open lists.
template <class OpenList>
bool RunDijkstra(RoutingGraph& g, OpenList& open, uint32_t source, uint32_t target,
                 bool noEarlyStop, const std::atomic<bool>* cancel) {
  EmptySearchLists(g);
  uint32_t n = NodeCount(g);
  if (n <= source) return false;
  TracerWrite(1, "Autoroute - Initialize_Single_Source");
  g.distances.assign(n, kUnreached);
  g.predecessors.assign(n, kUnsetPredecessor);
  g.openList.reserve(32);
  open.Start(n);
  g.distances[source] = 0;
  open.Push(GraphEdge{kNone, source, 0});
  TracerWrite(1, "Autoroute - Start");

  bool found = false;
  bool cancelled = false;
  uint32_t polls = 0;
  GraphEdge settled;
  while (!found && !g.openList.empty()) {
    if (cancel && (polls++ & 255) == 0 && cancel->load(std::memory_order_relaxed)) {
      cancelled = true;
      break;
    }
    if (!open.PopMin(&settled)) break;
    uint32_t u = settled.node;
    uint32_t du = g.distances[u];
    EdgeSpans edges = EdgesOf(g, u);
    for (std::span<const GraphEdge> list : {edges.own, edges.added}) {
      for (const GraphEdge& e : list) {
        uint32_t cost;
        if (e.node >= n || !EdgeCost(g, u, settled.road, e, &cost)) continue;
        uint32_t sum = du + cost;
        if (g.distances[e.node] > sum) {
          g.distances[e.node] = sum;
          g.predecessors[e.node] = GraphEdge{e.road, u, e.length};
          open.Reached(e);
        }
        if (e.node == target && !noEarlyStop) {
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  TracerPrintf(1, "Autoroute - find %d", found ? 1 : 0);
  return !cancelled;
}

bool Cancelled(const SearchControl& c) {
  return c.cancel && c.cancel->load(std::memory_order_relaxed);
}

bool RunSearch(RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
               const SearchControl& control) {
  return control.linearOpenList ? DijkstraLinear(g, source, target, noEarlyStop, control.cancel)
                                : Dijkstra(g, source, target, noEarlyStop, control);
}

// Edges made for a candidate, keyed by (node, road).
void RecordLink(std::map<std::pair<uint32_t, uint32_t>, std::vector<GraphEdge>>& links,
                const RouteCandidate& c, const GraphEdge& e) {
  links[{c.node, c.road}].push_back(e);
}

const std::set<NodeVariant, NodeVariantLess>* VariantsOf(const RoutingGraph& g, uint32_t fileNode) {
  auto it = g.variants.find(fileNode);
  return it == g.variants.end() ? nullptr : &it->second;
}

const NodeVariant* FindVariant(const std::set<NodeVariant, NodeVariantLess>& set, uint32_t keyA,
                               uint32_t keyB) {
  NodeVariant probe;
  probe.keyA = keyA;
  probe.keyB = keyB;
  auto it = set.find(probe);
  return it == set.end() ? nullptr : &*it;
}

// Keeps the candidates whose recorded links hold an edge with (road, node).
void KeepLinkedCandidates(CandidateList& list,
                          const std::map<std::pair<uint32_t, uint32_t>, std::vector<GraphEdge>>& links,
                          uint32_t road, uint32_t node) {
  std::erase_if(list.items, [&](const RouteCandidate& c) {
    auto it = links.find({c.node, c.road});
    if (it == links.end()) return true;
    for (const GraphEdge& e : it->second)
      if (e.node == node && e.road == road) return false;
    return true;
  });
}

}  // namespace

bool Dijkstra(RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
              const SearchControl& control) {
  if (control.linearOpenList) return DijkstraLinear(g, source, target, noEarlyStop, control.cancel);
  TournamentOpenList open(g);
  return RunDijkstra(g, open, source, target, noEarlyStop, control.cancel);
}

bool DijkstraLinear(RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                    const std::atomic<bool>* cancel) {
  LinearOpenList open(g);
  return RunDijkstra(g, open, source, target, noEarlyStop, cancel);
}

void ClearTemporaryNodes(RoutingGraph& g) {
  g.startLinks.clear();
  g.endLinks.clear();
  g.startPresent = 0;
  g.endPresent = 0;
  g.realNodeCount = 0;
}

void InsertTemporaryNodes(RoutingGraph& g, const CandidateList& start, const CandidateList& end,
                          GraphEdge* startEdge, GraphEdge* endEdge) {
  ClearTemporaryNodes(g);
  g.extraEdges.clear();
  const uint32_t r = uint32_t(g.adjacency.size());
  g.realNodeCount = r;
  *startEdge = GraphEdge{};
  *endEdge = GraphEdge{};

  if (!start.items.empty()) {
    const uint32_t s = r;
    g.startNode = s;
    std::vector<GraphEdge> t;
    for (const RouteCandidate& c : start.items) {
      auto add = [&](GraphEdge e) {
        t.push_back(e);
        RecordLink(g.startLinks, c, e);
      };
      const auto* vars = VariantsOf(g, c.node);
      if (!vars) {
        add({c.road, c.node, c.distance});  // the file node id is the graph node
      } else if (start.anyVariant) {
        for (const NodeVariant& v : *vars) add({c.road, v.graphNode, c.distance});
      } else if (const NodeVariant* v = FindVariant(*vars, c.otherRoad, c.otherNode)) {
        add({v->keyA, v->graphNode, c.distance});
      }
    }
    std::stable_sort(t.begin(), t.end(), [](const GraphEdge& a, const GraphEdge& b) {
      return a.node != b.node ? a.node < b.node : a.road < b.road;
    });
    t.erase(std::unique(t.begin(), t.end(),
                        [](const GraphEdge& a, const GraphEdge& b) {
                          return a.node == b.node && a.road == b.road;
                        }),
            t.end());
    g.extraEdges[s] = std::move(t);
    g.startPresent = 1;
    *startEdge = GraphEdge{start.anyVariant ? 0u : start.items.back().road, s, 0};
  }

  if (!end.items.empty()) {
    const uint32_t e = r + g.startPresent;
    g.endNode = e;
    // The end links record the graph node that got the edge into E, so that the candidate
    // used can be told from the path's last real node.
    auto addEndEdge = [&](const RouteCandidate& c, uint32_t from) {
      g.extraEdges[from].push_back(GraphEdge{c.road, e, c.distance});
      RecordLink(g.endLinks, c, GraphEdge{c.road, from, c.distance});
    };
    if (end.anyVariant) {
      const RouteCandidate& c = end.items.front();
      if (const auto* vars = VariantsOf(g, c.node)) {
        for (const NodeVariant& v : *vars) addEndEdge(c, v.graphNode);
        g.endPresent = 1;
        *endEdge = GraphEdge{c.road, e, 0};
      } else {
        g.endPresent = 0;
        *endEdge = GraphEdge{c.road, c.node, c.distance};
      }
    } else {
      for (const RouteCandidate& c : end.items) {
        const auto* vars = VariantsOf(g, c.node);
        if (!vars) {
          addEndEdge(c, c.node);
          continue;
        }
        const NodeVariant* f = FindVariant(*vars, c.otherRoad, c.otherNode);
        if (!f) continue;
        for (const NodeVariant& w : *vars) {
          const std::vector<GraphEdge>* adj = g.AdjacencyAt(w.graphNode);
          if (adj && HasEdge(*adj, f->keyA, f->edgeTarget)) addEndEdge(c, w.graphNode);
        }
      }
      g.endPresent = 1;
      *endEdge = GraphEdge{end.items.back().road, e, 0};
    }
    if (g.endPresent) g.extraEdges[e].clear();
  }
}

bool BuildPath(const RoutingGraph& g, uint32_t target, std::vector<GraphEdge>& path,
               uint32_t* length, uint32_t* cost) {
  *length = 0;
  const size_t count = g.predecessors.size();
  if (target >= count) return false;
  *cost = g.distances[target];
  const GraphEdge& last = g.predecessors[target];
  if (last.node == kNone) return false;
  const size_t first = path.size();
  path.push_back(GraphEdge{last.road, target, last.length});
  uint32_t total = last.length;
  uint32_t p = last.node;
  // A predecessor chain is at most one step per node; more means a ring.
  for (size_t steps = 0; p < count && steps <= count; ++steps) {
    const GraphEdge& pred = g.predecessors[p];
    path.push_back(GraphEdge{pred.road, p, pred.length});
    total += pred.length;
    p = pred.node;
    if (p == kNone) {
      std::reverse(path.begin() + std::ptrdiff_t(first), path.end());
      *length = total;
      return true;
    }
  }
  path.clear();
  return false;
}

void RemoveTemporaryNodes(RoutingGraph& g, CandidateList& start, CandidateList& end,
                          std::vector<GraphEdge>& path) {
  if (g.startPresent) {
    if (!path.empty()) path.erase(path.begin());
    if (start.items.size() > 1 && !path.empty())
      KeepLinkedCandidates(start, g.startLinks, path.front().road, path.front().node);
  }
  if (path.size() >= 2) {
    path[0].road = path[1].road;
    path[0].length = 0;
  }
  if (g.endPresent && !path.empty()) {
    GraphEdge last = path.back();
    path.pop_back();
    if (end.items.size() > 1 && !path.empty())
      KeepLinkedCandidates(end, g.endLinks, last.road, path.back().node);
  }
  ClearTemporaryNodes(g);
}

void PostProcessPath(const RoutingGraph& g, std::vector<GraphEdge>& path) {
  if (!g.aliases.empty())
    for (GraphEdge& e : path) {
      auto it = g.aliases.find(e.node);
      if (it != g.aliases.end() && !it->second.empty()) e.node = it->second.front();
    }
  size_t i = 1;
  while (i < path.size()) {
    if (path[i].node != path[i - 1].node) {
      ++i;
    } else if (path[i].length == 0) {
      path.erase(path.begin() + std::ptrdiff_t(i));
    } else if (path[i - 1].length == 0) {
      path.erase(path.begin() + std::ptrdiff_t(i - 1));
    } else {
      ++i;
    }
  }
}

bool Prepare(RoutingGraph& g, CandidateList& start, CandidateList& end, uint32_t* s, uint32_t* e,
             std::vector<GraphEdge>& path) {
  if (start.items.empty() || end.items.empty()) return false;
  GraphEdge startEdge, endEdge;
  InsertTemporaryNodes(g, start, end, &startEdge, &endEdge);
  *s = startEdge.node;
  *e = endEdge.node;
  if (*s != *e) {
    TracerWrite(1, "Autoroute - Prepare done");
    return true;
  }
  path.push_back(startEdge);
  RemoveTemporaryNodes(g, start, end, path);
  PostProcessPath(g, path);
  return false;
}

bool RouteBetween(RoutingGraph& g, CandidateList& start, CandidateList& end, bool noEarlyStop,
                  std::vector<GraphEdge>& path, const SearchControl& control) {
  if (g.costMode == 0) return false;
  uint32_t s = 0, e = 0;
  if (!Prepare(g, start, end, &s, &e, path)) return false;
  bool ok = false;
  if (RunSearch(g, s, e, noEarlyStop, control) && !Cancelled(control)) {
    uint32_t length = 0, cost = 0;
    ok = BuildPath(g, e, path, &length, &cost);
  }
  RemoveTemporaryNodes(g, start, end, path);
  EmptySearchLists(g);
  if (ok) PostProcessPath(g, path);
  TracerWrite(1, "Autoroute - finish");
  return ok;
}

bool PrepareStartOnly(RoutingGraph& g, CandidateList& start, uint32_t* s, uint32_t* n) {
  if (start.items.empty()) return false;
  GraphEdge startEdge, endEdge;
  InsertTemporaryNodes(g, start, CandidateList{}, &startEdge, &endEdge);
  *s = startEdge.node;
  *n = uint32_t(g.adjacency.size());
  return true;
}

bool RouteToEdge(RoutingGraph& g, CandidateList& start, std::vector<EdgeRoute>& routes,
                 const SearchControl& control) {
  uint32_t s = 0, n = 0;
  if (!PrepareStartOnly(g, start, &s, &n)) return false;
  TracerWrite(1, "Autoroute - start calcroute to edge");
  const size_t before = routes.size();
  if (RunSearch(g, s, n, true, control) && !Cancelled(control)) {
    for (const auto& [borderId, point] : g.borderNodes) {
      (void)point;
      std::vector<uint32_t> targets;
      if (const auto* vars = VariantsOf(g, borderId))
        for (const NodeVariant& v : *vars) targets.push_back(v.graphNode);
      else
        targets.push_back(borderId);
      EdgeRoute best;
      bool have = false;
      for (uint32_t t : targets) {
        EdgeRoute r;
        if (!BuildPath(g, t, r.path, &r.totalLength, &r.cost)) continue;
        if (!have || r.cost < best.cost) {
          best = std::move(r);
          have = true;
        }
      }
      if (!have) continue;
      if (g.startPresent) best.path.erase(best.path.begin());
      if (best.path.empty()) continue;
      if (best.path.size() >= 2) best.path[0].road = best.path[1].road;
      best.lastRoad = best.path.back().road;
      best.borderNode = borderId;
      PostProcessPath(g, best.path);
      routes.push_back(std::move(best));
    }
  }
  EmptySearchLists(g);
  ClearTemporaryNodes(g);
  TracerWrite(1, "Autoroute - finish calc route to edge");
  return routes.size() > before;
}

bool HasEdge(const std::vector<GraphEdge>& edges, uint32_t road, uint32_t target) {
  for (const GraphEdge& e : edges)
    if (e.road == road && e.node == target) return true;
  return false;
}

bool GetBorderNodePosition(const RoutingGraph& g, uint32_t nodeId, MapPoint* out) {
  auto it = g.borderNodes.find(nodeId);
  if (it == g.borderNodes.end()) return false;
  *out = it->second;
  return true;
}

bool FindLastBorderNodeIn(const RoutingGraph& g, const std::vector<GraphEdge>& path,
                          const std::vector<uint32_t>& sortedIds, uint32_t* index) {
  if (path.empty() || sortedIds.empty()) return false;
  for (size_t i = path.size() - 1; i >= 1; --i) {
    uint32_t node = path[i].node;
    if (g.borderNodes.count(node) && std::binary_search(sortedIds.begin(), sortedIds.end(), node)) {
      *index = uint32_t(i);
      return true;
    }
  }
  return false;
}

}  // namespace nivalo
