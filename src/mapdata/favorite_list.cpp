/*
 * Fills a list of named positions from XML callbacks and writes it back with the user's additions.
 * Load runs the parser, whose calls build one record at a time in reading_ and text_ and append it
 * to records_. readCount_ marks where the loaded records end, and Save takes the tail behind it as
 * added, so Load has to come before the first Add.
 */
#include "mapdata/favorite_list.h"

#include "app/format.h"
#include "app/numbers.h"
#include "app/tracer.h"

namespace nivalo {
namespace {

const XmlTag kFavoriteTags[] = {
    {u"favorites", 1, FavoriteList::kRoot}, {u"poi", 2, FavoriteList::kPoi},
    {u"caption", 3, FavoriteList::kCaption}, {u"text", 3, FavoriteList::kText},
    {u"sound", 3, FavoriteList::kSound},     {nullptr, 0, -1},
};

}  // namespace

FavoriteList& FavoriteList::Instance() {
  static FavoriteList list;
  return list;
}

FavoriteList::FavoriteList() : XmlHandler(kFavoriteTags) {}

void FavoriteList::OnStartElement(int32_t code, const char16_t* const* attributes) {
  if (code == kCaption) text_.clear();
  if (code != kPoi) return;
  // Starts from a fresh record, so a poi without a caption gets an empty name and not the previous
  // one.
  reading_ = FavoriteRecord{};
  // The values go by position, whatever the attributes are called: latitude, then longitude.
  poiValid_ = attributes && attributes[0] && attributes[1] && attributes[2] && attributes[3];
  if (!poiValid_) return;
  reading_.latitude = static_cast<float>(ParseDoubleW(attributes[1]));
  reading_.longitude = static_cast<float>(ParseDoubleW(attributes[3]));
}

// Text may come in several pieces, which are joined up to the limit: 1000 units held and 100 new
// make 1100, which CutListText gets with the limit 1024.
void FavoriteList::OnCharacters(int32_t code, const char16_t* text, int32_t length) {
  if (code != kCaption || length <= 0 || text_.size() >= kMaxNameLength) return;
  text_.append(text, size_t(length));
  if (text_.size() > kMaxNameLength) text_ = CutListText(text_, kMaxNameLength);
}

void FavoriteList::OnEndElement(int32_t code) {
  if (code == kCaption) {
    reading_.name = text_;
  } else if (code == kPoi) {
    if (poiValid_) {
      records_.push_back(reading_);
    } else {
      ++skipped_;
      TracerWrite(1, "favorites.xml: a poi without two coordinates skipped\n");
    }
    poiValid_ = false;
  }
}

bool FavoriteList::Load(std::u16string_view path) {
  poiValid_ = false;
  text_.clear();
  read_ = XmlLoadFileWithRoot(this, path, kRoot, platform::bound::kUserList);
  // Set after a failed read too, so records from a partly read file do not count as additions.
  readCount_ = records_.size();
  return read_.state == FileReadState::kRead;
}

bool FavoriteList::Save(std::u16string_view path, const LockWait& wait) {
  // Written as it stands only while the file is the one read; a new one is simply written.
  const FileRead* unchanged = path == read_.path ? &read_ : nullptr;
  const bool saved = SaveUserFile(
      path, read_, records_.size() != readCount_, [&] { return Write(path, unchanged); },
      [&](bool lastTry) {
        // Reads into a separate list, so records_ and readCount_ stay intact if the write fails.
        // With 5 records loaded, 7 held and 6 now in the file, the last 2 are appended and 8
        // written.
        FavoriteList now;
        now.Load(path);
        FileMerge m;
        m.now = now.read_;
        if (m.now.Refused()) return m;
        const size_t added = records_.size() > readCount_ ? records_.size() - readCount_ : 0;
        now.records_.insert(now.records_.end(), records_.end() - ptrdiff_t(added), records_.end());
        m.merged = MergeCounts({{added, "added"}});
        m.outcome = now.Write(path, lastTry ? nullptr : &m.now);
        if (m.outcome == WriteOutcome::kWritten) records_ = std::move(now.records_);
        return m;
      },
      wait);
  if (saved) readCount_ = records_.size();
  return saved;
}

WriteOutcome FavoriteList::Write(std::u16string_view path,
                               const FileRead* unchanged) const {
  if (!XmlWriterOpen(this, path)) return WriteOutcome::kFailed;
  if (unchanged) XmlWriterRequireUnchanged(*unchanged);
  XmlWriteStartElement(this, kRoot);
  for (const FavoriteRecord& r : records_) {
    // Latitude goes first because OnStartElement takes the values by position; swapping the pairs
    // would swap the coordinates at the next load.
    const std::u16string lat = FormatWide(u"%f", double(r.latitude));
    const std::u16string lon = FormatWide(u"%f", double(r.longitude));
    const char16_t* attributes[] = {u"lat", lat.c_str(), u"lon", lon.c_str(), nullptr};
    XmlWriteStartElement(this, kPoi, attributes);
    XmlWriteText(this, kCaption, r.name.c_str());
    XmlWriteEndElement(this);
  }
  XmlWriteEndElement(this);
  if (XmlWriterClose(this) != 0) return WriteOutcome::kWritten;
  return XmlWriterMoved() ? WriteOutcome::kMoved : WriteOutcome::kFailed;
}

void FavoriteList::Add(float longitude, float latitude, std::u16string_view name) {
  records_.push_back(FavoriteRecord{longitude, latitude, std::u16string(name)});
}

void FavoriteList::Clear() {
  records_.clear();
  // With both counts at 0 Save finds no growth, so clearing alone does not count as a change.
  readCount_ = 0;
}

ListPageSource FavoriteList::PageSource() const {
  return {records_.size(), [this](size_t i) { return std::u16string_view(records_[i].name); }};
}

// The pointer leads into records_ and holds only until the list changes, as Add or a merging Save
// can move the storage.
const FavoriteRecord* FavoriteList::RecordOfRow(int32_t row) const {
  const int64_t i = pager_.RowIndex(row, records_.size());
  return i < 0 ? nullptr : &records_[size_t(i)];
}

}  // namespace nivalo
