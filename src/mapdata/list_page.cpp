/*
 * Pages a list for the screens. Show is the centre: it recomputes the page count, cuts the texts,
 * remembers the page and passes it to the hook, and both Next and Prev go through it. The
 * remembered copy lets SetHook replay the page to a screen that attaches later.
 */
#include "mapdata/list_page.h"

#include "app/format.h"

namespace nivalo {

std::u16string CutListText(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return std::u16string(text);
  size_t cut = maxUnits;
  // A high surrogate as the last kept unit would lose its partner: with maxUnits 15 and one at
  // index 14, only 14 units are kept.
  if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return std::u16string(text.substr(0, cut));
}

ListPage ListPager::Show(const ListPageSource& source) {
  ListPage out;
  const size_t pages = source.count / ListPage::kRows + 1;
  pageCount_ = pages > size_t(INT32_MAX) ? INT32_MAX : int32_t(pages);
  out.counter = CutListText(FormatWide(u"%2d/%2d", page_, pageCount_), 7);
  out.pageCount = FormatWide(u"%d", pageCount_);
  const size_t first = size_t(page_ - 1) * ListPage::kRows;
  for (size_t i = first; i < source.count && i < first + ListPage::kRows; ++i)
    out.rows[i - first] = CutListText(source.nameOf(i), ListPage::kRowChars);
  shown_ = out;
  if (hook_) hook_(out);
  return out;
}

void ListPager::SetHook(std::function<void(const ListPage&)> hook, const void* owner) {
  hook_ = std::move(hook);
  hookOwner_ = owner;
  if (hook_ && shown_) hook_(*shown_);
}

void ListPager::DropHook(const void* owner) {
  if (hookOwner_ != owner) return;
  hook_ = nullptr;
  hookOwner_ = nullptr;
}

bool ListPager::Next(const ListPageSource& source) {
  // The page count is 0 until the first Show, so Next refuses before then.
  if (page_ >= pageCount_) return false;
  ++page_;
  Show(source);
  return true;
}

bool ListPager::Prev(const ListPageSource& source) {
  if (page_ <= 1) return false;
  --page_;
  Show(source);
  return true;
}

int64_t ListPager::RowIndex(int32_t row, size_t count) const {
  // Rows count from 1: row 3 of page 2 is index 7 + 3 - 1 = 9.
  const int64_t i = int64_t(ListPage::kRows) * (page_ - 1) + row - 1;
  return i >= 0 && uint64_t(i) < count ? i : -1;
}

}  // namespace nivalo
