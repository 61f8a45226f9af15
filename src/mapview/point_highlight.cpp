/*
 * Runs the life of a pulsing ring drawn over a finished map frame. Showing it only records the
 * point and marks the background for saving; drawing then restores the old pixels where asked,
 * saves them afresh and paints the ring at its current size. Closing hides the ring and leaves one
 * pending draw that only restores. The lifetime runs only through the timeout check, which the
 * owner must call repeatedly.
 */
#include "mapview/point_highlight.h"

#include "draw/draw_types.h"
#include "platform/clock.h"

namespace nivalo {

PointHighlight::~PointHighlight() { ReleaseCanvas(); }

void PointHighlight::SetCanvas(Canvas* canvas) {
  // The old bitmap must be freed through the canvas that made it, so this comes before the pointer
  // changes.
  ReleaseCanvas();
  canvas_ = canvas;
  if (canvas_) {
    const int32_t side = 2 * kRadius + 1;
    canvas_->CreateBitmap(&savedBackground, side, side, 2, &keyColor);
  }
}

void PointHighlight::ReleaseCanvas() {
  if (canvas_ && savedBackground.bits) canvas_->FreeBitmap(&savedBackground);
  savedBackground = PixelView{};
  savedRect = RECT{};
}

void PointHighlight::ShowAt(const POINT& screen, const Point3& map) {
  if (IsShown()) {
    ClosedCallback keep = std::move(closedCallback);
    closedCallback = nullptr;
    Close(CloseReason::kQuiet);
    closedCallback = std::move(keep);
  }
  mapPoint = map;
  screenPoint = screen;
  shownSince = 0;
  periodStart = 0;
  savedRect = RECT{};
  // Drops the restore that closing the previous ring left pending; otherwise the next draw would
  // stop after restoring and not show the new ring.
  redrawPending = 0;
  needsSave = 1;
}

void PointHighlight::Close(CloseReason reason) {
  if (!IsShown()) return;
  // The callback runs while the highlight still counts as shown.
  if (closedCallback && reason != CloseReason::kQuiet) closedCallback(nullptr, reason);
  if (canvas_ && canvas_->IsAttached() && !HasNoSize()) RestoreBackground();
  shownSince = kHidden;
  redrawPending = 1;
}

bool PointHighlight::CheckTimeout() {
  if (!IsShown()) return false;
  uint32_t now = platform::TickCount();
  // 0 and the hidden mark are reserved.
  if (now == 0 || now == kHidden) now = 1;
  if (shownSince == 0) shownSince = now;
  // Unsigned subtraction stays right when the tick counter wraps. Holding does not move the start,
  // so a ring released after its lifetime closes at the next check.
  if (static_cast<uint32_t>(now - shownSince) <= lifetime || held) return true;
  Close(CloseReason::kTimedOut);
  return true;
}

void PointHighlight::Restart() {
  if (!IsShown()) return;
  needsSave = 1;
  // The saved pixels belong to the view before the change and must not be painted over the new
  // one.
  savedRect = RECT{};
  periodStart = 0;
  shownSince = 0;
  redrawPending = 0;
}

bool PointHighlight::HasNoSize() const {
  return savedRect.left == 0 && savedRect.top == 0 && savedRect.right == 0 &&
         savedRect.bottom == 0;
}

bool PointHighlight::RingSquare(RECT* out) const {
  if (!canvas_) return false;
  // 2R + 1 pixels a side, the size of the saved bitmap.
  const RECT square{screenPoint.x - kRadius, screenPoint.y - kRadius, screenPoint.x + kRadius,
                    screenPoint.y + kRadius};
  return IntersectRects(square, canvas_->GetClipRect(), out);
}

void PointHighlight::SaveBackground(const RECT& square) {
  if (!canvas_ || !savedBackground.bits) return;
  canvas_->ClearBitmap(savedBackground, keyColor);
  savedOrigin_ = POINT{screenPoint.x - kRadius, screenPoint.y - kRadius};
  // Where the clip cuts the square, the copy is shifted inside the bitmap: a point at x = 10 with
  // the clip starting at 0 has its origin at -22, so copying starts at column 22.
  const POINT at{square.left - savedOrigin_.x, square.top - savedOrigin_.y};
  RECT written{};
  // A surface canvas copies through the graphics layer, which needs the surface unlocked; a
  // canvas over plain memory copies its own pixels, which it has only while drawing.
  canvas_->SuspendDrawing();
  bool copied = canvas_->CopyTo(savedBackground, at, square, &written);
  canvas_->ResumeDrawing();
  if (!copied) copied = canvas_->CopyTo(savedBackground, at, square, &written);
  savedRect = copied ? written : RECT{};  // inclusive, within the saved square
}

void PointHighlight::RestoreBackground() {
  if (!savedBackground.bits) return;
  canvas_->DrawBitmapOpaque(savedOrigin_.x + savedRect.left, savedOrigin_.y + savedRect.top,
                            savedBackground, &savedRect);
}

void PointHighlight::Draw() {
  bool restoreOnly = false;
  if (redrawPending) {
    redrawPending = 0;
    restoreOnly = true;
  } else if (!IsShown()) {
    return;
  }
  if (!canvas_) return;
  RECT square;
  if (!RingSquare(&square)) return;
  if (needsSave) {
    SaveBackground(square);
    needsSave = 0;
  }
  if (!canvas_->IsAttached() || !canvas_->GetBitsInUse()) return;
  // Only where the map below was not repainted: fresh map pixels must not be overwritten.
  if (restoreFirst && !HasNoSize()) RestoreBackground();
  if (restoreOnly) return;

  const uint32_t now = platform::TickCount();
  uint32_t t;
  // A start that lies ahead of the clock, or a pulse past its period, begins a new pulse.
  if (static_cast<int32_t>(now - periodStart) < 0 || now - periodStart > pulsePeriod) {
    t = 0;
    periodStart = now;
  } else {
    t = now - periodStart;
  }
  // At t = 500 the default radii grow by 14, to 15 inside and 18 outside. The divisor is fixed at
  // 1000, so a longer pulse period would carry the ring beyond the saved square.
  const int32_t grow = static_cast<int32_t>(float(outerTo - outerFrom) * float(t) / 1000.0f);
  const int32_t growInner = static_cast<int32_t>(float(innerTo - innerFrom) * float(t) / 1000.0f);
  if (grow == 0 && growInner == 0) return;  // the first frame of each pulse draws nothing
  SaveBackground(square);
  if (RectContains(canvas_->GetClipRect(), screenPoint.x, screenPoint.y)) {
    canvas_->SetBrushColor(color);
    canvas_->FillRing(screenPoint, innerFrom + growInner, outerFrom + grow);
    canvas_->FillCircle(screenPoint, 3);
  }
}

}  // namespace nivalo
