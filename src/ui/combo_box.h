// The combo box of the skin: a caption showing the selected item, a drop-down arrow and a list
// that opens below the caption, scrolled by keys, wheel steps or a vertical scroll bar. Items
// come from an array or, in virtual mode, from a function of the application.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo {

// Declared only, so a unique_ptr to it can be a member but cannot be destroyed here; the
// destructors of both owners therefore have to be defined where the class is complete.
class SurfaceCanvas;

// Item n in virtual mode, or null to leave the row out.
using ListItemFunction = std::function<const std::u16string*(int32_t index)>;
// The run of characters of an item drawn in the highlight colour.
using ListStyleFunction =
    std::function<void(const std::u16string& item, int32_t* start, int32_t* count)>;

// The vertical scroll bar at the right of a list; driven only by its list.
class ListScrollBar : public TextPanel {
 public:
  ListScrollBar(GraphicsDevice* device, const RECT& rect, DisplaySurface* display,
                int32_t arrowHeight);
  ~ListScrollBar() override;
  void Draw() override { Draw(true); }
  void Draw(bool active);

  void SetRange(int32_t minimum, int32_t maximum);
  void SetPage(int32_t rows);
  void SetFirst(int32_t row);
  void ScrollBy(int32_t rows);
  int32_t GetFirst() const { return first_; }
  void Press(int32_t x, int32_t y);
  void Drag(int32_t x, int32_t y);
  void Release(int32_t x, int32_t y);

  // Geometry, refreshed from the arrow buttons.
  void UpdateGeometry();
  const RECT& UpArrow() const { return up_; }
  const RECT& DownArrow() const { return down_; }
  const RECT& Track() const { return track_; }
  const RECT& Thumb() const { return thumb_; }
  bool ThumbShown() const { return thumbShown_; }
  int32_t MinimumThumbLength() const { return minThumb_; }
  int32_t Page() const { return page_; }
  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  int32_t PressedPart() const { return pressedPart_; }
  int32_t RepeatState() const { return repeatState_; }

  COLORREF trackColorActive = 0xFFFFFF;
  COLORREF trackColorInactive = 0x808080;
  COLORREF thumbColor = 0xC0C0C0;

 private:
  void Clamp();
  void ComputeThumb();
  void AutoRepeat();

  int32_t dragOffset_ = 0;
  int32_t minThumb_ = 0;
  uint8_t thumbShown_ = 1;
  uint8_t dragging_ = 0;
  RECT up_{}, down_{}, track_{}, thumb_{};
  int32_t first_ = 0;
  int32_t page_ = 1;
  int32_t minimum_ = 0;
  int32_t maximum_ = 1;
  POINT last_{};
  int32_t repeatState_ = 0;
  uint32_t repeatTick_ = 0;
  std::unique_ptr<Button> upButton_;
  std::unique_ptr<Button> downButton_;
  int32_t pressedPart_ = 5;
};

// Keeps both item sources side by side: the array in items_, and for virtual mode a count together
// with itemFunction. The selection is an index into whichever source is in use, and the scroll bar
// belongs to the list and goes with it.
class DropDownList : public TextControl {
 public:
  DropDownList(GraphicsDevice* device, const RECT& rect, DisplaySurface* display,
               int32_t scrollBarWidth, int32_t arrowHeight);
  ~DropDownList() override;
  void ProcessEvent(UiEvent* e) override;
  void Draw() override;
  void SetFontRef(DeviceFont* font) override;
  void CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) override;

  void SetVirtualMode(bool on);
  void SetVirtualCount(int32_t n);
  const std::u16string* GetItem(int32_t index) const;
  const std::u16string* GetSelectedItem() const { return GetItem(selected_); }
  void SelectIndex(int32_t index, bool scroll);
  int32_t Count() const;
  // Item 0 is a valid selection, so the test is for a negative index and not for zero; selected_
  // starts at -1.
  bool HasSelection() const { return selected_ >= 0; }
  // Asks both sources without looking at virtual_: array items left from before keep this true in
  // virtual mode even when the virtual count is 0.
  bool HasItems() const { return !items_.empty() || virtualCount_ > 0; }
  void MoveUp();
  void MoveDown();
  void SelectByPoint(const POINT& p);
  void UpdateScrollRange();
  void ScrollPress(int32_t x, int32_t y);
  void ScrollDrag(int32_t x, int32_t y);
  void ReleaseAt(const POINT& p);

  // Only appends: neither the scroll range nor the row count is touched here. Growth may move the
  // strings, so a pointer to an element taken earlier must not be used afterwards.
  void AddItem(std::u16string item) { items_.push_back(std::move(item)); }
  void ClearItems() { items_.clear(); }
  // The sign is dropped, so -20 gives rows of 20, while 0 stays 0. The height is stored before
  // RecomputeRows runs, since that takes no argument and can only read the member.
  void SetRowHeight(int32_t h) { rowHeight_ = std::abs(h); RecomputeRows(); }

  int32_t Selected() const { return selected_; }
  int32_t Top() const { return top_; }
  int32_t VisibleRows() const { return visibleRows_; }
  int32_t RowHeight() const { return rowHeight_; }
  int32_t Margin() const { return margin_; }
  bool ScrollBarShown() const { return scrollShown_; }
  bool IsVirtual() const { return virtual_; }
  ListScrollBar& ScrollBar() { return *scrollBar_; }

  // Both functions start empty, and calling an empty std::function throws, so test them before a
  // call.
  ListItemFunction itemFunction;
  ListStyleFunction styleFunction;
  COLORREF selectionColor = 0xFF6464;
  uint8_t scrollBarAlwaysDrawn = 1;

 private:
  void RecomputeRows();

  std::unique_ptr<SurfaceCanvas> canvas_;
  int32_t selected_ = -1;
  int32_t top_ = 0;
  int32_t visibleRows_ = 0;
  uint8_t scrollShown_ = 1;
  int32_t margin_ = 5;
  int32_t rowHeight_ = 10;
  uint8_t virtual_ = 0;
  int32_t virtualCount_ = 0;
  std::vector<std::u16string> items_;
  std::unique_ptr<ListScrollBar> scrollBar_;
};

// Puts a caption, an arrow button and a drop-down list together and owns all three. The selected
// index is kept in the list alone; the box forwards to it and stores none of its own, so there is
// no second index to keep in step. It starts closed.
class ComboBox : public TextControl {
 public:
  ComboBox(GraphicsDevice* device, const RECT& rect, DisplaySurface* display, DeviceFont* font,
           int32_t arrowWidth, int32_t captionHeight);
  ~ComboBox() override;
  void ProcessEvent(UiEvent* e) override;
  void Draw() override;
  void SetFontRef(DeviceFont* font) override;
  void CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) override;
  void SetTextColor(COLORREF colour) override;

  // A null pointer becomes an empty text, because a string may not be assigned from null. The
  // characters are copied, so the caller's buffer may go afterwards.
  void SetDefaultText(const char16_t* text) { defaultText_ = text ? text : u""; }
  void SetItemHeight(int32_t h) { list_->SetRowHeight(h); }
  void SetCaptionBackColor(COLORREF colour) { captionBackground_ = colour; }
  void SetAutoOpenLimit(int32_t n) { autoOpenLimit_ = n; }
  int32_t GetSelectedIndex() const { return list_->Selected(); }
  const std::u16string* GetSelectedItem() const { return list_->GetSelectedItem(); }
  void SetCaptionStyleWord0(int32_t n) { caption_->SetStyleWord0(n); }
  void SetCaptionStyleWord1(int32_t n) { caption_->SetHighlightCount(n); }
  void ClearCaptionStyleWord1() { caption_->SetHighlightCount(0); }
  void SetItemSource(int32_t count, ListItemFunction function);
  void SetVirtual(bool on);
  void SetItems(int32_t count);
  int SelectIndex(int32_t index, bool scroll);
  void ToggleList(bool open);
  void UpdateListState();

  bool IsOpen() const { return open_; }
  DropDownList& List() { return *list_; }
  LabelControl& Caption() { return *caption_; }
  const RECT& CaptionRect() const { return captionRect_; }

 private:
  void RefreshCaption();
  void ApplyOpenState();
  void OnRelease(const POINT& p);

  std::unique_ptr<SurfaceCanvas> canvas_;
  std::u16string defaultText_;
  std::unique_ptr<LabelControl> caption_;
  std::unique_ptr<Button> arrow_;
  uint8_t open_ = 0;
  int32_t autoOpenLimit_ = 0;
  // Has no initial value here, nor have the two rectangles below, so the constructor must set all
  // three before a method reads them.
  int32_t captionHeight_;
  RECT fullRect_;
  RECT captionRect_;
  COLORREF captionBackground_ = 0xFFFFFF;
  // Members are destroyed in reverse order, so as the last one the list goes first, while the
  // caption, the arrow and the canvas still exist.
  std::unique_ptr<DropDownList> list_;
};

}  // namespace nivalo
