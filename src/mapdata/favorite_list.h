// The user's favourite places: a name and a position each, in file order followed by later
// additions, kept in "favorites.xml" (UTF-16, through the XML layer). The list only grows while
// the program runs; it is written back at exit when it grew.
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

  // Appends the records of the file; true when it was read whole. What the read found is kept
  // (LastRead): a file refused (not read whole, of another kind) is never written over, so the
  // user's file is not replaced by the part of it that could be read, nor another file by the
  // list.
  bool Load(std::u16string_view path);
  // Writes the records through a temporary file and a rename when favourites were added since
  // the load, by the rule of the user's files (app/user_file.h): a file another program changed
  // meanwhile is read again and the added favourites appended to it as it is now. True when the
  // file holds the list; false when it was refused or could not be written (the old file stays).
  bool Save(std::u16string_view path, const LockWait& wait = LockWait());
  const FileRead& LastRead() const { return read_; }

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
  // Only while the file is still as `unchanged` found it (stamp and bytes), when given.
  WriteOutcome Write(std::u16string_view path, const FileRead* unchanged) const;
  bool poiValid_ = false;
  uint32_t skipped_ = 0;
  FileRead read_;
  size_t readCount_ = 0;  // the records that came from the file; the later ones were added
  ListPager pager_;
};

}  // namespace nivalo
