// The base of every skin control, form and panel, and the input event they receive.
//
// Every class of the skin keeps the virtual slot order of UiElement (destructor, ProcessEvent,
// SetRect, SetWidth, SetHeight, MoveX, MoveY, Draw) and appends its own operations after it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/graphics.h"

namespace nivalo {

class GraphicsDevice;
class UiElement;

enum UiEventType : int32_t {
  uiTap = 0,        // a = y, b = x
  uiTapAlt = 1,     // a = y, b = x
  uiPress = 2,      // a = y, b = x
  uiRelease = 3,    // a = y, b = x
  uiMove = 4,       // a = 1 while the stylus is down; b = x | y << 16
  uiHold = 5,       // a = 1; b = x | y << 16
  uiKey = 6,        // a = 13 for the action key, else 0
  uiKeyRepeat = 7,  // a = 38 (up), 40 (down) or 0
  uiListKey = 8,    // a = 38 or 40
  uiPaint = 9,
  uiStep = 10,      // signed step in the high half of a
};

inline constexpr int32_t kKeyAction = 13;
inline constexpr int32_t kKeyUp = 38;
inline constexpr int32_t kKeyDown = 40;

// x in the low 16 bits, y in the high 16 bits, both unsigned.
constexpr int32_t PackPoint(int32_t x, int32_t y) {
  return static_cast<int32_t>(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}
constexpr int32_t PackedX(int32_t b) { return uint16_t(uint32_t(b)); }
constexpr int32_t PackedY(int32_t b) { return uint16_t(uint32_t(b) >> 16); }

// Built on the sender's stack and passed by pointer; every element that consumes it adds 1 to
// `handled`.
struct UiEvent {
  int32_t type = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t handled = 0;

  static UiEvent Stylus(UiEventType kind, int32_t x, int32_t y) { return {kind, y, x, 0}; }
  static UiEvent Press(int32_t x, int32_t y) { return Stylus(uiPress, x, y); }
  static UiEvent Release(int32_t x, int32_t y) { return Stylus(uiRelease, x, y); }
  static UiEvent Tap(int32_t x, int32_t y) { return Stylus(uiTap, x, y); }
  static UiEvent Move(int32_t x, int32_t y, bool down = true) {
    return {uiMove, down ? 1 : 0, PackPoint(x, y), 0};
  }
  static UiEvent Hold(int32_t x, int32_t y) { return {uiHold, 1, PackPoint(x, y), 0}; }
  static UiEvent Key(int32_t key) { return {uiKey, key, 0, 0}; }
  static UiEvent KeyRepeat(int32_t key) { return {uiKeyRepeat, key, 0, 0}; }
  static UiEvent ListKey(int32_t key) { return {uiListKey, key, 0, 0}; }
  static UiEvent Step(int16_t step) {
    return {uiStep, static_cast<int32_t>(uint32_t(uint16_t(step)) << 16), 0, 0};
  }
};

// What a control calls: (sender, first word, handled count before the sender counted the
// event, x, y, user value); the result is ignored. A handler is a plain function or a function
// bound to the object it acts on, so no handler needs a global to find its object; two handlers
// are equal when they call the same function on the same object.
class UiHandler {
 public:
  using Function = int32_t (*)(UiElement* sender, int32_t a, int32_t handled, int32_t x,
                               int32_t y, uint32_t user);
  using Method = int32_t (*)(void* object, UiElement* sender, int32_t a, int32_t handled,
                             int32_t x, int32_t y, uint32_t user);

  constexpr UiHandler() = default;
  constexpr UiHandler(std::nullptr_t) {}
  constexpr UiHandler(Function function) : function_(function) {}
  constexpr UiHandler(Method method, void* object) : method_(method), object_(object) {}

  explicit operator bool() const { return function_ || method_; }
  int32_t operator()(UiElement* sender, int32_t a, int32_t handled, int32_t x, int32_t y,
                     uint32_t user) const {
    if (method_) return method_(object_, sender, a, handled, x, y, user);
    return function_(sender, a, handled, x, y, user);
  }
  bool operator==(const UiHandler&) const = default;

 private:
  Function function_ = nullptr;
  Method method_ = nullptr;
  void* object_ = nullptr;
};
using UiPaintHook = void (*)(UiElement* element, UiEvent* event, int32_t kind);
using UiMoveHandler = void (*)(UiElement* element, int32_t a, int32_t x, int32_t y);

// Horizontal alignment: 0 offset, 1 left, 2 centre, 3 right; vertical: 0 offset, 1 top,
// 2 centre, 3 bottom.
enum UiAlign : int32_t { alignOffset = 0, alignStart = 1, alignCentre = 2, alignEnd = 3 };

class UiElement {
 public:
  UiElement(GraphicsDevice* device, const RECT& rect);
  UiElement(const UiElement&) = delete;
  UiElement& operator=(const UiElement&) = delete;

  virtual ~UiElement();                                   // 0
  virtual void ProcessEvent(UiEvent* e);                  // 1
  virtual void SetRect(const RECT& r);                    // 2
  virtual void SetWidth(int32_t width);                   // 3
  virtual void SetHeight(int32_t height);                 // 4
  virtual void MoveX(int32_t x);                          // 5
  virtual void MoveY(int32_t y);                          // 6
  virtual void Draw();                                    // 7

  // Both edges inclusive, signed compares.
  bool Contains(int32_t x, int32_t y) const {
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
  }

  // Plain fields: the screen builder fills the handler slots and the user value directly.
  uint32_t userValue = 0;
  uint16_t id = 0xFFFF;
  int32_t hAlign = alignCentre;
  int32_t vAlign = alignCentre;
  uint8_t visible = 1;
  uint8_t pressed = 0;
  uint8_t enabled = 1;
  uint8_t capturesFirst = 0;
  RECT rect{};
  GraphicsDevice* device = nullptr;
  uint32_t stylusInside = 0;
  UiHandler tapHandler = nullptr;
  UiHandler tapAltHandler = nullptr;
  UiPaintHook paintHook = nullptr;
  UiHandler pressHandler = nullptr;
  UiHandler releaseHandler = nullptr;
  UiHandler holdHandler = nullptr;
  UiMoveHandler moveHandler = nullptr;
};

}  // namespace nivalo
