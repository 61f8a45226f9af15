// The page of a user list (favourites, peers, waypoints) as the skin's list screens show it:
// seven rows a page, a counter "page/pages" and the page count. The lists keep their current
// page here; the screens copy the texts into their variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

class ListPager {
 public:
  int32_t Page() const { return page_; }
  int32_t PageCount() const { return pageCount_; }

  // Recomputes the page count (count / 7 + 1, so a full last page is followed by an empty one)
  // and gives the rows of the current page, also to the hook (the list screen's variables);
  // the page itself never moves here.
  ListPage Show(size_t count, const std::function<std::u16string_view(size_t)>& nameOf);
  void SetHook(std::function<void(const ListPage&)> hook) { hook_ = std::move(hook); }
  // Move by one page within 1 .. page count; false when already at the end.
  bool Next();
  bool Prev();
  // The list index of row 1..7 of the current page; -1 when it lies outside the list.
  int64_t RowIndex(int32_t row, size_t count) const;

 private:
  int32_t page_ = 1;
  int32_t pageCount_ = 0;
  std::function<void(const ListPage&)> hook_;
};

}  // namespace nivalo
