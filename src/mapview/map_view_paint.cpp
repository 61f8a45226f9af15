// The frame: the view update with the choice of the map layer, the squares of the view and the
// fixed order in which backgrounds, map content, markers and overlays are painted.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/geo_format.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapset/cached_map_list.h"
#include "mapset/map_set.h"
#include "routing/manual_route.h"
#include "mapview/map_view.h"
#include "platform/clock.h"

namespace nivalo {

namespace {

// 360 degrees of 3600 arc seconds each; square sizes are given in arc seconds.
constexpr uint32_t kArcSecondsPerTurn = 1296000;

uint64_t NowMs() { return platform::PerformanceCounterMicros() / 1000; }

bool HasHeight(const RECT& r) { return r.bottom > r.top; }

}  // namespace

// ---- one frame ---------------------------------------------------------------------------

void MapView::Paint() {
  frameStart = NowMs();
  // The clip holds for the whole frame and is lifted at the end, so drawing outside Paint is not
  // cut to the view.
  if (canvas) canvas->SetClipRect(&Cam().viewRect);
  if (CheckMapFile()) {
    PaintLayers();
    EndFrameChange();
  }
  drawTime = NowMs() - frameStart;
  if (canvas) canvas->SetClipRect(nullptr);
}

// Called only after a frame was painted with maps, so a zoom made while no map was open still has
// its direction when the first layer is chosen.
void MapView::EndFrameChange() {
  viewCamera_.EndChange();
  viewCamera_.ClearZoomDirection();
}

void MapView::ClearLabels() {
  labelList.clear();
  labelBoxes.clear();
  for (auto& g : labelGrids)
    if (g) g->Clear();
  if (iconGrid) iconGrid->Clear();
}

bool MapView::UpdateView(int32_t force, const RECT* rect) {
  // An unchanged view returns true at once, without looking at layerState; callers that need to
  // know whether a layer was found must read that field.
  if (force == 0 && viewDirty == 0) return true;
  SetViewRects(rect);
  // The turn comes before the projection so that this frame already shows the new angle.
  if (Cam().rotationStartTick != 0 && camera) viewCamera_.TurnWhileHeld(platform::TickCount());
  viewCamera_.UpdateProjection();
  viewCamera_.ComputeVisibleBounds();
  // Kept before ChooseLayer replaces the current size; UpdateVisibleSquares compares the two to
  // notice a change of layer.
  previousSquareSize = currentSquareSize;
  if (viewCamera_.CheckViewChanged()) {
    layerState = static_cast<int8_t>(
        ChooseLayer(std::fabs(squareCount), Cam().effectiveScale, Cam().lastZoomDirection));
  } else {
    layerState = 0;
  }
  // State 1 means that ChooseLayer changed the scale, so the projection and bounds computed above
  // are out of date and are made again.
  if (layerState == 1) {
    viewCamera_.UpdateProjection();
    viewCamera_.ComputeVisibleBounds();
    viewCamera_.MarkViewChanged();
  }
  // Only a size that divides the full turn gives a grid that closes on itself, so other sizes
  // leave visibleCells as it was.
  if (consideredSize != 0 && kArcSecondsPerTurn % consideredSize == 0) {
    visibleCells.SetSquareSize(consideredSize);
    visibleCells.SetFromPolygon(Cam().visibleCornersDeg);
  }
  int32_t extra = 0;
  int32_t shift = viewCamera_.ChooseFixedShift(Cam().scaleX, &extra);
  // A negative shift means that the scale does not fit the fixed-point numbers; the previous scale
  // is taken instead, and the shift is not let below 0.
  if (shift < 0) {
    viewCamera_.FallBackToPreviousScale();
    shift = std::max(0, viewCamera_.ChooseFixedShift(Cam().scaleX, &extra));
  }
  auto integerScales = [&] {
    // The scale is stored as an integer multiplied by 2 to the shift: 0.5 with a shift of 10
    // becomes 512.
    projection.scaleX = static_cast<int32_t>(std::ldexp(double(Cam().scaleX), shift));
    projection.scaleY = static_cast<int32_t>(std::ldexp(double(Cam().scaleY), shift));
  };
  integerScales();
  if (currentSquareSize != 0) {
    // Offsets within a square times the scale must fit 31 bits.
    const int64_t u =
        static_cast<int64_t>(double(Cam().unitsPerTurn) * currentDegreesPerSquare / 360.0);
    // u is the width of a square in map units and m half the largest scale that fits. With u =
    // 1048576, m is 1023; a scaleY of 4096 gives 4096 / 1023 + 1 = 5, so k = 3, and the smaller
    // shift brings the scale down to 512.
    if (u > 0) {
      const int64_t m = (2147483647 / u) / 2;
      const int64_t ys = std::llabs(int64_t(projection.scaleY));
      if (m > 0 && ys > m) {
        const int32_t k = static_cast<int32_t>(std::floor(std::log2(double(ys / m + 1)))) + 1;
        if (shift > k) {
          shift -= k;
          integerScales();
        }
      }
    }
  }
  upVector = Point3{0, 0, 1024};
  {
    const FixedMatrix3& m = Cam().fixedMatrix;
    // The third column is the vertical axis as the matrix turns it, in units of 1/1024.
    upVector = Point3{m.m02, m.m12, m.m22};
  }
  viewCamera_.ComputeDepthRange(static_cast<float>(nearHeightMetres) * Cam().effectiveScale);
  TrackPeerIcons();
  int32_t k = 0;
  if (Cam().nearPlane > 1) {
    k = 1;
    while ((int64_t(1) << k) < Cam().nearPlane) ++k;
    // Ends with a power of two below the near plane: 100 gives k = 7, lowered to 6, and so a
    // factor of 64 * 65535. A near plane of 1 or less keeps k = 0.
    if (k > 1) --k;
  }
  depthFactor = static_cast<uint32_t>((int64_t(1) << k) * 0xFFFF);
  projection.matrix = Cam().fixedMatrix;
  projection.shift = shift;
  projection.originX = Cam().origin.x;
  projection.originY = Cam().origin.y;
  // The same origin seen from a full turn away. With 1000 units per turn, an origin of 900 also
  // gives -100; ChooseSquareOrigin picks the nearer for each square, so squares across the seam
  // are drawn beside their neighbours.
  projection.wrappedOriginX = Cam().origin.x >= Cam().halfTurn
                                  ? Cam().origin.x - Cam().unitsPerTurn
                                  : Cam().origin.x + Cam().unitsPerTurn;
  projection.routeFlag = 0;
  viewDirty = 0;
  return layerState >= 0;
}

// ---- the layer choice ----------------------------------------------------------------------

void MapView::SetGridSize(float idealSize, const PointF* polygon) {
  // Rounds the ideal size to whole arc seconds and keeps it if it divides the full turn. Otherwise
  // it goes up to an even multiple of 15: 100 gives q = 6, then 7 for the remainder, then 8 to be
  // even, so 120. A size of 0 becomes 30.
  int64_t size = static_cast<int64_t>(std::lround(double(std::max(0.0f, idealSize))));
  if (size <= 0 || size > kArcSecondsPerTurn || kArcSecondsPerTurn % size != 0) {
    int64_t q = size / 15;
    if (q == 0 || size % 15 != 0) ++q;
    if (q & 1) ++q;
    size = q * 15;
  }
  gridSize = static_cast<uint32_t>(std::min<int64_t>(size, kArcSecondsPerTurn));
  PrepareViewGrid(gridSize, polygon);
}

// After this, currentSquareSize and drawnMaps agree: a size of 0 or one not in the table leaves no
// layer and no maps. currentDegreesPerSquare changes only when a layer is found.
void MapView::SelectLayer(uint32_t size) {
  currentSquareSize = size;
  drawnMaps.clear();
  if (size == 0) return;
  auto it = layerTable.find(size);
  if (it == layerTable.end()) {
    currentSquareSize = 0;
    return;
  }
  drawnMaps = it->second;
  currentDegreesPerSquare = static_cast<float>(size) / 3600.0f;
}

// The binary search relies on viewGrids being sorted by size, which PrepareViewGrid keeps up. The
// pointer is good only until the next insertion.
MapView::ViewGridRecord* MapView::FindViewGrid(uint32_t size) {
  auto it = std::lower_bound(viewGrids.begin(), viewGrids.end(), size,
                             [](const ViewGridRecord& r, uint32_t s) { return r.squareSize < s; });
  return it != viewGrids.end() && it->squareSize == size ? &*it : nullptr;
}

MapView::ViewGridRecord* MapView::PrepareViewGrid(uint32_t size, const PointF* polygon) {
  auto it = std::lower_bound(viewGrids.begin(), viewGrids.end(), size,
                             [](const ViewGridRecord& r, uint32_t s) { return r.squareSize < s; });
  if (it == viewGrids.end() || it->squareSize != size) {
    ViewGridRecord fresh;
    fresh.squareSize = size;
    fresh.grid = std::make_unique<SquareGrid>();
    fresh.grid->SetSquareSize(size);
    it = viewGrids.insert(it, std::move(fresh));
  }
  // The polygon is applied once per layer choice; ChooseLayer sets filled back to 0 for a new
  // view. A null polygon only creates the record.
  if (polygon && it->filled == 0) {
    it->grid->SetFromPolygon(polygon);
    ++it->filled;
  }
  return &*it;
}

// Returns -1 when no layer fits the view, 0 when one was chosen at the present scale, and 1 when
// the scale was changed as well, after which UpdateView projects again. The layer in use before
// the call is kept in fallback, because the current size is cleared first.
int32_t MapView::ChooseLayer(float squareCount, float scale, int32_t zoomDirection) {
  const uint32_t fallback = currentSquareSize;
  currentSquareSize = 0;
  for (auto& g : viewGrids) g.filled = 0;
  const float viewWidth = static_cast<float>(viewCamera_.ViewWidth());
  // The number of squares wanted across the view; 2 when the caller gives 0.
  const float n = std::fabs(squareCount) > 0 ? std::fabs(squareCount) : 2.0f;
  // The cosine is held at 0.1 or more, so that near the poles the widths do not shrink to nothing
  // and the scales derived from them do not explode.
  float c = std::max(0.1f, std::fabs(Cam().cosLatitude)) *
            (Cam().projectionMode == ProjectionMode::kTilted ? Cam().cosTilt : 1.0f);
  // pixels per degree
  const float perDegree = (std::numbers::pi_v<float> / 180.0f) * float(kEarthRadius) * c * scale;
  auto widthOf = [&](uint32_t size) { return static_cast<float>(size) / 3600.0f * perDegree; };
  auto setScale = [&](float v) { viewCamera_.TakeLayerScale(v); };
  // Scale at which a square of this size is `pixels` wide.
  auto scaleFor = [&](uint32_t size, float pixels) {
    const float w = widthOf(size);
    return w > 0 ? scale * pixels / w : scale;
  };
  // The extra 5 percent makes n squares just wider than the view: with n = 2 and 800 pixels a
  // square gets 420, and 840 > 800 passes the candidate test on the next choice.
  auto fitScale = [&](uint32_t size) { return scaleFor(size, 1.05f * viewWidth / n); };
  auto detailLimit = [&](uint32_t size) { return scaleFor(size, 5.0f * viewWidth); };
  const float area = PolygonAreaF(Cam().visibleCornersDeg, 4);
  // Adds up the shares of the view covered by the maps of one size; second tells whether a map
  // reported coverage at all. A positive cap ends the sum early once the answer is known. The size
  // must come from the table, since the index operator would add a missing one.
  auto coverage = [&](uint32_t size, float threshold, float cap) {
    float sum = 0;
    bool any = false;
    for (MapFile* map : layerTable[size]) {
      float share = 0;
      bool flag = false;
      if (map->ViewCoverage(Cam().visibleCornersDeg, area, threshold, &share, &flag)) any = true;
      sum += share;
      if (cap > 0 && sum >= cap) break;
    }
    return std::pair<float, bool>(sum, any);
  };

  // Done before the test for an empty table, so a grid for the empty view exists even without
  // maps.
  SetGridSize(perDegree > 0 ? viewWidth * 3600.0f / (n * perDegree) : 0.0f,
              Cam().visibleCornersDeg);
  if (layerTable.empty()) return -1;
  std::vector<uint32_t> sizes;
  for (const auto& [size, maps] : layerTable) sizes.push_back(size);
  consideredSize = sizes.back();
  int candidate = -1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Takes the first size whose n squares overfill the view. The search and the use of
    // sizes.back() as the coarsest depend on ascending sizes.
    if (n * widthOf(sizes[i]) > viewWidth) {
      candidate = static_cast<int>(i);
      break;
    }
  }
  if (candidate < 0) {
    if (zoomDirection != 1) {
      // The view is wider than the coarsest squares would fill. The coarsest layer that touches
      // the view is taken, and the scale is raised to fit it.
      for (size_t i = sizes.size(); i-- > 0;) {
        if (!coverage(sizes[i], 0.0f, 0).second) continue;
        SelectLayer(sizes[i]);
        // 108000 arc seconds are 30 degrees; layers with squares that large are shown at the
        // user's scale, however small.
        if (sizes[i] < 108000) {
          setScale(fitScale(sizes[i]));
          return 1;
        }
        return 0;
      }
      SelectLayer(0);
      return -1;
    }
    SelectLayer(sizes.back());
    if (sizes.back() < 108000) {
      setScale(fitScale(sizes.back()));
      return 1;
    }
    return 0;
  }
  const uint32_t cand = sizes[size_t(candidate)];
  consideredSize = cand;
  currentDegreesPerSquare = static_cast<float>(cand) / 3600.0f;
  PrepareViewGrid(cand, Cam().visibleCornersDeg);
  // The cap lies a little above 0.9, so that a sum which stops there still passes the test below.
  const float sum = coverage(cand, 0.95f, 0.9f + 1e-6f).first;
  if (sum > 0.9f) {
    gridSize = cand;
    SelectLayer(cand);
    return 0;
  }
  if (zoomDirection == 2) {
    // No zoom since the last choice (a pan, a turn): the scale stays as the user left it; the
    // candidate is drawn while it covers anything, else whichever layer does.
    if (sum > 0) {
      SelectLayer(cand);
      return 0;
    }
    for (size_t i = sizes.size(); i-- > 0;) {
      if (!coverage(sizes[i], 0.0f, 0).second) continue;
      SelectLayer(sizes[i]);
      return 0;
    }
    SelectLayer(0);
    return -1;
  }
  if (zoomDirection == 0) {
    if (sum > 0.3f) {
      // Another layer cannot do better: keep the current one.
      if (fallback) SelectLayer(fallback);
      // There is no finer layer to change to, so the scale stops where a square is five views
      // wide.
      if (candidate == 0 && scale > detailLimit(cand)) {
        setScale(detailLimit(cand));
        return 1;
      }
      return 0;
    }
    // Remembers the nearest finer layer with some coverage; with none, finer ends at 0 and
    // finerSum stays about 0, which the loop below checks.
    int finer = candidate;
    float finerSum = 0;
    while (finer > 0) {
      --finer;
      finerSum = coverage(sizes[size_t(finer)], 0.3f, 0.3f).first;
      if (finerSum > 0.000001f) break;
    }
    // A coarser layer is accepted when it covers more than 0.3 of the view and its squares stay
    // below five view widths. If they are larger, the scale is limited only when no finer layer
    // has coverage; otherwise the search goes on and the finer layer can still replace this
    // choice.
    for (size_t i = size_t(candidate) + 1; i < sizes.size(); ++i) {
      if (coverage(sizes[i], 0.95f, 0).first <= 0.3f) continue;
      SelectLayer(sizes[i]);
      if (widthOf(sizes[i]) < 5.0f * viewWidth) return 0;
      if (finerSum < 0.000001f) {
        setScale(detailLimit(sizes[i]));
        return 1;
      }
    }
    SelectLayer(sizes[size_t(finer)]);
    setScale(fitScale(sizes[size_t(finer)]));
    return 1;
  }
  // Zooming out.
  if (size_t(candidate) + 1 == sizes.size() || sum > 0.3f) {
    if (fallback) SelectLayer(fallback);
    // True only when n squares exceed the view by less than 5 percent; the scale is then raised to
    // the full margin.
    if (fitScale(cand) > scale) {
      setScale(fitScale(cand));
      return 1;
    }
    return 0;
  }
  // The candidate covers too little, so the next coarser layer with coverage takes over.
  for (size_t i = size_t(candidate) + 1; i < sizes.size(); ++i) {
    if (!coverage(sizes[i], 0.1f, 0).second) continue;
    SelectLayer(sizes[i]);
    if (n * widthOf(sizes[i]) >= viewWidth) return 0;
    setScale(fitScale(sizes[i]));
    return 1;
  }
  if (fallback) {
    SelectLayer(fallback);
    if (n * widthOf(fallback) < viewWidth) {
      setScale(fitScale(fallback));
      return 1;
    }
  }
  SelectLayer(0);
  return -1;
}

namespace {

// The cells of `grid` appended to `cells`; none when the grid covers more than a view can.
void CollectViewCells(SquareGrid& grid, std::vector<uint32_t>& cells) {
  // A grid that is too large adds nothing, not a partial list. The rewind is needed because the
  // grid keeps its own place in the walk, which is also why it is not const.
  if (grid.CountSquares() > MapViewState::kMaxViewCells) return;
  grid.RewindSquares();
  uint32_t id;
  while (grid.NextSquareId(&id)) cells.push_back(id);
}

}  // namespace

void MapView::UpdateVisibleSquares(uint32_t size, const PointF* polygon) {
  viewCells.clear();
  // Changing the size also swaps drawnMaps inside SelectLayer, so the maps are unloaded on both
  // sides of the call and the new ones start without old squares.
  if (size != 0 && size != previousSquareSize) {
    for (MapFile* m : drawnMaps) m->UnloadSquares();
    SelectLayer(size);
    for (MapFile* m : drawnMaps) m->UnloadSquares();
  }
  visibleSquareIds.clear();
  if (currentSquareSize != 0) {
    visibleCells2.SetSquareSize(currentSquareSize);
    visibleCells2.SetFromPolygon(polygon);
    CollectViewCells(visibleCells2, viewCells);
    for (MapFile* m : drawnMaps) {
      m->UpdateSquaresForView(polygon);
      for (const Square* s : m->loadedSquares)
        if (s->inView) visibleSquareIds.push_back(s->squareId);
    }
    // Maps of the same size can hold the same square. Sorting and removing repeats keeps its items
    // from being drawn twice, and set_difference needs both lists sorted.
    std::sort(visibleSquareIds.begin(), visibleSquareIds.end());
    visibleSquareIds.erase(std::unique(visibleSquareIds.begin(), visibleSquareIds.end()),
                           visibleSquareIds.end());
    std::sort(viewCells.begin(), viewCells.end());
    std::vector<uint32_t> rest;
    std::set_difference(viewCells.begin(), viewCells.end(), visibleSquareIds.begin(),
                        visibleSquareIds.end(), std::back_inserter(rest));
    // viewCells keeps only the cells that no map fills: cells 4, 5 and 6 with square 5 in view
    // leave 4 and 6.
    viewCells.swap(rest);
  } else if (ViewGridRecord* g = FindViewGrid(gridSize)) {
    CollectViewCells(*g->grid, viewCells);
  }
}

// ---- the layer sequence --------------------------------------------------------------------

void MapView::ChooseSquareOrigin(const Square& square, ProjectionRecord* r) const {
  // With 1000 units per turn, the origin 990 and its twin -10, a square centred at 5 is 985 away
  // from the first and 15 from the second, so -10 is used. originX is written each time because
  // the same record serves square after square.
  const int64_t a = std::llabs(int64_t(square.centre.x) - Cam().origin.x);
  const int64_t b = std::llabs(int64_t(square.centre.x) - r->wrappedOriginX);
  r->originX = b < a ? r->wrappedOriginX : Cam().origin.x;
}

void MapView::PaintLayers() {
  UpdateView(0, nullptr);
  if (!canvas) return;
  canvas->ClearCoverageMask();
  if (HasHeight(Cam().skyRect)) canvas->FillRect(Cam().skyRect, skyColour);
  canvas->FillRect(Cam().groundRect, backgroundColour);
  DrawSun(Cam().fixedMatrix);
  UpdateVisibleSquares(currentSquareSize, Cam().visibleCornersDeg);
  if (layerState != -1) {
    // UpdateView sets state 0 for an unchanged view even if it has no layer, so the empty list is
    // what sends such a frame to the out-of-map branch.
    if (drawnMaps.empty()) {
      layerState = -1;
    } else {
      for (MapFile* m : drawnMaps) ClassifyNewPolylines(m);
    }
  }
  // The two strips fade in opposite directions. This runs after the ground content and before the
  // buildings, which therefore stand clear of it.
  auto haze = [&] {
    if (HasHeight(Cam().hazeRects[0]))
      canvas->FillGradientRect(Cam().hazeRects[0], skyColour, 0, 255);
    if (HasHeight(Cam().hazeRects[1]))
      canvas->FillGradientRect(Cam().hazeRects[1], skyColour, 255, 0);
  };
  const bool tilted = Cam().projectionMode == ProjectionMode::kTilted && camera;
  const Vector3i position = tracker_.FilteredPosition();
  LayOutOverlays(projection, position, Cam().rotationAngle + Cam().rotation - 90.0f);
  if (layerState == -1) {
    haze();
    DrawOutOfMap();
    DrawCoordinateLabels(projection, Cam().areaBoundsDeg);
  } else {
    ClearLabels();
    if (tilted) canvas->GetDepthBuffer().Clear();
    const float squarePixels =
        std::fabs(currentDegreesPerSquare * (std::numbers::pi_v<float> / 180.0f) * 2.548e7f *
                  0.25f / (Cam().scaleY != 0 ? Cam().scaleY : 1.0f) * Cam().cosTilt *
                  Cam().effectiveScale * Cam().scaleX);
    // Buildings are raised only when a square is wider than the view, that is, when zoomed in far
    // enough, and only with a day skin or none.
    buildings3d = Cam().variant3d == 1 && (!skin || IsDaySkin()) &&
                  squarePixels > static_cast<float>(Cam().viewRect.right - Cam().viewRect.left);
    // A copy, since its origin changes with each square; projection keeps the view's own origin
    // for routes, traffic and pointers.
    ProjectionRecord r = projection;
    r.wrappedOriginX = Cam().origin.x >= Cam().halfTurn ? Cam().origin.x - Cam().unitsPerTurn
                                                        : Cam().origin.x + Cam().unitsPerTurn;
    auto eachSquare = [&](auto&& paint) {
      for (MapFile* m : drawnMaps)
        for (Square* s : m->loadedSquares) {
          if (!s) continue;
          ChooseSquareOrigin(*s, &r);
          paint(s);
        }
    };
    // Each layer is painted for all squares before the next begins; otherwise the areas of one
    // square could cover the roads of its neighbour.
    eachSquare([&](Square* s) { DrawAreas(s->polygons, r, 0); });
    eachSquare([&](Square* s) { DrawLevelRuns(s, r, 1); });
    eachSquare([&](Square* s) {
      // The flags are cleared before the first of the two polyline passes, so that marks left from
      // the last frame do not carry over.
      s->ClearPolylineFlags();
      DrawPolylines(s, r, 1);
      DrawRoadInnerPass();
      DrawPolylines(s, r, 12);
    });
    eachSquare([&](Square* s) { DrawLevelRuns(s, r, 2); });
    if (tilted) eachSquare([&](Square* s) { DrawLevelRuns(s, r, 3); });
    haze();
    eachSquare([&](Square* s) {
      if (buildings3d && tilted) {
        DrawBuildings(s->polygonsExtra, r);
      } else {
        DrawAreas(s->polygonsExtra, r, 1);
      }
    });
    eachSquare([&](Square* s) { DrawLevelRuns(s, r, 4); });
    eachSquare([&](Square* s) { PlacePoiIcons(s, r); });
    // Routes, with the view's own origin.
    DrawTrackRoutes(projection);
    // On a track the planned route shows only its nodes. On a ready manual route DrawFollowedRoute
    // draws the nodes itself, so they are not drawn again.
    if (guidance_.FollowedSource() == RouteSource::kTrack) {
      if (IsRouteReady()) DrawFollowedRoute(projection, guidance_.Followed());
      DrawRouteNodes(projection, PlannedRoute(), 5);
    } else if (guidance_.FollowedSource() == RouteSource::kManual && IsRouteReady() &&
               !tracker_.IsBusy()) {
      DrawFollowedRoute(projection, PlannedRoute());  // ends with the node flags
    } else {
      DrawRouteNodes(projection, PlannedRoute(), 5);
    }
    DrawTraffic(projection, 5);
    DrawLineNames();
    DrawIcons();
    for (auto& g : labelGrids)
      if (g) DrawLabelGrid(*g);
    DrawWaypoints();
    DrawSpeedCameras();
    if (displayFlags & 1) DrawCoordinateLabels(projection, Cam().areaBoundsDeg);
  }
  // From here on both branches meet: pointers, bars and compass appear outside the map as well,
  // from the layouts made above.
  DrawPointers(projection, position);
  DrawBatteryBar();
  DrawScaleBar();
  DrawCompass();
  // A shown highlight starts its lifetime again after the user's change.
  if (Cam().lastChangeKind != CameraState::kChangeNone) highlight.Restart();
  if (highlight.IsShown()) {
    POINT s;
    // A coordinate of -1 means that no map point is set. The screen point is renewed each frame,
    // so the highlight stays on its place while the map moves.
    if (highlight.mapPoint.x != -1 && highlight.mapPoint.y != -1 &&
        viewCamera_.WorldToScreen(MapPoint{highlight.mapPoint.x, highlight.mapPoint.y}, &s)) {
      highlight.screenPoint = s;
      highlight.Draw();
    }
  } else {
    highlight.Draw();
  }
  // Marks the view for the next frame, whose UpdateView would otherwise return early and miss
  // camera changes.
  viewDirty = 1;
}

// ---- the map folder --------------------------------------------------------------------------

bool MapView::OpenMaps(std::u16string_view folder, int32_t squareAge,
                       const RoutingParams* routing, const MapLoadProgress* progress) {
  // A starting rectangle of one degree each way, used for the bounds until LoadMaps has had the
  // chance to replace it through the pointer.
  RectF rect{30.0f, 60.0f, 31.0f, 61.0f};
  viewCamera_.SetAreaBounds(DegreeRectToUnits(rect, Cam().zoomExponent));
  bool loaded = false;
  if (mapSet) {
    loaded = mapSet->LoadMaps(folder, &rect, squareAge, routing ? *routing : RoutingParams{},
                              progress ? *progress : MapLoadProgress{});
  }
  if (loaded) {
    if (font && mapSet) font->SetCharset(mapSet->Charset().c_str(), 255);
    viewCamera_.SetAreaBounds(DegreeRectToUnits(rect, Cam().zoomExponent));
    viewCamera_.CentreOnBoundsIfNone(Cam().areaBounds);
    // Without the maps' square sizes the manual route indexes none of its points: it would be
    // neither drawn nor found under the position, and guidance would always see it left.
    planner_.IndexRouteCells(*mapSet);
  }
  bool cached = false;
  if (cachedMaps && cacheMode == kCacheScanned) {
    cachedMaps->DeleteLayers();  // opening the maps again must not open the caches twice
    cached = cachedMaps->ScanCacheDir(cacheFolder, squareAge,
                                      progress ? *progress : MapLoadProgress{}) &&
             !cachedMaps->Layers().empty();
  }
  // The table holds bare pointers into the layers, so it is rebuilt after all loading and
  // deleting, and nothing may paint in between.
  BuildLayerTable();
  return loaded || cached;
}

// The maps stay owned by mapSet and cachedMaps; run this again whenever their layers change. The
// current sizes are zeroed because they may no longer be in the table.
void MapView::BuildLayerTable() {
  layerTable.clear();
  drawnMaps.clear();
  currentSquareSize = previousSquareSize = 0;
  auto add = [&](const std::vector<std::unique_ptr<MapLayer>>& layers) {
    for (const auto& layer : layers) {
      if (!layer) continue;
      // Size 0 stands for no layer everywhere else, so a map reporting it is left out.
      for (const auto& map : layer->maps)
        if (map && map->squareSize != 0) layerTable[map->squareSize].push_back(map.get());
    }
  };
  if (mapSet) add(mapSet->Layers());
  if (cachedMaps && cacheMode == kCacheDrawn) add(cachedMaps->Layers());
  viewGrids.clear();
  // Creates the records without filling them; ChooseLayer supplies the polygon once there is a
  // view.
  for (const auto& [size, maps] : layerTable) PrepareViewGrid(size, nullptr);
  viewCamera_.ForgetLastScale();  // the next frame chooses a layer
}

}  // namespace nivalo
