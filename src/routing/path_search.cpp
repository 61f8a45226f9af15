/*
 * Finds cheapest paths over a road graph with Dijkstra's algorithm, from a set of start candidates
 * to a set of end candidates or to the graph's border nodes. The candidates are joined to the
 * graph through temporary nodes numbered after the real ones; the search runs, the predecessor
 * chain is read back into a path, and the temporary nodes are taken out again. Node states, open
 * list and tree live in PathQuery and are reused between searches, with a stamp telling current
 * states from old ones. Paths must be built before the search state is reset, and candidates
 * narrowed before node aliases are applied.
 */
#include "routing/path_search.h"

#include <algorithm>
#include <limits>
#include <span>

#include "app/tracer.h"

namespace nivalo {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// Marks both an unreached node and the source, neither of which has a node before it; BuildPath
// stops on it.
constexpr GraphEdge kUnsetPredecessor{kNone, kNone, 0};
// Bit 32 of a road weight: the road filter bars the road.
constexpr uint64_t kBarred = uint64_t(1) << 32;

// The cost of an edge on a road with parameters; `w` is the road's weight (speed + 1 in mode 3,
// the cost factor in mode 4). Mode 0 (no cost mode) costs nothing.
template <uint32_t Mode>
inline uint32_t RoadCost(uint32_t length, uint32_t w) {
  if constexpr (Mode == 1) {
    return 1;
  } else if constexpr (Mode == 2) {
    return length;
  } else if constexpr (Mode == 3) {
    // The weight is speed + 1, so a speed of zero does not divide by zero. The quotient is cut to
    // a whole number and raised to at least 1: length 30 at speed 59 gives 0.5, which becomes 1.
    uint32_t c = uint32_t(float(length) / float(w));
    return c ? c : 1;
  } else if constexpr (Mode == 4) {
    // The factor is in 1/1024 steps: 1024 leaves the length as it is, and 1536 turns 2000 into
    // 3000.
    uint32_t c = (length * w) >> 10;  // 32-bit product, as the cost factors were made for
    return c ? c : 1;
  } else {
    return 0;
  }
}

// Keeps the candidates whose recorded links hold an edge with (road, node).
void KeepLinkedCandidates(CandidateList& list,
                          const std::map<std::pair<uint32_t, uint32_t>, std::vector<GraphEdge>>& links,
                          uint32_t road, uint32_t node) {
  // Links are keyed by the candidate's own node and road, while the edges under a key name the
  // graph nodes really used, which may be variants. A candidate without a matching edge was not
  // used by the path and is dropped.
  std::erase_if(list.items, [&](const RouteCandidate& c) {
    auto it = links.find({c.node, c.road});
    if (it == links.end()) return true;
    for (const GraphEdge& e : it->second)
      if (e.node == node && e.road == road) return false;
    return true;
  });
}

// Null means the node is not split and stands for itself in the graph. The result points into the
// graph and lives no longer than it.
const std::set<NodeVariant, NodeVariantLess>* VariantsOf(const RoutingGraph& g, uint32_t fileNode) {
  auto it = g.variants.find(fileNode);
  return it == g.variants.end() ? nullptr : &it->second;
}

const NodeVariant* FindVariant(const std::set<NodeVariant, NodeVariantLess>& set, uint32_t keyA,
                               uint32_t keyB) {
  // Only the two keys are filled in, so the lookup relies on the set's order depending on nothing
  // else.
  NodeVariant probe;
  probe.keyA = keyA;
  probe.keyB = keyB;
  auto it = set.find(probe);
  return it == set.end() ? nullptr : &*it;
}

// A null flag means the search cannot be cancelled. Relaxed order is enough because no other data
// is passed along with the flag.
bool Cancelled(const SearchControl& c) { return c.cancel && c.cancel->load(std::memory_order_relaxed); }

}  // namespace

// ---- open lists --------------------------------------------------------------------------------

// The reference open list: the plain scan.
class PathQuery::LinearOpenList {
 public:
  explicit LinearOpenList(PathQuery& q) : q_(q) {}
  void Start() {}
  void Push(const GraphEdge& e) { q_.open_.push_back(e); }
  bool PopMin(GraphEdge* out) {
    std::vector<GraphEdge>& open = q_.open_;
    size_t best = open.size();
    uint32_t bestDistance = kUnreached;
    // The strict comparison makes the earliest slot win a tie, and starting from kUnreached leaves
    // out entries without a distance.
    for (size_t i = 0; i < open.size(); ++i) {
      uint32_t d = q_.nodes_[open[i].node].distance;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    if (best == open.size()) return false;
    *out = open[best];
    // The last entry fills the hole, which changes the order in which later ties are met. The
    // tournament list makes the same move, so both lists pop the same sequence.
    open[best] = open.back();
    open.pop_back();
    return true;
  }
  void Reached(const GraphEdge& e) {
    // A node has at most one entry, so a better edge replaces the old one in its place.
    for (GraphEdge& entry : q_.open_)
      if (entry.node == e.node) {
        entry = e;
        return;
      }
    q_.open_.push_back(e);
  }

 private:
  PathQuery& q_;
};

// The same vector, with each node's slot in its search record and a tournament tree (a min
// segment tree) whose leaf k holds (distance of slot k's node) << 32 | k, so the root is the
// earliest slot of the smallest distance: the entry the scan would pick.
//
//          [min]            leaves: slots 0..cap-1, empty slots hold kEmpty
//        /       \          a removal rewrites two leaves (the hole and the old last slot),
//     [min]     [min]       a decrease rewrites one and climbs only while it wins
//     /  \      /  \        .
//   s0   s1   s2   s3
class PathQuery::TournamentOpenList {
 public:
  explicit TournamentOpenList(PathQuery& q) : q_(q), open_(q.open_), tree_(q.tree_) {}

  // The tree is a flat array with the root at 1, the children of k at 2k and 2k + 1, and the
  // leaves from capacity_ on. A capacity reached in an earlier search is kept, which saves growing
  // again.
  void Start() {
    if (q_.treeCapacity_ < 64) q_.treeCapacity_ = 64;
    capacity_ = q_.treeCapacity_;
    tree_.assign(size_t(capacity_) * 2, kEmpty);
  }
  void Push(const GraphEdge& e) { Append(e); }

  bool PopMin(GraphEdge* out) {
    uint64_t top = tree_[1];
    // The upper half of the root is the distance and the lower half the slot, so one read gives
    // both.
    if (top == kEmpty || uint32_t(top >> 32) == kUnreached) return false;
    uint32_t slot = uint32_t(top);
    *out = open_[slot];
    // Once out of the list the node has no slot, so a later improvement appends it afresh instead
    // of overwriting another node's entry.
    q_.nodes_[out->node].slot = kNoSlot;
    uint32_t last = uint32_t(open_.size() - 1);
    // Removing slot 1 of 4 moves entry 3 into slot 1, tells its node so, empties leaf 3 and gives
    // leaf 1 a new key. The key holds the slot number, so the old leaf's value cannot simply be
    // copied.
    if (slot != last) {
      open_[slot] = open_[last];
      q_.nodes_[open_[slot].node].slot = slot;
      SetLeaf(last, kEmpty);
      SetLeaf(slot, Key(slot));
    } else {
      SetLeaf(slot, kEmpty);
    }
    open_.pop_back();
    return true;
  }

  // Called after the distance of e.node has dropped.
  void Reached(const GraphEdge& e) {
    uint32_t slot = q_.nodes_[e.node].slot;
    if (slot == kNoSlot) return Append(e);
    // The whole entry is replaced, not just its key, because Run takes the road into the node from
    // it when checking turn restrictions.
    open_[slot] = e;
    LowerLeaf(slot, Key(slot));
  }

 private:
  // Larger than the key of any occupied slot, so an empty leaf loses each comparison.
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

  uint64_t Key(uint32_t slot) const {
    // With the slot in the low bits equal distances are ordered by slot: distance 7 in slot 2
    // comes before distance 7 in slot 5.
    return (uint64_t(q_.nodes_[open_[slot].node].distance) << 32) | slot;
  }
  void Append(const GraphEdge& e) {
    uint32_t slot = uint32_t(open_.size());
    open_.push_back(e);
    q_.nodes_[e.node].slot = slot;
    // Growing must come before the leaf is written, since leaf capacity_ + slot would lie past the
    // end of the tree.
    if (slot >= capacity_) Grow();
    LowerLeaf(slot, Key(slot));
  }
  void Grow() {
    capacity_ *= 2;
    q_.treeCapacity_ = capacity_;
    tree_.assign(size_t(capacity_) * 2, kEmpty);
    // Doubling moves the leaves, so the keys are written again and the inner nodes rebuilt from
    // the bottom up. The newest entry is left out because Append lowers its leaf next: going from
    // 64 to 128, slots 0 to 63 are filled here and slot 64 there.
    for (uint32_t s = 0; s + 1 < open_.size(); ++s) tree_[capacity_ + s] = Key(s);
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
      // The new key may be larger or smaller, so the minimum is taken from both children. An
      // ancestor that does not change ends the climb, as nothing above it can change either.
      uint64_t m = std::min(tree_[2 * k], tree_[2 * k + 1]);
      if (tree_[k] == m) break;
      tree_[k] = m;
    }
  }

  PathQuery& q_;
  std::vector<GraphEdge>& open_;
  std::vector<uint64_t>& tree_;
  uint32_t capacity_ = 0;
};

// ---- search state ------------------------------------------------------------------------------

PathQuery::PathQuery() = default;
PathQuery::~PathQuery() = default;

// Raising the stamp makes the states of earlier searches stale without touching them. The array
// does not shrink, and new entries carry stamp 0, which no running search uses.
void PathQuery::BeginSearch(uint32_t nodeCount) {
  if (nodes_.size() < nodeCount) nodes_.resize(nodeCount, NodeState{0, kUnreached, kNoSlot, kUnsetPredecessor});
  if (++stamp_ == 0) {  // after 2^32 searches: forget every stamp once
    for (NodeState& s : nodes_) s.stamp = 0;
    stamp_ = 1;
  }
  nodeCount_ = nodeCount;
  open_.clear();
}

// Resets a stale state on first use in this search, so the cost follows the nodes visited and not
// the size of the graph.
PathQuery::NodeState& PathQuery::Touch(uint32_t v) {
  NodeState& s = nodes_[v];
  if (s.stamp != stamp_) s = NodeState{stamp_, kUnreached, kNoSlot, kUnsetPredecessor};
  return s;
}

// With a node count of zero BuildPath refuses any target, so results must be read before this
// call.
void PathQuery::ResetSearch() {
  open_.clear();
  nodeCount_ = 0;
}

uint32_t PathQuery::Distance(uint32_t v) const { return Reached(v) ? nodes_[v].distance : kUnreached; }

GraphEdge PathQuery::Predecessor(uint32_t v) const {
  return Reached(v) ? nodes_[v].predecessor : kUnsetPredecessor;
}

std::vector<uint32_t> PathQuery::Distances() const {
  std::vector<uint32_t> out(nodeCount_);
  for (uint32_t v = 0; v < nodeCount_; ++v) out[v] = Distance(v);
  return out;
}

std::vector<GraphEdge> PathQuery::Predecessors() const {
  std::vector<GraphEdge> out(nodeCount_);
  for (uint32_t v = 0; v < nodeCount_; ++v) out[v] = Predecessor(v);
  return out;
}

// A different node count starts a new search and forgets the states set so far; the same count
// adds to them. A node outside the range is ignored.
void PathQuery::SetNodeState(uint32_t nodeCount, uint32_t v, uint32_t distance,
                             const GraphEdge& predecessor) {
  if (nodeCount_ != nodeCount) BeginSearch(nodeCount);
  if (v >= nodeCount_) return;
  NodeState& s = Touch(v);
  s.distance = distance;
  s.predecessor = predecessor;
}

// Works out cost weight and bar once per road, so the inner loop needs one table read for both.
// The table has at least one entry, because Run falls back to entry 0 for roads beyond it.
void PathQuery::PrepareRoadWeights(const RoutingGraph& g) {
  const size_t count = std::max<size_t>(1, g.roadParams.size());
  roadWeight_.resize(count);
  for (size_t r = 0; r < count; ++r) {
    const RoadParam rp = r < g.roadParams.size() ? g.roadParams[r] : RoadParam{};
    // Modes 1 and 2 store the factor too, but RoadCost does not use it there; they need the table
    // just for the bar bit.
    uint64_t w = g.costMode == 3 ? uint64_t(rp.speed) + 1 : rp.factor;
    // A road is barred if its mask matches the vehicle's bit, or if its grade is 0 while unpaved
    // roads are not allowed. The bit lies above the 32 bits that hold the weight.
    if ((rp.barMask & g.vehicleBarBit) || (!g.unpavedAllowed && rp.grade == 0)) w |= kBarred;
    roadWeight_[r] = w;
  }
}

// ---- the search --------------------------------------------------------------------------------

// The loop shared by both open lists and every cost mode. Per settled node u:
//
//   edges of u = u's adjacency (when u is a real node), then the edges this route added at u
//   for each edge u -> v:  restriction (prev(u), u, v, road in, road out)?  skip
//                          road barred or unpaved?                          skip  (road != 0)
//                          d(v) > d(u) + cost  ->  d(v), pred(v) and v's open entry change
//                          v is the target and no-early-stop is clear    -> found, stop
//
// Invariants: every node in open_ is stamped and has slot == its index (tournament list); sums
// saturate at kMaxCost, so distances never fall by wrapping and the search always ends.
template <class List, uint32_t Mode>
bool PathQuery::Run(const RoutingGraph& g, List& open, uint32_t target,
                    bool noEarlyStop, const std::atomic<bool>* cancel) {
  const uint32_t n = nodeCount_;
  const uint32_t real = g.NodeCount();
  const uint32_t* offsets = g.EdgeOffsets().data();
  const GraphEdge* edges = g.Edges().data();
  const uint64_t* weights = roadWeight_.data();
  const uint32_t weightCount = uint32_t(roadWeight_.size());
  const bool restricted = !g.turnRestrictions.empty();
  const bool anyExtra = !extraNodes_.empty();
  // Held as a raw pointer: BeginSearch has already sized the array, and it must not be resized
  // while the loop runs.
  NodeState* nodes = nodes_.data();
  const uint32_t stamp = stamp_;

  bool found = false;
  bool cancelled = false;
  uint32_t polls = 0;
  GraphEdge settled;
  while (!found && !open_.empty()) {
    // The flag is read before the first node and then once in 256 nodes, which keeps the atomic
    // load out of most rounds.
    if (cancel && (polls++ & 255) == 0 && cancel->load(std::memory_order_relaxed)) {
      cancelled = true;
      break;
    }
    if (!open.PopMin(&settled)) break;
    const uint32_t u = settled.node;
    const uint32_t du = nodes[u].distance;

    auto relax = [&](const GraphEdge& e) -> bool {
      const uint32_t v = e.node;
      if (v >= n) return false;
      if (restricted) {
        // The search is a binary one, so the restrictions must be sorted by TurnRestrictionLess.
        // The road in comes from the popped entry and the node before u from its predecessor.
        TurnRestriction key{nodes[u].predecessor.node, u, v, settled.road, e.road};
        if (std::binary_search(g.turnRestrictions.begin(), g.turnRestrictions.end(), key,
                               TurnRestrictionLess))
          return false;
      }
      uint32_t cost;
      // Road 0 has no parameters: it cannot be barred and costs its plain length, or 1 when edges
      // are counted.
      if (e.road == 0) {
        cost = Mode == 1 ? 1 : e.length;
      } else {
        // A road index beyond the table (temporary edges take roads from map polylines) is
        // costed with the default entry.
        const uint64_t w = weights[e.road < weightCount ? e.road : 0];
        if (w & kBarred) return false;
        cost = RoadCost<Mode>(e.length, uint32_t(w));
      }
      uint32_t sum = du + cost;
      // A sum that wraps comes out smaller than du: 0xFFFFFFF0 plus 0x20 gives 0x10. A sum equal
      // to kUnreached would look like no distance at all, so it is capped too.
      if (sum < du || sum == kUnreached) sum = kMaxCost;
      NodeState& s = nodes[v];
      // A state left by an earlier search counts as unreached, whatever distance it holds.
      const uint32_t dv = s.stamp == stamp ? s.distance : kUnreached;
      if (dv > sum) {
        if (s.stamp != stamp) {
          s.stamp = stamp;
          // A slot from an earlier search would make the list overwrite an unrelated entry, so it
          // is cleared before the list sees the node.
          s.slot = kNoSlot;
        }
        s.distance = sum;
        // Stored backwards: the node is u, where the edge came from, so following these leads to
        // the source. The distance must be set before Reached, because the list builds its key
        // from it.
        s.predecessor = GraphEdge{e.road, u, e.length};
        open.Reached(e);
      }
      // Without noEarlyStop the search ends as soon as an edge touches the target, which can be
      // before its lowest cost is known; with it the search goes on until the open list is
      // exhausted.
      return v == target && !noEarlyStop;
    };

    const GraphEdge* own = nullptr;
    const GraphEdge* ownEnd = nullptr;
    const std::vector<GraphEdge>* added = nullptr;
    // A real node can have both its own edges and added ones, such as the link to the end node. A
    // temporary node has added ones only, and its number lies past the offset table, hence the
    // range test.
    if (anyExtra && std::binary_search(extraNodes_.begin(), extraNodes_.end(), u)) {
      added = &extraEdges_.find(u)->second;
      if (u < realNodeCount_ && u < real) {
        own = edges + offsets[u];
        ownEnd = edges + offsets[u + 1];
      }
    } else if (u < real) {
      own = edges + offsets[u];
      ownEnd = edges + offsets[u + 1];
    }
    for (const GraphEdge* e = own; e != ownEnd; ++e)
      if (relax(*e)) {
        found = true;
        break;
      }
    if (!found && added)
      for (const GraphEdge& e : *added)
        if (relax(e)) {
          found = true;
          break;
        }
  }
  TracerPrintf(1, "Autoroute - find %d", found ? 1 : 0);
  // True means the search was not cancelled, not that the target was reached; BuildPath finds that
  // out from the predecessors.
  return !cancelled;
}

template <class List>
bool PathQuery::RunMode(const RoutingGraph& g, List& open, uint32_t source, uint32_t target,
                        bool noEarlyStop, const std::atomic<bool>* cancel) {
  ResetSearch();
  // Each temporary node in use adds one to the count, so the states cover them as well.
  const uint32_t n = g.NodeCount() + startPresent_ + endPresent_;
  if (n <= source) return false;
  TracerWrite(1, "Autoroute - Initialize_Single_Source");
  BeginSearch(n);
  open_.reserve(32);
  open.Start();
  // The distance must be set before the push, since the tournament key is made from it. The
  // entry's road is kNone, as no road leads into the source.
  Touch(source).distance = 0;
  open.Push(GraphEdge{kNone, source, 0});
  TracerWrite(1, "Autoroute - Start");
  PrepareRoadWeights(g);
  // The mode becomes a template argument, so the cost formula is chosen once per search and not
  // once per edge.
  switch (g.costMode) {
    case 1: return Run<List, 1>(g, open, target, noEarlyStop, cancel);
    case 2: return Run<List, 2>(g, open, target, noEarlyStop, cancel);
    case 3: return Run<List, 3>(g, open, target, noEarlyStop, cancel);
    case 4: return Run<List, 4>(g, open, target, noEarlyStop, cancel);
    default: return Run<List, 0>(g, open, target, noEarlyStop, cancel);
  }
}

bool PathQuery::Dijkstra(const RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                         const SearchControl& control) {
  if (control.linearOpenList) return DijkstraLinear(g, source, target, noEarlyStop, control.cancel);
  TournamentOpenList open(*this);
  return RunMode(g, open, source, target, noEarlyStop, control.cancel);
}

bool PathQuery::DijkstraLinear(const RoutingGraph& g, uint32_t source, uint32_t target,
                               bool noEarlyStop, const std::atomic<bool>* cancel) {
  LinearOpenList open(*this);
  return RunMode(g, open, source, target, noEarlyStop, cancel);
}

bool PathQuery::RunSearch(const RoutingGraph& g, uint32_t source, uint32_t target, bool noEarlyStop,
                          const SearchControl& control) {
  return Dijkstra(g, source, target, noEarlyStop, control);
}

// ---- temporary nodes ---------------------------------------------------------------------------

void PathQuery::ClearTemporaryNodes() {
  startLinks_.clear();
  endLinks_.clear();
  extraEdges_.clear();
  extraNodes_.clear();
  startPresent_ = 0;
  endPresent_ = 0;
  realNodeCount_ = 0;
}

// Adds a start node S with edges to its candidates, and an end node E that candidates lead into.
// In a graph of 100 nodes S is 100 and E is 101, or 100 if there is no start. The two output edges
// name the nodes to search between.
void PathQuery::InsertTemporaryNodes(const RoutingGraph& g, const CandidateList& start,
                                     const CandidateList& end, GraphEdge* startEdge,
                                     GraphEdge* endEdge) {
  ClearTemporaryNodes();
  const uint32_t r = g.NodeCount();
  realNodeCount_ = r;
  *startEdge = GraphEdge{};
  *endEdge = GraphEdge{};
  // A candidate's node without variants is a graph node itself; ids from R on would name the
  // temporary nodes (R + 1 is E), so they are refused.
  auto realNode = [&](uint32_t node) { return node < r; };

  if (!start.items.empty()) {
    const uint32_t s = r;
    startNode_ = s;
    std::vector<GraphEdge> t;
    for (const RouteCandidate& c : start.items) {
      // The edge goes into the graph and is also recorded under the candidate, so
      // RemoveTemporaryNodes can tell which candidate the path used.
      auto add = [&](GraphEdge e) {
        t.push_back(e);
        startLinks_[{c.node, c.road}].push_back(e);
      };
      const auto* vars = VariantsOf(g, c.node);
      if (!vars) {
        if (realNode(c.node)) add({c.road, c.node, c.distance});
      } else if (start.anyVariant) {
        for (const NodeVariant& v : *vars) add({c.road, v.graphNode, c.distance});
      } else if (const NodeVariant* v = FindVariant(*vars, c.otherRoad, c.otherNode)) {
        add({v->keyA, v->graphNode, c.distance});
      }
    }
    // Duplicates must be adjacent for unique to find them. The stable sort keeps candidate order
    // among equal edges, so the earliest candidate's edge is the one that stays.
    std::stable_sort(t.begin(), t.end(), [](const GraphEdge& a, const GraphEdge& b) {
      return a.node != b.node ? a.node < b.node : a.road < b.road;
    });
    t.erase(std::unique(t.begin(), t.end(),
                        [](const GraphEdge& a, const GraphEdge& b) {
                          return a.node == b.node && a.road == b.road;
                        }),
            t.end());
    extraEdges_[s] = std::move(t);
    startPresent_ = 1;
    *startEdge = GraphEdge{start.anyVariant ? 0u : start.items.back().road, s, 0};
  }

  if (!end.items.empty()) {
    const uint32_t e = r + startPresent_;
    endNode_ = e;
    // The end links record the graph node that got the edge into E, so that the candidate
    // used can be told from the path's last real node.
    auto addEndEdge = [&](const RouteCandidate& c, uint32_t from) {
      extraEdges_[from].push_back(GraphEdge{c.road, e, c.distance});
      endLinks_[{c.node, c.road}].push_back(GraphEdge{c.road, from, c.distance});
    };
    if (end.anyVariant) {
      // In this mode the first end candidate alone is used, and any of its variants may be the
      // arrival.
      const RouteCandidate& c = end.items.front();
      if (const auto* vars = VariantsOf(g, c.node)) {
        for (const NodeVariant& v : *vars) addEndEdge(c, v.graphNode);
        endPresent_ = 1;
        *endEdge = GraphEdge{c.road, e, 0};
      } else {
        // An unsplit node can be the target itself, so no end node is made. If its number is out
        // of range the target is kNone, which no search reaches.
        endPresent_ = 0;
        *endEdge = GraphEdge{c.road, realNode(c.node) ? c.node : kNone, c.distance};
      }
    } else {
      for (const RouteCandidate& c : end.items) {
        const auto* vars = VariantsOf(g, c.node);
        if (!vars) {
          if (realNode(c.node)) addEndEdge(c, c.node);
          continue;
        }
        const NodeVariant* f = FindVariant(*vars, c.otherRoad, c.otherNode);
        if (!f) continue;
        // The arrival may come through any variant of the node that has an edge on f's road to f's
        // edge target, so each of those is linked to E.
        for (const NodeVariant& w : *vars)
          if (HasEdge(g.AdjacencyAt(w.graphNode), f->keyA, f->edgeTarget)) addEndEdge(c, w.graphNode);
      }
      // E exists even if no candidate could be linked to it; it then stays unreached and BuildPath
      // fails.
      endPresent_ = 1;
      *endEdge = GraphEdge{end.items.back().road, e, 0};
    }
    // Gives E an entry with no edges, so the search finds nothing to follow from it.
    if (endPresent_) extraEdges_[e].clear();
  }
  for (const auto& [node, list] : extraEdges_) {
    (void)list;
    // Run looks these ids up by binary search, so they have to come out of extraEdges_ in
    // ascending order.
    extraNodes_.push_back(node);
  }
}

// Walks the predecessors from the target to the source, then reverses that stretch. Each entry
// holds a node with the road and length of the edge into it: 100, then 7 after 40, then 9 after 60
// gives three entries and a length of 100. New entries go behind those already in the path, but a
// broken chain clears the whole vector.
bool PathQuery::BuildPath(uint32_t target, std::vector<GraphEdge>& path, uint32_t* length,
                          uint32_t* cost) const {
  *length = 0;
  const size_t count = nodeCount_;
  if (target >= count) return false;
  *cost = Distance(target);
  const GraphEdge last = Predecessor(target);
  // Covers an unreached target and also one that is the source itself.
  if (last.node == kNone) return false;
  const size_t first = path.size();
  path.push_back(GraphEdge{last.road, target, last.length});
  uint32_t total = last.length;
  uint32_t p = last.node;
  // A predecessor chain is at most one step per node; more means a ring.
  for (size_t steps = 0; p < count && steps <= count; ++steps) {
    const GraphEdge pred = Predecessor(p);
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

void PathQuery::RemoveTemporaryNodes(CandidateList& start, CandidateList& end,
                                     std::vector<GraphEdge>& path) {
  if (startPresent_) {
    // With S gone, the front entry is the first real node and still carries the road of its link
    // from S, which is what the start candidates are matched against.
    if (!path.empty()) path.erase(path.begin());
    if (start.items.size() > 1 && !path.empty())
      KeepLinkedCandidates(start, startLinks_, path.front().road, path.front().node);
  }
  if (path.size() >= 2) {
    // The first node now takes the road that leaves it, and a length of zero because nothing leads
    // into it. This has to wait until the candidates are matched, and come before E is removed, so
    // that a path of one real node still gets E's road.
    path[0].road = path[1].road;
    path[0].length = 0;
  }
  if (endPresent_ && !path.empty()) {
    // E's entry gives the last road and the entry before it the graph node that led there;
    // together they pick out the end candidate. An empty path leaves the candidates as they were.
    GraphEdge last = path.back();
    path.pop_back();
    if (end.items.size() > 1 && !path.empty())
      KeepLinkedCandidates(end, endLinks_, last.road, path.back().node);
  }
  ClearTemporaryNodes();
}

// ---- the two searches --------------------------------------------------------------------------

bool PathQuery::Prepare(const RoutingGraph& g, CandidateList& start, CandidateList& end,
                        uint32_t* s, uint32_t* e, std::vector<GraphEdge>& path) {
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
  RemoveTemporaryNodes(start, end, path);
  PostProcessPath(g, path);
  return false;
}

bool PathQuery::RouteBetween(const RoutingGraph& g, CandidateList& start, CandidateList& end,
                             bool noEarlyStop, std::vector<GraphEdge>& path,
                             const SearchControl& control) {
  // Without a cost mode road edges would cost nothing and no path could be preferred, so the
  // search is refused.
  if (g.costMode == 0) return false;
  uint32_t s = 0, e = 0;
  if (!Prepare(g, start, end, &s, &e, path)) return false;
  bool ok = false;
  // The flag is checked again because it may have been set after the last poll inside the loop.
  if (RunSearch(g, s, e, noEarlyStop, control) && !Cancelled(control)) {
    uint32_t length = 0, cost = 0;
    ok = BuildPath(e, path, &length, &cost);
  }
  // Runs after a failure too, so the next query finds no leftover nodes. It must follow BuildPath,
  // which still needs the end node.
  RemoveTemporaryNodes(start, end, path);
  ResetSearch();
  // Aliases change node numbers, so they are applied after the links, which hold graph numbers,
  // have been matched.
  if (ok) PostProcessPath(g, path);
  TracerWrite(1, "Autoroute - finish");
  return ok;
}

bool PathQuery::PrepareStartOnly(const RoutingGraph& g, CandidateList& start, uint32_t* s,
                                 uint32_t* n) {
  if (start.items.empty()) return false;
  GraphEdge startEdge, endEdge;
  InsertTemporaryNodes(g, start, CandidateList{}, &startEdge, &endEdge);
  *s = startEdge.node;
  *n = g.NodeCount();
  return true;
}

bool PathQuery::RouteToEdge(const RoutingGraph& g, CandidateList& start,
                            std::vector<EdgeRoute>& routes, const SearchControl& control) {
  uint32_t s = 0, n = 0;
  if (!PrepareStartOnly(g, start, &s, &n)) return false;
  TracerWrite(1, "Autoroute - start calcroute to edge");
  const size_t before = routes.size();
  // One search serves all border nodes: noEarlyStop is set, so the node count passed as the target
  // does not end it, and the loop below reads a path for each border node.
  if (RunSearch(g, s, n, true, control) && !Cancelled(control)) {
    for (const auto& [borderId, point] : g.borderNodes) {
      (void)point;
      // A split border node is reached through any of its variants. The cheapest one wins, the
      // first on a tie, and unreached ones are skipped.
      std::vector<uint32_t> targets;
      if (const auto* vars = VariantsOf(g, borderId))
        for (const NodeVariant& v : *vars) targets.push_back(v.graphNode);
      else
        targets.push_back(borderId);
      EdgeRoute best;
      bool have = false;
      for (uint32_t t : targets) {
        EdgeRoute r;
        if (!BuildPath(t, r.path, &r.totalLength, &r.cost)) continue;
        if (!have || r.cost < best.cost) {
          best = std::move(r);
          have = true;
        }
      }
      if (!have) continue;
      if (startPresent_) best.path.erase(best.path.begin());
      if (best.path.empty()) continue;
      if (best.path.size() >= 2) best.path[0].road = best.path[1].road;
      // Taken before PostProcessPath, which may drop entries. borderNode keeps the border id even
      // where the path ended at a variant.
      best.lastRoad = best.path.back().road;
      best.borderNode = borderId;
      PostProcessPath(g, best.path);
      routes.push_back(std::move(best));
    }
  }
  ResetSearch();
  ClearTemporaryNodes();
  TracerWrite(1, "Autoroute - finish calc route to edge");
  // The list may already hold routes from earlier calls, so the result tells whether this call
  // added one.
  return routes.size() > before;
}

// Uses a fresh query for a single call. Code that searches often can keep its own PathQuery and so
// reuse the node array and the tree.
bool RouteBetween(const RoutingGraph& g, CandidateList& start, CandidateList& end, bool noEarlyStop,
                  std::vector<GraphEdge>& path, const SearchControl& control) {
  PathQuery query;
  return query.RouteBetween(g, start, end, noEarlyStop, path, control);
}

bool RouteToEdge(const RoutingGraph& g, CandidateList& start, std::vector<EdgeRoute>& routes,
                 const SearchControl& control) {
  PathQuery query;
  return query.RouteToEdge(g, start, routes, control);
}

// ---- lookups -----------------------------------------------------------------------------------

void PostProcessPath(const RoutingGraph& g, std::vector<GraphEdge>& path) {
  // Replaces each node that has aliases by the first of them, which can make two neighbours equal;
  // the loop below then merges those.
  if (!g.aliases.empty())
    for (GraphEdge& e : path) {
      auto it = g.aliases.find(e.node);
      if (it != g.aliases.end() && !it->second.empty()) e.node = it->second.front();
    }
  size_t i = 1;
  // Of two entries for the same node one without length is dropped, the later one first; if both
  // have a length both stay. Node 7 with 0, node 7 with 40 and node 9 with 60 become 7 with 40 and
  // 9 with 60. After an erase i stays put, so the new neighbours are compared too.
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

bool HasEdge(std::span<const GraphEdge> edges, uint32_t road, uint32_t target) {
  for (const GraphEdge& e : edges)
    if (e.road == road && e.node == target) return true;
  return false;
}

// Leaves the output untouched if the id is not a border node.
bool GetBorderNodePosition(const RoutingGraph& g, uint32_t nodeId, MapPoint* out) {
  auto it = g.borderNodes.find(nodeId);
  if (it == g.borderNodes.end()) return false;
  *out = it->second;
  return true;
}

bool FindLastBorderNodeIn(const RoutingGraph& g, const std::vector<GraphEdge>& path,
                          const std::vector<uint32_t>& sortedIds, uint32_t* index) {
  if (path.empty() || sortedIds.empty()) return false;
  // Goes from the end so that the last match wins. Entry 0, the path's start, is not considered,
  // so a path of one node gives false. The ids must be in ascending order for the binary search.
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
