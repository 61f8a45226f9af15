/*
 * Implements a drop-down selector painted onto the back buffer: a caption strip with an arrow box,
 * and under it a list of rows with a scroll bar. Events enter at the selector, which opens or
 * closes the list and passes presses, drags and releases down to it and its bar. The bar owns the
 * scroll position: the list copies it into top_ at each draw, so scrolling has to go through the
 * bar. Rows come from stored strings or, in virtual mode, from a callback and a count. Row hits
 * and row text need a font, from which the row height is taken.
 */
#include "ui/combo_box.h"

#include <algorithm>
#include <cstdlib>

#include "display/display_surface.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "platform/clock.h"
#include "ui/ui_paint.h"

namespace nivalo {

namespace {

// Both edges count as inside, so touching rectangles share a line of pixels; there the order in
// which the callers test them decides.
bool Inside(const RECT& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// A box filled light grey, outlined in black, with a black triangle of half-size
// min(width, height) / 4 around its centre pointing up or down.
void DrawArrowBox(SurfaceCanvas& canvas, const RECT& r, bool up) {
  canvas.FillRect(r, 0xC0C0C0);
  canvas.SetPenColor(0);
  canvas.SetPenWidth(1);
  canvas.DrawFrameRect(r);
  // A box 40 wide and 30 high gives 30 / 4 = 7.
  const int32_t d = std::min(r.right - r.left, r.bottom - r.top) / 4;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  POINT tri[3];
  if (up) {
    tri[0] = POINT{cx - d, cy + d};
    tri[1] = POINT{cx, cy - d};
    tri[2] = POINT{cx + d, cy + d};
  } else {
    tri[0] = POINT{cx - d, cy - d};
    tri[1] = POINT{cx + d, cy - d};
    tri[2] = POINT{cx, cy + d};
  }
  canvas.SetBrushColor(0);
  canvas.FillPolygon(tri, 3);
}

// Falls back to 96 when there is no display, back buffer or device context. The value is read
// before the context is released.
int32_t VerticalDotsPerInch(DisplaySurface* display) {
  Surface* back = display ? display->GetBackBuffer() : nullptr;
  HDC dc = nullptr;
  if (!back || back->GetDC(&dc) != GFX_OK || !dc) return 96;
  const int32_t dpi = dc->logPixelsY;
  back->ReleaseDC(dc);
  return dpi;
}

}  // namespace

// ---- ListScrollBar ---------------------------------------------------------------------------

ListScrollBar::ListScrollBar(GraphicsDevice* graphicsDevice, const RECT& r,
                             DisplaySurface* display, int32_t arrowHeight)
    : TextPanel(graphicsDevice, r, display) {
  // The smallest thumb is about a centimetre high: at 96 dots per inch, 96 * 0.3937 gives 37
  // pixels.
  minThumb_ = static_cast<int32_t>(VerticalDotsPerInch(display) * 0.3937);
  const RECT upRect{r.left, r.top, r.right, r.top + arrowHeight};
  const RECT downRect{r.left, r.bottom - arrowHeight, r.right, r.bottom};
  upButton_ = std::make_unique<Button>(graphicsDevice, upRect, display,
                                       static_cast<const char16_t*>(nullptr), 0, 0);
  downButton_ = std::make_unique<Button>(graphicsDevice, downRect, display,
                                         static_cast<const char16_t*>(nullptr), 0, 0);
  // UpdateGeometry takes the arrow areas from these image rectangles, so they are set before it
  // runs.
  upButton_->SetImageRect(upRect);
  downButton_->SetImageRect(downRect);
  UpdateGeometry();
}

ListScrollBar::~ListScrollBar() = default;

// Keeps first_ between minimum_ and maximum_ - page_, maximum_ being one past the last row. With
// rows 0 to 20 and a page of 5, first_ = 18 becomes 15; when everything fits in a page it returns
// to minimum_.
void ListScrollBar::Clamp() {
  if (first_ < minimum_) first_ = minimum_;
  if (maximum_ - minimum_ <= page_) first_ = minimum_;
  else if (first_ + page_ > maximum_) first_ = maximum_ - page_;
}

void ListScrollBar::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  Clamp();
  ComputeThumb();
}

void ListScrollBar::SetPage(int32_t rows) {
  page_ = rows;
  Clamp();
  ComputeThumb();
}

// Takes any row: Clamp pulls it into range, so ScrollBy may overshoot at either end.
void ListScrollBar::SetFirst(int32_t row) {
  first_ = row;
  Clamp();
  ComputeThumb();
}

void ListScrollBar::ScrollBy(int32_t rows) { SetFirst(first_ + rows); }

// Runs again at every draw, so the track and thumb follow the buttons if their image rectangles
// change.
void ListScrollBar::UpdateGeometry() {
  up_ = upButton_->ImageRect();
  down_ = downButton_->ImageRect();
  track_ = RECT{up_.left, up_.bottom, down_.right, down_.top};
  ComputeThumb();
}

// Sizes and places the thumb from the range, page and first row. A track of 200 pixels, 50 rows
// and a page of 10 give a length of 200 * 10 / 50 = 40; with first_ 20 rows past the minimum the
// top lies 160 * 20 / 40 = 80 pixels down the track. The products are taken in 64 bits so that
// large row counts do not overflow.
void ListScrollBar::ComputeThumb() {
  thumb_.left = up_.left + 1;
  thumb_.right = up_.right - 1;
  const int64_t span = int64_t(maximum_) - minimum_;
  const int32_t trackLength = track_.bottom - track_.top;
  // Nothing to scroll or no track means no thumb. Returning here also keeps the divisor span -
  // page_ above zero.
  if (span <= page_ || trackLength <= 0) {
    thumb_.top = thumb_.bottom = track_.top;
    thumbShown_ = 0;
    return;
  }
  // The outer limit wins over the minimum length, so on a very short track the thumb fills it and
  // does not run past its end.
  const int32_t length = std::min<int32_t>(
      trackLength, std::max<int64_t>(minThumb_, int64_t(trackLength) * page_ / span));
  thumb_.top = track_.top + static_cast<int32_t>(int64_t(trackLength - length) *
                                                 (first_ - minimum_) / (span - page_));
  thumb_.bottom = thumb_.top + length;
  thumbShown_ = 1;
}

// Acts at once on the part that was hit and arms the repeat for arrows and track. The arrows are
// tested first, so they win on the edges they share with the track.
void ListScrollBar::Press(int32_t x, int32_t y) {
  last_ = POINT{x, y};
  const uint32_t now = platform::TickCount();
  if (Inside(up_, x, y)) {
    if (first_ > minimum_) SetFirst(first_ - 1);
    pressedPart_ = 0;
    // States 1, 2, 5 and 6 wait out the longer first delay; AutoRepeat then moves them on to 3, 4,
    // 7 and 8.
    repeatState_ = 1;
    repeatTick_ = now;
  } else if (Inside(down_, x, y)) {
    if (first_ + page_ < maximum_) SetFirst(first_ + 1);
    pressedPart_ = 1;
    repeatState_ = 2;
    repeatTick_ = now;
  } else if (thumbShown_ && Inside(thumb_, x, y)) {
    dragging_ = 1;
    // Remembers where the thumb was grabbed, so that Drag moves it without a jump.
    dragOffset_ = y - thumb_.top;
    pressedPart_ = 4;
  } else if (x > thumb_.left && x < thumb_.right) {
    if (y < thumb_.top && y >= track_.top) {
      // Pages one row short, so a row of the old page stays in view: a page of 10 scrolls by 9.
      ScrollBy(1 - page_);
      repeatState_ = 5;
      repeatTick_ = now;
      pressedPart_ = 2;
    } else if (y > thumb_.bottom && y < track_.bottom) {
      ScrollBy(page_ - 1);
      pressedPart_ = 3;
      repeatState_ = 6;
      repeatTick_ = now;
    }
  }
}

void ListScrollBar::Drag(int32_t x, int32_t y) {
  // A point off the track is dropped and last_ stays, so AutoRepeat goes on testing the earlier
  // position.
  if (!Inside(track_, x, y)) return;
  last_ = POINT{x, y};
  if (!dragging_) return;
  const int32_t length = thumb_.bottom - thumb_.top;
  int32_t top = y - dragOffset_;
  top = std::max(track_.top, std::min(top, track_.bottom - length));
  // This pixel position holds only until the next ComputeThumb, which places the thumb from first_
  // again.
  thumb_.top = top;
  thumb_.bottom = top + length;
  // With nothing to scroll or no free track the thumb has no target row.
  const int64_t range = int64_t(maximum_) - minimum_ - page_;
  const int64_t free = (track_.bottom - track_.top) - length;
  if (range <= 0 || free <= 0) return;
  // Inverts the placement in ComputeThumb, adding half a row's worth of pixels to round to the
  // nearest row. With 160 free pixels and a range of 40, half a row is 2 pixels: offsets 78 to 81
  // give row 20, and 82 gives row 21.
  first_ = minimum_ + static_cast<int32_t>(((top - track_.top) + free / (2 * range)) * range / free);
  Clamp();
}

void ListScrollBar::Release(int32_t x, int32_t y) {
  dragging_ = 0;
  last_ = POINT{x, y};
  ComputeThumb();
  pressedPart_ = 5;
  repeatState_ = 0;
}

// Called from Draw, so it scrolls at most once a frame. It acts only while the last known position
// is over a scrolling part.
void ListScrollBar::AutoRepeat() {
  if (repeatState_ == 0) return;
  const uint32_t now = platform::TickCount();
  // Unsigned subtraction stays right when the tick counter wraps round to zero.
  const uint32_t elapsed = now - repeatTick_;
  const int32_t x = last_.x, y = last_.y;
  // Waits 330 ticks for the first repeat and 50 for later ones. The state must belong to the part
  // under the pointer: a press begun on the up arrow repeats nothing over the down arrow.
  auto step = [&](int32_t rows, int32_t first, int32_t next) {
    if (repeatState_ == first && elapsed >= 330) {
      ScrollBy(rows);
      repeatState_ = next;
      repeatTick_ = now;
    } else if (repeatState_ == next && elapsed >= 50) {
      ScrollBy(rows);
      repeatTick_ = now;
    }
  };
  if (Inside(up_, x, y)) {
    step(-1, 1, 3);
  } else if (Inside(down_, x, y)) {
    step(1, 2, 4);
  } else if (x > thumb_.left && x < thumb_.right) {
    // Paging ends by itself when the thumb reaches the pointer, since the position then no longer
    // lies above or below it.
    if (y < thumb_.top && y >= track_.top) step(1 - page_, 5, 7);
    else if (y > thumb_.bottom && y < track_.bottom) step(page_ - 1, 6, 8);
  }
}

void ListScrollBar::Draw(bool active) {
  UpdateGeometry();
  // Repeats before painting, so this frame already shows the new position.
  AutoRepeat();
  const PixelView view = detail::BackBufferView(display_);
  if (!view.bits || !canvas_->Attach(view)) return;
  canvas_->FillRect(track_, active ? trackColorActive : trackColorInactive);
  canvas_->SetPenColor(0);
  canvas_->SetPenWidth(1);
  canvas_->DrawFrameRect(track_);
  if (thumbShown_ && thumb_.bottom > thumb_.top) {
    canvas_->FillRect(thumb_, thumbColor);
    canvas_->SetPenColor(0);
    canvas_->DrawFrameRect(thumb_);
  }
  DrawArrowBox(*canvas_, up_, true);
  DrawArrowBox(*canvas_, down_, false);
  canvas_->Detach();
  // The images go over the drawn arrows only when both buttons have one, so the two ends match.
  if (upButton_->HasImage() && downButton_->HasImage()) {
    upButton_->Draw();
    downButton_->Draw();
  }
}

// ---- DropDownList ----------------------------------------------------------------------------

DropDownList::DropDownList(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
                           int32_t scrollBarWidth, int32_t arrowHeight)
    : TextControl(graphicsDevice, r, display),
      canvas_(std::make_unique<SurfaceCanvas>(graphicsDevice, display)) {
  shift_ = 5;
  backgroundColor_ = 0xC0C0C0;
  highlightColor_ = 0xFF0000;
  highlightBackground_ = 0x00FFFF;
  textColor_ = 0;
  // The bar stands to the right of the list's rectangle, not inside it. ComboBox leaves room for
  // it there and uses the list's right edge to tell rows from bar.
  scrollBar_ = std::make_unique<ListScrollBar>(
      graphicsDevice, RECT{r.right, r.top, r.right + scrollBarWidth, r.bottom}, display,
      arrowHeight);
  RecomputeRows();
}

DropDownList::~DropDownList() = default;

void DropDownList::RecomputeRows() {
  const int32_t height = rect.bottom - rect.top;
  // Stays 0 without a font or a usable row height, which also avoids dividing by zero.
  visibleRows_ = (font_ && rowHeight_ >= 1) ? (height - margin_) / rowHeight_ : 0;
}

void DropDownList::SetFontRef(DeviceFont* font) {
  TextControl::SetFontRef(font);
  // The absolute value is taken so that a negative line height still gives a positive row height.
  rowHeight_ = font ? std::abs(font->LineHeight()) : 10;
  RecomputeRows();
}

void DropDownList::CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) {
  TextControl::CreateFont(fontFile, pixelSize, colour);
  // Read only after the base class has made the font; without one the height is 10.
  rowHeight_ = font_ ? std::abs(font_->LineHeight()) : 10;
  RecomputeRows();
}

int32_t DropDownList::Count() const {
  // The two sources are kept apart: in virtual mode the stored items remain but are not counted.
  return virtual_ ? virtualCount_ : static_cast<int32_t>(items_.size());
}

// Null for an index out of range, and in virtual mode without a callback or when the callback
// returns null, so callers test the result. A stored item is returned by address, not copied.
const std::u16string* DropDownList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  if (virtual_) return itemFunction ? itemFunction(index) : nullptr;
  return &items_[size_t(index)];
}

void DropDownList::SelectIndex(int32_t index, bool scroll) {
  // The unsigned comparison rejects negative and too large indices in one test, as -1 turns into
  // 4294967295. Any such index clears the selection.
  if (uint32_t(index) < uint32_t(Count())) {
    selected_ = index;
    // Brings the row to the top of the list, or as near as the clamp allows close to the end.
    if (scroll) scrollBar_->SetFirst(index);
  } else {
    selected_ = -1;
  }
}

// The count is kept even outside virtual mode, ready for SetVirtualMode; only in virtual mode does
// it change the scroll range or drop a selection past the new end.
void DropDownList::SetVirtualCount(int32_t n) {
  virtualCount_ = std::max(n, 0);
  if (virtual_) {
    scrollBar_->SetRange(0, virtualCount_);
    scrollBar_->SetPage(visibleRows_);
    if (selected_ >= virtualCount_) selected_ = -1;
  }
}

void DropDownList::SetVirtualMode(bool on) {
  if (uint8_t(on) == virtual_) return;
  virtual_ = on;
  scrollBar_->SetRange(0, Count());
  if (selected_ >= Count()) selected_ = -1;
}

void DropDownList::UpdateScrollRange() {
  if (!scrollShown_) return;
  scrollBar_->SetRange(0, Count());
  scrollBar_->SetPage(visibleRows_);
}

// Moves the selection one row and scrolls only when it leaves the view. Row 0 and no selection
// (-1) stay as they are.
void DropDownList::MoveUp() {
  if (selected_ <= 0) return;
  --selected_;
  if (selected_ < top_) {
    top_ = selected_;
    // Moves the bar along with top_, because Draw reads top_ back from the bar.
    if (scrollShown_) scrollBar_->ScrollBy(-1);
  }
}

// From no selection (-1) this goes to row 0. With 5 visible rows from row 0, moving from row 4 to
// 5 makes row 1 the first.
void DropDownList::MoveDown() {
  if (selected_ + 1 >= Count()) return;
  ++selected_;
  if (selected_ >= top_ + visibleRows_) {
    ++top_;
    if (scrollShown_) scrollBar_->ScrollBy(1);
  }
}

void DropDownList::SelectByPoint(const POINT& p) {
  if (!Contains(p.x, p.y) || !font_ || rowHeight_ < 1) return;
  // With the list's top at 100, a margin of 2, rows of 20 and top_ = 3, y = 145 gives 43 / 20 = 2,
  // so row 5. A point below the last item leaves the selection alone.
  const int32_t row = (p.y - margin_ - rect.top) / rowHeight_ + top_;
  if (row >= 0 && row < Count()) selected_ = row;
}

void DropDownList::ScrollPress(int32_t x, int32_t y) { scrollBar_->Press(x, y); }
void DropDownList::ScrollDrag(int32_t x, int32_t y) { scrollBar_->Drag(x, y); }

// The bar hears of the release wherever it falls, so a thumb drag that ends over the rows still
// stops.
void DropDownList::ReleaseAt(const POINT& p) {
  if (scrollShown_) scrollBar_->Release(p.x, p.y);
  SelectByPoint(p);
}

void DropDownList::ProcessEvent(UiEvent* e) {
  if (!visible) return;
  switch (e->type) {
    case uiPress:
      // Press and release carry x in b and y in a; a move packs both into b.
      if (Contains(e->b, e->a)) {
        if (scrollShown_) scrollBar_->Press(e->b, e->a);
        ++e->handled;
      }
      break;
    case uiRelease:
      if (Contains(e->b, e->a)) {
        ReleaseAt(POINT{e->b, e->a});
        ++e->handled;
      }
      break;
    case uiMove: {
      const int32_t x = PackedX(e->b), y = PackedY(e->b);
      if (Contains(x, y)) {
        ++e->handled;
        if (scrollShown_) scrollBar_->Drag(x, y);
      }
      break;
    }
    case uiListKey:
      if (e->a == kKeyUp) MoveUp();
      else if (e->a == kKeyDown) MoveDown();
      ++e->handled;
      break;
    default:
      break;
  }
  UiElement::ProcessEvent(e);
}

void DropDownList::Draw() {
  const int32_t height = rect.bottom - rect.top;
  const int32_t fit = rowHeight_ >= 1 ? (height - 2 * margin_) / rowHeight_ : 0;
  const uint8_t shown = Count() > fit ? 1 : 0;
  if (shown != scrollShown_) {
    // Set before the call, since UpdateScrollRange does nothing while the bar counts as hidden.
    scrollShown_ = shown;
    UpdateScrollRange();
  }
  // Picks up whatever the bar did since the last frame, by drag, repeat or key.
  top_ = scrollBar_->GetFirst();
  const PixelView view = detail::BackBufferView(display_);
  if (!view.bits) return;
  if (canvas_->Attach(view)) {
    canvas_->FillRect(rect, backgroundColor_);
    if (font_ && selected_ >= top_ && selected_ <= top_ + fit - 1) {
      const int32_t y0 = rect.top + (selected_ - top_) * rowHeight_ + margin_;
      canvas_->FillRect(RECT{rect.left, y0, rect.right, y0 + rowHeight_}, selectionColor);
    }
    canvas_->SetPenColor(frameColor_);
    canvas_->SetPenWidth(1);
    canvas_->DrawFrameRect(RECT{rect.left, rect.top, rect.right - 1, rect.bottom - 1});
    canvas_->Detach();
  }
  if (font_) {
    // The text is clipped a pixel inside the rectangle to spare the frame, unless the rectangle is
    // too small to shrink.
    RECT clip = rect;
    if (rect.right - rect.left > 3) {
      ++clip.left;
      --clip.right;
    }
    if (rect.top != rect.bottom) {
      ++clip.top;
      --clip.bottom;
    }
    // The caption and list may use the same font object, so its flags are restored and the clip
    // and highlight cleared after the rows.
    const uint32_t drawFlags = font_->GetDrawFlags();
    font_->SetClipRect(clip);
    font_->SetDrawFlags(0);
    font_->SetTextColor(textColor_, 1);
    // Centres the text in its row: a row of 24 with a line height of 18 starts 3 pixels down. A
    // taller line starts at the row's top.
    int32_t y = rect.top + margin_ + std::max(rowHeight_ - font_->LineHeight(), 0) / 2;
    const int32_t count = Count();
    // As many rows as the list pages and scrolls by: stopping where the text's centring offset
    // pushes the next row's text past the bottom would hide the last row of the last page.
    int32_t drawn = 0;
    for (int32_t i = std::max(top_, 0); i < count && drawn < std::max(visibleRows_, 1); ++i) {
      const std::u16string* item = GetItem(i);
      if (!item) continue;
      int32_t start = 0, length = 0;
      if (styleFunction) styleFunction(*item, &start, &length);
      // Set for each row, even with length 0, so that one row's highlight does not carry over to
      // the next.
      font_->SetHighlight(uint32_t(start), uint32_t(length), highlightColor_,
                          highlightBackground_);
      if (!item->empty()) DrawRun(rect.left + shift_, y, item->c_str(),
                                  static_cast<int32_t>(item->size()));
      y += rowHeight_;
      ++drawn;
    }
    font_->ClearClipRect();
    font_->SetDrawFlags(drawFlags);
    font_->ClearHighlight();
  }
  if (scrollShown_) scrollBar_->Draw(true);
  else if (scrollBarAlwaysDrawn) scrollBar_->Draw(false);
}

// ---- ComboBox --------------------------------------------------------------------------------

ComboBox::ComboBox(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
                   DeviceFont* font, int32_t arrowWidth, int32_t captionHeight)
    : TextControl(graphicsDevice, r, display),
      canvas_(std::make_unique<SurfaceCanvas>(graphicsDevice, display)),
      captionHeight_(captionHeight),
      fullRect_(r),
      captionRect_{r.left, r.top, r.right, r.top + captionHeight} {
  capturesFirst = 1;
  caption_ = std::make_unique<LabelControl>(
      graphicsDevice, RECT{r.left, r.top, r.right - arrowWidth, r.top + captionHeight}, display);
  caption_->SetClipToInner(true);
  caption_->vAlign = alignCentre;
  caption_->SetShift(5);
  caption_->SetMargins(4, 2);
  arrow_ = std::make_unique<Button>(
      graphicsDevice, RECT{r.right - arrowWidth, r.top, r.right, r.top + captionHeight}, display,
      static_cast<const char16_t*>(nullptr), 0, 0);
  // The list ends arrowWidth short of the right edge, and its bar fills that strip. Passing
  // arrowWidth as both bar width and arrow height makes the bar's arrows square.
  list_ = std::make_unique<DropDownList>(
      graphicsDevice, RECT{r.left, r.top + captionHeight, r.right - arrowWidth, r.bottom},
      display, arrowWidth, arrowWidth);
  list_->SetShift(5);
  if (font) {
    caption_->SetFontRef(font);
    list_->SetFontRef(font);
  }
}

ComboBox::~ComboBox() = default;

void ComboBox::SetFontRef(DeviceFont* font) {
  caption_->SetFontRef(font);
  list_->SetFontRef(font);
}

void ComboBox::CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) {
  caption_->CreateFont(fontFile, pixelSize, colour);
  list_->CreateFont(fontFile, pixelSize, colour);
}

void ComboBox::SetTextColor(COLORREF colour) {
  caption_->SetTextColor(colour);
  list_->SetTextColor(colour);
}

// Shows the selected item with its highlight, or the default text when nothing is selected. The
// highlight is then set to 0, 0, which removes that of an earlier item.
void ComboBox::RefreshCaption() {
  const std::u16string* item = list_->GetSelectedItem();
  int32_t start = 0, count = 0;
  if (item && list_->styleFunction) list_->styleFunction(*item, &start, &count);
  caption_->SetStyleWord0(start);
  caption_->SetHighlightCount(count);
  if (item) caption_->SetText(item->c_str());
  else caption_->SetText(defaultText_.empty() ? nullptr : defaultText_.c_str());
}

// The control's own rectangle covers the list only while open. The caption is refreshed on
// closing, so moving through an open list leaves it unchanged until then.
void ComboBox::ApplyOpenState() {
  if (open_) {
    SetRect(fullRect_);
  } else {
    SetRect(captionRect_);
    RefreshCaption();
  }
}

void ComboBox::ToggleList(bool open) {
  // An empty list cannot be opened; the rectangle and caption are still brought up to date.
  if (list_->HasItems()) open_ = open ? 1 : 0;
  ApplyOpenState();
}

void ComboBox::UpdateListState() {
  const int32_t count = list_->Count();
  const int32_t limit = autoOpenLimit_ == 0 ? list_->VisibleRows() : autoOpenLimit_;
  // Opens the list only for fewer entries than the limit: with 7 visible rows and no limit of its
  // own, 6 entries open it and 7 close it.
  ToggleList(count < limit);
}

// Virtual mode comes first, because SetVirtualCount adjusts the bar and selection only in that
// mode. The caption is not refreshed here, unlike in SetItems.
void ComboBox::SetItemSource(int32_t count, ListItemFunction function) {
  list_->SetVirtualMode(true);
  list_->itemFunction = std::move(function);
  list_->SetVirtualCount(count);
}

void ComboBox::SetVirtual(bool on) {
  list_->SetVirtualMode(on);
  if (!list_->HasSelection()) RefreshCaption();
}

void ComboBox::SetItems(int32_t count) {
  list_->SetVirtualCount(count);
  // With a count of 0 row 0 is out of range, so the selection is cleared and the caption shows the
  // default text.
  if (list_->IsVirtual()) list_->SelectIndex(0, false);
  RefreshCaption();
}

int ComboBox::SelectIndex(int32_t index, bool scroll) {
  list_->SelectIndex(index, scroll);
  const std::u16string* item = list_->GetSelectedItem();
  // Without a selection the caption gets null here, not the default text.
  caption_->SetText(item ? item->c_str() : nullptr);
  return list_->HasSelection() ? 1 : 0;
}

void ComboBox::OnRelease(const POINT& p) {
  if (!open_) {
    if (Inside(captionRect_, p.x, p.y)) ToggleList(true);
    return;
  }
  if (Inside(captionRect_, p.x, p.y)) {
    ToggleList(false);
    return;
  }
  list_->ReleaseAt(p);
  // A release on a row picks it and closes the list; one from the list's right edge on, where the
  // bar stands, leaves it open for more scrolling.
  if (p.x < list_->rect.right) ToggleList(false);
}

void ComboBox::ProcessEvent(UiEvent* e) {
  if (!visible) return;
  // Compared with the count at the end to tell whether this event was taken here or in the base
  // class.
  const int32_t h = e->handled;
  switch (e->type) {
    case uiPress:
      if (Contains(e->b, e->a)) {
        pressed = 1;
        if (open_) list_->ScrollPress(e->b, e->a);
        ++e->handled;
      }
      break;
    case uiRelease:
      if (pressed) {
        if (Contains(e->b, e->a)) {
          OnRelease(POINT{e->b, e->a});
          ++e->handled;
        }
        // Cleared even when the release falls outside, so leaving the control before letting go
        // cancels the press.
        pressed = 0;
      }
      break;
    case uiMove: {
      const int32_t x = PackedX(e->b), y = PackedY(e->b);
      if (pressed && Contains(x, y)) {
        ++e->handled;
        // With bit 0 of a set the move drags the bar; with a at 0 the selection follows the
        // pointer.
        if ((e->a & 1) && open_) list_->ScrollDrag(x, y);
        else if (e->a == 0 && open_) list_->SelectByPoint(POINT{x, y});
      }
      break;
    }
    case uiKey:
      if (e->a == kKeyAction) {
        if (list_->HasItems()) {
          open_ = !open_;
          ApplyOpenState();
        }
        ++e->handled;
      }
      break;
    case uiKeyRepeat:
    case uiStep: {
      int32_t key = e->a;
      // The step is the signed upper half of a: 0x00010000 gives 1 and moves up, 0xFFFF0000 gives
      // -1 and moves down.
      if (e->type == uiStep) key = static_cast<int16_t>(uint32_t(e->a) >> 16) > 0 ? kKeyUp : kKeyDown;
      if (key == kKeyUp || key == kKeyDown) {
        // The selection moves only while pressed is set, but the key counts as handled either way.
        if (pressed) {
          if (key == kKeyUp) list_->MoveUp();
          else list_->MoveDown();
          if (!open_) RefreshCaption();
        }
        ++e->handled;
      }
      break;
    }
    default:
      break;
  }
  UiElement::ProcessEvent(e);
  // An event that went elsewhere closes the list, but not a tap: it only repeats the release
  // before it, whose handler may just have opened the list.
  const bool tap = e->type == uiTap || e->type == uiTapAlt;
  if (!pressed && e->handled == h && !tap) ToggleList(false);
}

// Paints back to front: caption background, caption text, arrow box, then the open list. The
// canvas is detached while the caption draws itself and attached again for the arrow.
void ComboBox::Draw() {
  if (!visible) return;
  const RECT& cr = caption_->rect;
  const PixelView view = detail::BackBufferView(display_);
  if (view.bits && canvas_->Attach(view)) {
    canvas_->FillRect(cr, captionBackground_);
    canvas_->SetPenColor(frameColor_);
    canvas_->SetPenWidth(1);
    canvas_->DrawFrameRect(RECT{cr.left, cr.top, cr.right - 1, cr.bottom - 1});
    canvas_->Detach();
  }
  caption_->Draw();
  if (view.bits && canvas_->Attach(view)) {
    // Only the rectangle of arrow_ is used; the box itself is painted here.
    DrawArrowBox(*canvas_, arrow_->rect, false);
    canvas_->Detach();
  }
  if (open_) list_->Draw();
}

}  // namespace nivalo
