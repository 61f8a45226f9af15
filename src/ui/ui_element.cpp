/*
 * Gives elements their default geometry and turns input events into handler calls. A press inside
 * rect sets pressed, and moves, holds and releases act only while that flag is set, so a gesture
 * stays with the element where it began. stylusInside follows whether the stylus is still over the
 * element and gates the hold handler.
 */
#include "ui/ui_element.h"

#include <algorithm>

namespace nivalo {

UiElement::UiElement(GraphicsDevice* graphicsDevice, const RECT& r)
    : rect(r), device(graphicsDevice) {}

UiElement::~UiElement() = default;

void UiElement::SetRect(const RECT& r) { rect = r; }
void UiElement::SetWidth(int32_t width) { rect.right = rect.left + std::max(width, 0); }
void UiElement::SetHeight(int32_t height) { rect.bottom = rect.top + std::max(height, 0); }

void UiElement::MoveX(int32_t x) {
  // The right edge needs the old left edge, so it is computed first: 10..30 moved to 50 gives
  // right 70, then left 50.
  rect.right = rect.right - rect.left + x;
  rect.left = x;
}

void UiElement::MoveY(int32_t y) {
  rect.bottom = rect.bottom - rect.top + y;
  rect.top = y;
}

void UiElement::Draw() {}

void UiElement::ProcessEvent(UiEvent* e) {
  // The range check drops uiStep; key events pass it but reach the default case and stay unhandled
  // here.
  if (!visible || !enabled || e->type > uiPaint || e->type < 0) return;
  switch (e->type) {
    case uiTap:
      if (Contains(e->b, e->a)) {
        if (tapHandler) tapHandler(this, 0, 0, 0, 0, 0);
        ++e->handled;
      }
      break;
    case uiTapAlt:
      if (Contains(e->b, e->a)) {
        ++e->handled;
        if (tapAltHandler) tapAltHandler(this, 0, 0, 0, 0, 0);
      }
      break;
    case uiPress:
      if (Contains(e->b, e->a)) {
        pressed = 1;
        if (pressHandler) pressHandler(this, e->b, e->handled, e->b, e->a, userValue);
        stylusInside = 1;
        ++e->handled;
      }
      break;
    case uiRelease:
      if (pressed) {
        if (releaseHandler && Contains(e->b, e->a)) {
          releaseHandler(this, e->b, e->handled, e->b, e->a, userValue);
          ++e->handled;
        }
        stylusInside = 0;
        pressed = 0;
      }
      break;
    case uiMove:
      if (pressed && (e->a & 1)) {
        const int32_t x = PackedX(e->b), y = PackedY(e->b);
        if (Contains(x, y)) {
          ++e->handled;
          stylusInside = 1;
          if (moveHandler) moveHandler(this, e->a, x, y);
        } else {
          // The move that first leaves the rectangle still counts as handled; further moves
          // outside do not, because stylusInside is 0 by then.
          if (stylusInside == 1) ++e->handled;
          stylusInside = 0;
        }
      }
      break;
    case uiHold:
      if (pressed && stylusInside == 1 && holdHandler) {
        const int32_t x = PackedX(e->b), y = PackedY(e->b);
        if (Contains(x, y)) {
          holdHandler(this, e->a, e->handled, x, y, userValue);
          ++e->handled;
        }
      }
      break;
    case uiPaint:
      if (paintHook) paintHook(this, e, uiPaint);
      else Draw();
      break;
    default:
      break;
  }
}

}  // namespace nivalo
