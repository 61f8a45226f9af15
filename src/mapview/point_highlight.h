// PointHighlight: the pulsing ring that marks a chosen point on the map for a few seconds. It
// draws straight onto the view's canvas after the frame, keeps the pixels under the ring so it
// can remove itself without a map repaint, and closes itself after its lifetime unless held.
#pragma once
#include <cstdint>
#include <functional>

#include "display/pixel_view.h"
#include "draw/canvas.h"
#include "draw/projection3d.h"

namespace nivalo {

class PointHighlight {
 public:
  static constexpr int32_t kRadius = 32;  // the outer radius at the end of a pulse
  static constexpr uint32_t kHidden = 0xFFFFFFFFu;
  // Why the highlight closes: quietly (the callback is not told), completed (by the program or
  // the user), or because its lifetime ran out.
  enum class CloseReason : int32_t { kQuiet = 0, kCompleted = 1, kTimedOut = 2 };
  // Told why the highlight closed, unless quietly.
  using ClosedCallback = std::function<void(void* context, CloseReason reason)>;

  PointHighlight() = default;
  ~PointHighlight();
  PointHighlight(const PointHighlight&) = delete;
  PointHighlight& operator=(const PointHighlight&) = delete;

  // Frees the saved background through the old canvas and makes one with the new.
  void SetCanvas(Canvas* canvas);
  void ReleaseCanvas();
  // Shows the ring at the point; a shown highlight is closed first, without the callback.
  void ShowAt(const POINT& screen, const Point3& map);
  bool IsShown() const { return shownSince != kHidden; }
  void Close(CloseReason reason);
  // Starts the lifetime at the first call after ShowAt; closes (kTimedOut) once it has run out
  // unless held. True while shown or when it just closed.
  bool CheckTimeout();
  // The view was changed by the user: save the background anew and start the lifetime again.
  void Restart();
  bool HasNoSize() const;
  void Draw();

  RECT savedRect{};  // within the saved square; all 0 = nothing saved
  PixelView savedBackground{};
  COLORREF color = 0xFFBA00;
  COLORREF keyColor = 0xFF00FF;
  uint8_t held = 0;
  uint8_t redrawPending = 0;
  ClosedCallback closedCallback;
  int32_t innerFrom = 1, innerTo = 29;
  int32_t outerFrom = 4, outerTo = kRadius;
  uint32_t periodStart = 0;
  uint32_t pulsePeriod = 1000;
  uint32_t shownSince = kHidden;  // 0 = shown, lifetime not started
  uint32_t lifetime = 6000;
  Point3 mapPoint;
  POINT screenPoint{};
  uint8_t needsSave = 1;
  uint8_t restoreFirst = 0;

 private:
  // The ring's square around the screen point within the canvas clip; false when outside.
  bool RingSquare(RECT* out) const;
  void SaveBackground(const RECT& square);
  void RestoreBackground();

  Canvas* canvas_ = nullptr;
  POINT savedOrigin_{};  // screen position of the saved square's corner
};

}  // namespace nivalo
