// The page of a user list (favourites, peers, waypoints) as the skin's list screens show it:
// seven rows a page, a counter "page/pages" and the page count. The lists keep their current
// page here; the screens copy the texts into their variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nivalo {

// `text` cut to at most `maxUnits` UTF-16 units, never between the halves of a pair.
std::u16string CutListText(std::u16string_view text, size_t maxUnits);

struct ListPage {
  static constexpr int kRows = 7;
  static constexpr size_t kRowChars = 15;
  std::u16string rows[kRows];
  std::u16string counter;    // "%2d/%2d" of page and page count, at most seven characters
  std::u16string pageCount;  // the page count in decimal
};

// What a list shows of itself: how many entries, and the name of entry i.
struct ListPageSource {
  size_t count = 0;
  std::function<std::u16string_view(size_t)> nameOf;
};

// The one paging rule of the three lists. The page count is count / 7 + 1, so a full last page
// is followed by an empty one and an empty list has one page; it is taken when the page is
// shown. The page moves only by Next and Prev, within 1 .. the page count last shown, and a
// move shows the page; a list that shrinks keeps its page even beyond its new page count.
class ListPager {
 public:
  int32_t Page() const { return page_; }
  int32_t PageCount() const { return pageCount_; }

  // Recomputes the page count and gives the rows of the current page, also to the hook (the
  // list screen's variables).
  ListPage Show(const ListPageSource& source);
  // The hook that shows the pages; a page already shown is handed to it at once, so a screen
  // hooked in later shows what the list showed. `owner` tags the hook for DropHook.
  void SetHook(std::function<void(const ListPage&)> hook, const void* owner = nullptr);
  // Drops the hook when `owner` set it (a later owner's hook stays).
  void DropHook(const void* owner);
  // Move by one page and show it; false (nothing shown) when already at the end.
  bool Next(const ListPageSource& source);
  bool Prev(const ListPageSource& source);
  // The list index of row 1..7 of the current page; -1 when it lies outside the list.
  int64_t RowIndex(int32_t row, size_t count) const;

 private:
  int32_t page_ = 1;
  int32_t pageCount_ = 0;
  std::optional<ListPage> shown_;
  std::function<void(const ListPage&)> hook_;
  const void* hookOwner_ = nullptr;
};

}  // namespace nivalo
