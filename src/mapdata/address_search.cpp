/*
 * Narrows a set of names one keypad press at a time, where a key stands for several letters at
 * once. An entry is the start of a word within a name, and entries are ordered by the text from
 * there on, so the ones sharing a typed prefix lie in contiguous ranges that binary search can cut
 * further. The entries come from a name list in memory (mode 0) or from word records on disk (mode
 * 1). PressKey and NextWord push onto levels_ and typed_ together, and StepBack pops both. A start
 * call must succeed first, since mode -1 makes all three return at once.
 */
#include "mapdata/address_search.h"

#include <algorithm>

#include "mapdata/map_reader.h"
#include "platform/files.h"

namespace nivalo {

namespace {
// The limit to pass when every name of the ranges must be flagged and counted.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
}  // namespace

KeypadKey::KeypadKey(uint32_t id, std::u16string_view l, uint32_t t)
    : controlId(id), letters(l), tag(t) {
  // Contains uses a binary search, so the letters must be in code unit order whatever order the
  // caller gave them in.
  std::sort(letters.begin(), letters.end());
}

bool KeypadKey::Contains(char16_t c) const {
  return std::binary_search(letters.begin(), letters.end(), c);
}

AddressSearch::AddressSearch(std::u16string scratchPath, int progressEnabled)
    : scratchPath_(std::move(scratchPath)), progress_(progressEnabled) {
  if (scratchPath_.empty()) scratchPath_ = platform::ModuleFolder() + u"~search~.tmp";
  // "w+b" empties an existing file and allows both writing and reading. If the open fails,
  // scratch_ is null and NextWord does nothing in index mode, while letter presses still work.
  scratch_ = platform::OpenFile(scratchPath_, "w+b");
  progress_.SetMinInterval(500);
}

AddressSearch::~AddressSearch() {
  // The scratch file is the search's own: nothing of it is worth keeping past the run.
  if (scratch_) {
    // Closed before it is removed, because some platforms refuse to remove a file that is still
    // open.
    fclose(scratch_);
    platform::RemoveFile(scratchPath_);
  }
}

void AddressSearch::AddKeypadKey(uint32_t id, std::u16string_view letters, uint32_t tag) {
  // Keys beyond kMaxKeys are dropped without a sign to the caller. toCheck_ holds key indexes as
  // uint8_t, so kMaxKeys must not grow past 256.
  if (keys_.size() < kMaxKeys) keys_.emplace_back(id, letters, tag);
}

void AddressSearch::ClearKeypadKeys() {
  keys_.clear();
  // The entries of toCheck_ are indexes into keys_ and would point past its end once the keys are
  // gone.
  toCheck_.clear();
}

void AddressSearch::SetStarKey(uint32_t id, std::u16string_view letters, uint32_t tag) {
  star_ = KeypadKey(id, letters, tag);
}

void AddressSearch::SetSharpKey(uint32_t id, std::u16string_view letters, uint32_t tag) {
  sharp_ = KeypadKey(id, letters, tag);
}

// ---- starting ----------------------------------------------------------------------------------

void AddressSearch::CheckAllKeys() {
  toCheck_.clear();
  for (size_t k = 0; k < keys_.size(); ++k) toCheck_.push_back(uint8_t(k));
}

// Returns to the idle state but keeps the key definitions and the open scratch file. Both start
// calls run it before they look at their arguments, so a failed start also ends the previous
// search and leaves all keys disabled.
void AddressSearch::Reset() {
  mode_ = -1;
  names_ = nullptr;
  wordBase_ = largestWords_ = sharpCount_ = entryCount_ = nameCount_ = cursor_ = 0;
  refs_.clear();
  sourceRefs_.clear();
  typed_.clear();
  page_.clear();
  bitmap_.clear();
  levels_.clear();
  letters_.clear();
  secondLetterPositions_.clear();
  spills_.clear();
  scratchReader_.Attach(nullptr, 0);
  for (DiskTable* t : {&cityTable_, &wordTable_, &letterTable_, &entryListTable_,
                       &positionTable_, &listWordTable_})
    t->Unbind();
  stream_ = nullptr;
  for (KeypadKey& k : keys_) k.enabled = false;
  star_.enabled = sharp_.enabled = false;
  CheckAllKeys();
}

// Orders entries by the text from their start to the end of the name, comparing code units by
// value. A missing name counts as empty text and sorts first. The binary searches work only on
// this order, and the stable sort gives the same order again when StepBack rebuilds the entries.
void AddressSearch::SortRefs(std::vector<Ref>& refs) const {
  auto text = [this](const Ref& r) -> std::u16string_view {
    const auto& e = (*names_)[r.nameIndex];
    if (!e) return {};
    std::u16string_view n(e->name);
    return n.substr(std::min<size_t>(r.start, n.size()));
  };
  std::stable_sort(refs.begin(), refs.end(),
                   [&](const Ref& a, const Ref& b) { return text(a) < text(b); });
}

// Takes the word entries from a stored table instead of splitting the names. They are not sorted
// here, so the table must already be in the order SortRefs would give. A failed read ends the
// loading and keeps the entries read so far.
void AddressSearch::LoadWordRefs(DiskTable words) {
  uint8_t head[16];
  for (uint32_t i = 0; i < words.count; ++i) {
    if (words.Seek(i) == kNoPosition || !words.stream->Read(head, sizeof head)) break;
    uint32_t name = ReadLe32(head), start = ReadLe32(head + 4);
    // UnitAt and SortRefs index names_ with these values, so a record naming no present name, or
    // starting past its end, is left out.
    if (name >= names_->size() || !(*names_)[name] || start > (*names_)[name]->name.size())
      continue;
    refs_.push_back({start, name});
  }
}

// Makes one entry for the whole name and one after each space. "New York City" gives starts 0, 4
// and 9 and counts 2 spaces; once sorted, the entries read "City", "New York City", "York City".
void AddressSearch::SplitNames() {
  for (uint32_t i = 0; i < names_->size(); ++i) {
    const auto& e = (*names_)[i];
    if (!e) continue;
    refs_.push_back({0, i});
    uint32_t spaces = 0;
    for (size_t k = 0; k < e->name.size(); ++k)
      if (e->name[k] == u' ') {
        refs_.push_back({uint32_t(k + 1), i});
        ++spaces;
      }
    largestWords_ = std::max(largestWords_, spaces);
  }
  SortRefs(refs_);
}

// The list is kept by pointer, not copied, so it must outlive the search and keep its order while
// the search runs.
bool AddressSearch::StartInList(const NameList* names, const DiskTable* positions,
                                const DiskTable* words, uint32_t preselected) {
  Reset();
  if (!names) return false;
  names_ = names;
  if (positions) positionTable_ = *positions;
  if (words) listWordTable_ = *words;
  mode_ = 0;
  if (words && words->valid && words->count > 0 && words->stream) LoadWordRefs(*words);
  else SplitNames();
  // Spill replaces refs_ at each word separator; this copy is what StepBack starts from when it
  // undoes one.
  sourceRefs_ = refs_;
  nameCount_ = uint32_t(names->size());
  entryCount_ = uint32_t(refs_.size());
  Restart(preselected);
  return true;
}

// The lists vary in length, so each position is found only by walking over the lists before it: a
// list at 100 with n = 3 takes 2 + 6 bytes, and the next begins at 108. On a failed read the
// remaining positions become kNoPosition, which keeps this vector parallel to letters_.
void AddressSearch::ReadSecondLetterPositions(uint32_t first) {
  uint64_t at = first;
  for (size_t i = 0; i < letters_.size(); ++i) {
    uint16_t n;
    if (at >= kNoPosition || !stream_->Seek(at) || !stream_->U16(n)) {
      secondLetterPositions_.resize(letters_.size(), kNoPosition);
      return;
    }
    secondLetterPositions_.push_back(uint32_t(at));
    at += 2 + 2 * uint64_t(n);
  }
}

bool AddressSearch::StartInIndex(const DiskTable* cityTable, const DiskTable* cityWordTable,
                                 const CountryHeader* tables, uint32_t preselected) {
  Reset();
  // Without a source every key stays disabled, as after a failed list start.
  if (!cityTable || !cityWordTable || !tables || !cityTable->valid) return false;
  for (KeypadKey& k : keys_) k.enabled = true;
  cityTable_ = *cityTable;
  wordTable_ = *cityWordTable;
  stream_ = cityTable->stream;
  longestName_ = tables->longestName;
  nameCount_ = cityTable_.count;
  // Word records must have the size their longest name gives, or none is read.
  if (!wordTable_.valid || wordTable_.stream != stream_ ||
      wordTable_.elementSize != CityWordRecordSize(longestName_))
    wordTable_.Unbind();
  entryCount_ = std::min(tables->wordCount, wordTable_.count);
  entryListTable_.Bind(tables->entryListTable, nameCount_, stream_);
  if (letterTable_.Bind(tables->letterTable, tables->letterCount, stream_, kLetterRecordSize)) {
    uint8_t b[kLetterRecordSize];
    for (uint32_t i = 0; i < letterTable_.count; ++i) {
      if (letterTable_.Seek(i) == kNoPosition || !letterTable_.ReadElement(b)) break;
      letters_.push_back({char16_t(ReadLe16(b)), ReadLe32(b + 4)});
    }
    ReadSecondLetterPositions(tables->secondLetters);
  }
  mode_ = 1;
  largestWords_ = tables->mostWords;
  Restart(preselected);
  return true;
}

void AddressSearch::Restart(uint32_t p) {
  levels_.clear();
  levels_.emplace_back();
  // One bit per name; the extra byte covers a count that is not a multiple of 8.
  bitmap_.assign((nameCount_ >> 3) + 1, 0);
  uint32_t n = nameCount_, k = std::min(n, kPageSize), first = 0;
  cursor_ = 0;
  // Places the first page around the preselected name. If a page held 10 of 100 names, p = 4 keeps
  // the first page with the cursor at 4, p = 40 starts the page at 40, and p = 95 shows the last
  // page, from 90, with the cursor at 5. No valid preselection leaves page and cursor at the
  // start.
  if (p == kNoPosition || p >= n) {
  } else if (p < k) {
    cursor_ = p;
  } else if (uint64_t(p) + k < n) {
    first = p;
  } else {
    first = n - k;
    cursor_ = p - first;
  }
  page_.clear();
  for (uint32_t i = 0; i < k; ++i) page_.push_back(first + i);
  SearchLevel& level = levels_.back();
  level.count = n;
  level.ranges.push_back({0, entryCount_});
  if (mode_ == 1) EnableFirstKeys();
  else UpdateKeys(0);
}

// ---- entries -----------------------------------------------------------------------------------

uint32_t AddressSearch::EntryCount() const {
  if (mode_ == 1 && !spills_.empty()) return spills_.back().count;
  return mode_ == 0 ? uint32_t(refs_.size()) : entryCount_;
}

// Turns an entry number into a word record index. Before the first separator the two are equal;
// after it, entry numbers count through the newest list in the scratch file, which holds the
// record indexes.
uint32_t AddressSearch::RecordOf(uint32_t entry) {
  if (spills_.empty()) return entry < entryCount_ ? entry : kNoPosition;
  const BlockRef& t = spills_.back();
  uint32_t w;
  if (entry >= t.count || !scratchReader_.Seek(uint64_t(t.offset) + 4ull * entry) ||
      !scratchReader_.U32(w))
    return kNoPosition;
  return w < entryCount_ ? w : kNoPosition;
}

// The code unit p places after the entry's start, or 0 past the end of the name or on a failed
// read. As 0 is below every letter, a name that ends sorts before the longer ones that continue
// it, as the order of the entries requires.
char16_t AddressSearch::UnitAt(uint32_t entry, uint32_t p) {
  if (mode_ == 0) {
    if (entry >= refs_.size()) return 0;
    const auto& e = (*names_)[refs_[entry].nameIndex];
    uint64_t k = uint64_t(refs_[entry].start) + p;
    return e && k < e->name.size() ? e->name[k] : 0;
  }
  uint32_t w = RecordOf(entry);
  uint8_t head[16];
  if (w == kNoPosition || wordTable_.Seek(w) == kNoPosition || !stream_->Read(head, sizeof head))
    return 0;
  uint32_t start = ReadLe32(head + 4), length = ReadLe32(head + 12);
  uint64_t k = uint64_t(start) + p;
  uint16_t unit;
  // The record's text begins right after its 16 byte head and holds the name from its first unit,
  // so the skip counts from the name's start, not the word's. The check against longestName_ keeps
  // the read inside the record.
  if (p >= length || k >= longestName_ || !stream_->Skip(2 * k) || !stream_->U16(unit)) return 0;
  return char16_t(unit);
}

uint32_t AddressSearch::NameOf(uint32_t entry) {
  if (mode_ == 0) return entry < refs_.size() ? refs_[entry].nameIndex : kNoPosition;
  uint32_t w = RecordOf(entry), city;
  if (w == kNoPosition || wordTable_.Seek(w) == kNoPosition || !stream_->U32(city))
    return kNoPosition;
  return city;
}

// Negative, zero or positive as the entry's unit at p is below, equal to or above c. While
// narrowing_ is set it also removes keys from toCheck_, so the searches made by RefineLevel have
// an effect beyond their result.
int AddressSearch::CompareAt(uint32_t entry, uint32_t p, char16_t c) {
  char16_t u = UnitAt(entry, p);
  if (u != c || !narrowing_) return u < c ? -1 : u > c ? 1 : 0;
  // An entry equal at the depth stays a candidate: the keys holding its next code unit will
  // be enabled, so the key update need not search for them.
  char16_t next = UnitAt(entry, p + 1);
  if (next != 0)
    std::erase_if(toCheck_, [&](uint8_t k) { return keys_[k].Contains(next); });
  return 0;
}

// The first entry in [a, b) whose unit at p is not below c, or b. All entries of the range must
// agree in the units before p, otherwise the units at p are not in ascending order and the search
// misses entries.
uint32_t AddressSearch::LowerBoundAt(uint32_t a, uint32_t b, uint32_t p, char16_t c) {
  while (a < b) {
    uint32_t mid = a + (b - a) / 2;
    if (CompareAt(mid, p, c) < 0) a = mid + 1;
    else b = mid;
  }
  return a;
}

uint32_t AddressSearch::UpperBoundAt(uint32_t a, uint32_t b, uint32_t p, char16_t c) {
  while (a < b) {
    uint32_t mid = a + (b - a) / 2;
    if (CompareAt(mid, p, c) <= 0) a = mid + 1;
    else b = mid;
  }
  return a;
}

bool AddressSearch::RangeHasCharAt(const SearchRange& r, uint32_t p, char16_t c) {
  uint32_t at = LowerBoundAt(r.from, r.to, p, c);
  return at < r.to && UnitAt(at, p) == c;
}

// ---- candidates --------------------------------------------------------------------------------

uint32_t AddressSearch::FlagRange(uint32_t from, uint32_t to, uint32_t limit, uint32_t count) {
  // The count passed in is a running total over several ranges. A name reached through two of its
  // words is counted once, because its bit is already set: name 13 is bit 5 of byte 1. The bounds
  // check also drops the kNoPosition that NameOf returns on failure.
  for (uint32_t e = from; e < to && count < limit; ++e) {
    uint32_t name = NameOf(e);
    if (name >= nameCount_) continue;
    uint8_t bit = uint8_t(1u << (name & 7));
    if (bitmap_[name >> 3] & bit) continue;
    bitmap_[name >> 3] |= bit;
    ++count;
  }
  return count;
}

uint32_t AddressSearch::FlagNames(const std::vector<SearchRange>& ranges, uint32_t limit) {
  std::fill(bitmap_.begin(), bitmap_.end(), 0);
  // In list mode the limit is ignored and the count is complete; in index mode flagging may stop
  // early, and the bitmap then holds only part of the candidates.
  if (mode_ == 0) limit = kNoLimit;
  uint32_t count = 0;
  for (const SearchRange& r : ranges) {
    count = FlagRange(r.from, r.to, limit, count);
    if (count >= limit) break;
  }
  return count;
}

uint32_t AddressSearch::FlaggedCount() const {
  uint32_t n = 0;
  for (uint8_t b : bitmap_) n += uint32_t(__builtin_popcount(b));
  return n;
}

void AddressSearch::FillResults(uint32_t count) {
  // Shows flagged names in order of their index, not of the matched words. A count of 0 falls back
  // to counting the bits.
  uint32_t n = std::min(kPageSize, count ? count : FlaggedCount());
  page_.clear();
  for (uint32_t i = 0; i < nameCount_ && page_.size() < n; ++i)
    if (bitmap_[i >> 3] & (1u << (i & 7))) page_.push_back(i);
}

// ---- keys --------------------------------------------------------------------------------------

void AddressSearch::StoreKeyState(SearchLevel& level) const {
  // The copy kept with the level lets StepBack restore the keys without searching again.
  level.keyMask.resize(keys_.size());
  for (size_t k = 0; k < keys_.size(); ++k) level.keyMask[k] = keys_[k].enabled;
  level.star = star_.enabled;
  level.sharp = sharp_.enabled;
}

void AddressSearch::EnableFirstKeys() {
  for (KeypadKey& key : keys_) {
    key.enabled = false;
    for (const LetterRecord& l : letters_)
      if (key.Contains(l.unit)) {
        key.enabled = true;
        break;
      }
  }
  star_.enabled = sharp_.enabled = false;
  StoreKeyState(levels_.back());
}

// After the first press the stored second-letter lists tell which keys can follow, without a
// search through the word records. A key stays enabled if it holds a unit from the list of at
// least one pressed letter.
void AddressSearch::EnableSecondKeys(const std::u16string& pressed) {
  for (KeypadKey& key : keys_) key.enabled = true;
  CheckAllKeys();
  for (char16_t c : pressed) {
    auto it = std::lower_bound(letters_.begin(), letters_.end(), c,
                               [](const LetterRecord& l, char16_t u) { return l.unit < u; });
    if (it == letters_.end() || it->unit != c) continue;
    uint32_t at = secondLetterPositions_[size_t(it - letters_.begin())];
    uint16_t n;
    if (at == kNoPosition || !stream_->Seek(at) || !stream_->U16(n)) continue;
    std::u16string list(n, 0);
    for (uint16_t i = 0; i < n; ++i) {
      uint16_t u;
      if (!stream_->U16(u)) {
        list.resize(i);
        break;
      }
      list[i] = char16_t(u);
    }
    std::erase_if(toCheck_, [&](uint8_t k) {
      for (char16_t u : list)
        if (keys_[k].Contains(u)) return true;
      return false;
    });
  }
  for (uint8_t k : toCheck_) keys_[k].enabled = false;
  star_.enabled = true;
  sharp_.enabled = largestWords_ >= sharpCount_;
  StoreKeyState(levels_.back());
}

// Mode 0 is the start of a list, 1 follows a word separator and 2 a letter press. Keys outside
// toCheck_ are enabled without a search, so the caller must have prepared that set. The depth q
// counts from the last separator, and after one the next letter is again the first of a word.
void AddressSearch::UpdateKeys(int mode) {
  for (KeypadKey& key : keys_) key.enabled = true;
  uint32_t q;
  if (mode == 1) {
    q = 0;
    wordBase_ = uint32_t(typed_.size());
  } else {
    q = uint32_t(typed_.size()) - wordBase_;
  }
  const SearchLevel& level = levels_.back();
  for (uint8_t k : toCheck_) {
    bool found = false;
    for (char16_t c : keys_[k].letters) {
      for (const SearchRange& r : level.ranges)
        if (r.from < r.to && RangeHasCharAt(r, q, c)) {
          found = true;
          break;
        }
      if (found) break;
    }
    keys_[k].enabled = found;
  }
  star_.enabled = mode != 0;
  sharp_.enabled = mode == 2 && largestWords_ >= sharpCount_;
  StoreKeyState(levels_.back());
}

// Splits each earlier range into one range per letter found at depth d. With letters "abc" and a
// range {10, 50} where a fills 12 to 19 and c fills 20 to 34, the result is {12, 20} and {20, 35}.
// The letters are sorted, so each search can begin where the last one ended.
void AddressSearch::RefineLevel(SearchLevel& level, const SearchLevel& previous, uint32_t d) {
  std::fill(bitmap_.begin(), bitmap_.end(), 0);
  narrowing_ = mode_ == 1;
  const std::u16string& letters = level.letters;
  for (const SearchRange& r : previous.ranges) {
    uint32_t s = r.from;
    uint32_t u = letters.size() >= 2 ? UpperBoundAt(r.from, r.to, d, letters.back()) : r.to;
    for (char16_t c : letters) {
      progress_.StepWide(0);
      uint32_t a = LowerBoundAt(s, u, d, c);
      uint32_t b = UpperBoundAt(a, u, d, c);
      if (a >= b) continue;
      level.count = FlagRange(a, b, kNoLimit, level.count);
      level.ranges.push_back({a, b});
      s = b;
    }
  }
  narrowing_ = false;
}

void AddressSearch::PressKey(std::u16string_view pressed) {
  if (mode_ < 0 || levels_.empty()) return;
  std::u16string letters(pressed);
  std::sort(letters.begin(), letters.end());
  progress_.SetTotal(uint32_t(letters.size() * levels_.back().ranges.size()));
  progress_.Start();
  // The level is added before the two references below are taken, since growing the vector could
  // move its elements and leave them dangling.
  levels_.emplace_back();
  SearchLevel& level = levels_.back();
  const SearchLevel& previous = levels_[levels_.size() - 2];
  level.letters = letters;
  typed_.push_back(letters);
  uint32_t d = uint32_t(typed_.size()) - wordBase_ - 1;
  // CompareAt only removes keys from this set, so it must be full before RefineLevel runs.
  CheckAllKeys();
  if (mode_ == 1 && typed_.size() == 1 && !letters_.empty()) {
    size_t i = 0;
    // Letters and letter records both ascend, so i only moves forward. With records a at 0, b at
    // 40 and d at 55 and 90 entries, pressing "bd" gives {40, 55} and {55, 90}; a letter without a
    // record adds nothing.
    for (char16_t c : letters) {
      while (i < letters_.size() && letters_[i].unit < c) ++i;
      if (i == letters_.size() || letters_[i].unit != c) continue;
      uint32_t from = std::min(letters_[i].index, entryCount_);
      uint32_t to = i + 1 < letters_.size() ? std::min(letters_[i + 1].index, entryCount_)
                                            : entryCount_;
      if (from < to) level.ranges.push_back({from, to});
    }
    // Stops at one page, so after a first press in the index this count is at most kPageSize and
    // not the full number of matches.
    level.count = FlagNames(level.ranges, kPageSize);
    EnableSecondKeys(letters);
    FillResults(level.count);
    return;
  }
  RefineLevel(level, previous, d);
  UpdateKeys(2);
  FillResults(level.count);
}

void AddressSearch::SplitFlaggedNames() {
  refs_.clear();
  for (uint32_t i = 0; i < nameCount_ && i < names_->size(); ++i) {
    if (!(bitmap_[i >> 3] & (1u << (i & 7))) || !(*names_)[i]) continue;
    refs_.push_back({0, i});
    const std::u16string& n = (*names_)[i]->name;
    for (size_t k = 0; k < n.size(); ++k)
      if (n[k] == u' ') refs_.push_back({uint32_t(k + 1), i});
  }
  SortRefs(refs_);
}

// Replaces the entries by all words of the flagged names, so that the next word typed may be any
// word of the name. List mode rebuilds refs_; index mode adds a list of record indexes to the
// scratch file.
bool AddressSearch::Spill() {
  if (mode_ == 0) {
    SplitFlaggedNames();
    return true;
  }
  // The entry-list positions a block at a time; the lists themselves lie in city order, so
  // the read-ahead window moves forward over them.
  std::vector<uint32_t> entries, positions;
  auto flagged = [this](uint32_t city) { return (bitmap_[city >> 3] & (1u << (city & 7))) != 0; };
  for (uint32_t first = 0; first < nameCount_; first += DiskTable::kPositionBlock) {
    const uint32_t last = std::min(nameCount_, first + DiskTable::kPositionBlock);
    uint32_t city = first;
    while (city < last && !flagged(city)) ++city;
    if (city == last) continue;
    const bool block = entryListTable_.ReadPositions(first, last - first, positions);
    for (; city < last; ++city) {
      if (!flagged(city)) continue;
      uint32_t at = block ? positions[city - first] : entryListTable_.SeekIndirect(city);
      uint8_t n;
      if (at == kNoPosition || (block && !stream_->Seek(at)) || !stream_->U8(n)) continue;
      for (uint8_t k = 0; k < n; ++k) {
        uint32_t w;
        if (!stream_->U32(w)) break;
        if (w < entryCount_) entries.push_back(w);
      }
    }
  }
  // Ascending indexes keep the order of the word table, which the binary searches over the new
  // list rely on.
  std::sort(entries.begin(), entries.end());
  uint64_t offset = spills_.empty() ? 0 : uint64_t(spills_.back().offset) + 4 * spills_.back().count;
  // Offsets are stored as 32 bits, so a list that would reach kNoPosition is refused before
  // anything is written.
  if (offset + 4 * uint64_t(entries.size()) >= kNoPosition) return false;
  std::vector<uint8_t> bytes(entries.size() * 4);
  for (size_t i = 0; i < entries.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(entries[i] >> (8 * b));
  // The flush is needed because the same file is read next, and a C stream may not go from writing
  // to reading without a flush or a seek.
  if (!bytes.empty() &&
      (fseeko(scratch_, off_t(offset), SEEK_SET) != 0 ||
       fwrite(bytes.data(), 1, bytes.size(), scratch_) != bytes.size() || fflush(scratch_) != 0))
    return false;
  // An empty list is recorded too, so that there is one for each separator StepBack may undo.
  spills_.push_back({uint32_t(offset), uint32_t(entries.size())});
  scratchReader_.Attach(scratch_, offset + bytes.size());
  return true;
}

void AddressSearch::NextWord() {
  if (mode_ < 0 || typed_.empty() || sharpCount_ > largestWords_) return;
  if (mode_ == 1 && !scratch_) return;
  const SearchLevel current = levels_.back();
  progress_.SetTotal(uint32_t(current.ranges.size()));
  progress_.Start();
  uint32_t flagged = FlaggedCount();
  // Spill needs every candidate flagged, but after StepBack the bitmap may hold just one page of
  // them, and after a first press in the index the count itself may have been cut at a page. The
  // second case cannot be told from an exact count, so it is flagged again without a limit.
  if (flagged < current.count) FlagNames(current.ranges, current.count);
  else if (flagged == current.count && typed_.size() == 1) FlagNames(current.ranges, kNoLimit);
  // The candidates are written out first: when the scratch file fails, nothing changes.
  if (!Spill()) return;
  toCheck_.clear();
  for (size_t k = 0; k < keys_.size(); ++k)
    if (k >= current.keyMask.size() || !current.keyMask[k]) toCheck_.push_back(uint8_t(k));
  SearchLevel level;
  level.letters = u" ";
  level.count = current.count;
  level.spilled = true;
  // Ranges hold entry numbers, and those are valid only for the entries in force at their level;
  // this one must be taken after Spill has put the new ones in place.
  level.ranges.push_back({0, EntryCount()});
  levels_.push_back(std::move(level));
  typed_.push_back(u" ");
  ++sharpCount_;
  wordBase_ = uint32_t(typed_.size()) - 1;
  UpdateKeys(1);
}

void AddressSearch::StepBack() {
  if (mode_ < 0 || levels_.size() < 2) return;
  bool wasSharp = levels_.back().spilled;
  levels_.pop_back();
  typed_.pop_back();
  if (wasSharp) {
    --sharpCount_;
    if (mode_ == 1) {
      // The file is not shortened; the next Spill writes over the list dropped here.
      if (!spills_.empty()) spills_.pop_back();
      uint64_t end = spills_.empty() ? 0 : uint64_t(spills_.back().offset) + 4ull * spills_.back().count;
      scratchReader_.Attach(scratch_, end);
    } else {
      // List mode keeps no older entry sets, so it replays the remaining separators from the first
      // one on. Each replay needs the entries the previous one left, because the ranges of level k
      // - 1 refer to them.
      refs_ = sourceRefs_;
      for (size_t k = 1; k < levels_.size(); ++k)
        if (levels_[k].spilled) {
          FlagNames(levels_[k - 1].ranges, kNoLimit);
          Spill();
        }
    }
    // Level k belongs to typed_[k - 1], so the word after a separator at level k begins at
    // typed_[k]. Without a separator it begins at 0.
    wordBase_ = 0;
    for (size_t k = levels_.size(); k-- > 1;)
      if (levels_[k].spilled) {
        wordBase_ = uint32_t(k);
        break;
      }
  }
  const SearchLevel& last = levels_.back();
  // Comes after the entries are restored, since these ranges would otherwise pick out the wrong
  // names.
  FlagNames(last.ranges, kPageSize);
  FillResults(last.count);
  for (size_t k = 0; k < keys_.size(); ++k)
    keys_[k].enabled = k < last.keyMask.size() && last.keyMask[k];
  star_.enabled = last.star;
  sharp_.enabled = last.sharp;
}

// ---- results -----------------------------------------------------------------------------------

uint32_t AddressSearch::GetResultCount() const {
  return levels_.empty() ? 0 : levels_.back().count;
}

uint32_t AddressSearch::GetShownCount() const { return std::min(GetResultCount(), kPageSize); }

// On entry position is a place on the page, on return the index of the name. The text lies in
// resultText_, so the next call overwrites it.
const char16_t* AddressSearch::GetResult(uint32_t* position) {
  if (!position || *position >= page_.size()) return nullptr;
  uint32_t i = page_[*position];
  *position = i;
  if (mode_ == 1) {
    if (!cityTable_.ReadNameAt(i, resultText_)) return nullptr;
    return resultText_.c_str();
  }
  if (mode_ != 0 || i >= names_->size() || !(*names_)[i]) return nullptr;
  resultText_ = (*names_)[i]->name;
  return resultText_.c_str();
}

uint32_t AddressSearch::GetTypedLength() const {
  if (typed_.empty() || typed_.back() == u" ") return 0;
  return uint32_t(typed_.size()) - wordBase_;
}

// Finds the word of a name that the keys since the last separator match. For "xy bu" and the keys
// "abc" and "tuv", x fails at 0, the search moves past the space to 3, and b and u match there, so
// the result is 3.
uint32_t AddressSearch::FindMatchStart(std::u16string_view name) const {
  size_t first = 0;
  for (size_t k = typed_.size(); k-- > 0;)
    if (typed_[k] == u" ") {
      first = k + 1;
      break;
    }
  size_t keys = typed_.size() - first;
  if (keys == 0) return 0;
  size_t s = 0;
  for (;;) {
    if (name.size() - s < keys) return uint32_t(s);
    bool match = true;
    for (size_t k = 0; k < keys && match; ++k)
      match = typed_[first + k].find(name[s + k]) != std::u16string::npos;
    if (match) return uint32_t(s);
    size_t space = name.find(u' ', s);
    if (space == std::u16string_view::npos) return kNoPosition;
    s = space + 1;
  }
}

// Shows each press by its lowest letter and a separator as a dash: "abc", a separator and "def"
// give ": |a|-|d|". Before the first press out is left as it was.
void AddressSearch::FormatKeyTrail(std::u16string& out) const {
  if (levels_.size() < 2) return;
  out = u": |";
  for (const SearchLevel& level : levels_) {
    if (level.letters.empty()) continue;
    out += level.spilled ? u'-' : level.letters[0];
    out += u'|';
  }
}

}  // namespace nivalo
