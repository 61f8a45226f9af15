// The user's favourite places: a name and a position each, in file order followed by later
// additions, kept in "favorites.xml" (UTF-16, through the XML layer). The list only grows while
// the program runs; it is written back at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"
#include "mapdata/list_page.h"

namespace nivalo {

struct FavoriteRecord {
  float longitude = 0.0f;  // degrees
  float latitude = 0.0f;
  std::u16string name;
};

class FavoriteList : public XmlHandler {
 public:
  static constexpr const char16_t* kFileName = u"favorites.xml";
  // Longer names in the file are cut here; the XML layer's own text buffer is shorter.
  static constexpr size_t kMaxNameLength = 1024;

  enum Code : int32_t { kRoot = 0, kPoi = 1, kCaption = 2, kText = 3, kSound = 4 };

  static FavoriteList& Instance();
  FavoriteList();

  // Appends the records of the file. False when it is missing, was not read whole or is not a
  // favourites file (its root element is another); a file that exists but was not read whole
  // blocks every later Save, so the user's file is never replaced by the part of it that could
  // be read, nor is another file by an empty list.
  bool Load(std::u16string_view path);
  // Writes all records through a temporary file and a rename. False when saving is blocked or
  // the file could not be written; the old file is kept then.
  bool Save(std::u16string_view path) const;
  bool IsSaveBlocked() const { return saveBlocked_; }

  void Add(float longitude, float latitude, std::u16string_view name);
  void Clear();

  size_t Count() const { return records_.size(); }
  const std::vector<FavoriteRecord>& Records() const { return records_; }

  // The screen's rows of the current page (the paging rule is ListPager's); a move shows the
  // page it reaches.
  ListPage ShowPage() { return pager_.Show(PageSource()); }
  ListPager& Pager() { return pager_; }
  const ListPager& Pager() const { return pager_; }
  bool NextPage() { return pager_.Next(PageSource()); }
  bool PrevPage() { return pager_.Prev(PageSource()); }
  // The favourite shown in row 1..7 of the current page, or null.
  const FavoriteRecord* RecordOfRow(int32_t row) const;

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;
  void OnCharacters(int32_t code, const char16_t* text, int32_t length) override;

 private:
  ListPageSource PageSource() const;
  std::vector<FavoriteRecord> records_;
  FavoriteRecord reading_;
  std::u16string text_;
  bool poiValid_ = false;
  uint32_t skipped_ = 0;
  bool saveBlocked_ = false;
  ListPager pager_;
};

}  // namespace nivalo
