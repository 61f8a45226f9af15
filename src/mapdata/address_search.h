// Incremental phone-keypad search over address names. Each digit key stands for a set of
// letters; a press keeps the names that have one of them at the next position of a word, '#'
// starts the next word of the candidates and '*' steps back one key.
//
// Two sources: a list of names in memory ("list mode": countries, streets, houses) or the
// selected country's city tables in address.idx ("index mode"), searched in place by binary
// search over the city word records, which are sorted by code units. After a '#' in index mode
// the candidates' word records go to the scratch file "~search~.tmp" in the program folder.
// After the first key in index mode at most one page (32 names) of candidates is flagged: the
// count shown after that key is capped on purpose, so the first key costs no file scan.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_counter.h"
#include "mapdata/address_index.h"

namespace nivalo {

struct KeypadKey {
  KeypadKey(uint32_t controlId, std::u16string_view letters, uint32_t tag);
  bool Contains(char16_t c) const;

  uint32_t controlId = 0;
  std::u16string letters;  // sorted by code unit
  uint32_t tag = 0;
  bool enabled = false;
};

struct SearchRange {
  uint32_t from = 0, to = 0;
};

struct SearchLevel {
  uint32_t count = 0;
  std::vector<bool> keyMask;
  bool star = false, sharp = false;
  std::vector<SearchRange> ranges;
  std::u16string letters;  // empty for the initial level, " " for a '#' level
  bool spilled = false;
};

class AddressSearch {
 public:
  static constexpr uint32_t kPageSize = 32;
  static constexpr size_t kMaxKeys = 255;

  // An empty scratch path means the program folder's "~search~.tmp". The search makes the
  // file and removes it when it ends.
  explicit AddressSearch(std::u16string scratchPath = {}, int progressEnabled = 0);
  ~AddressSearch();
  AddressSearch(const AddressSearch&) = delete;
  AddressSearch& operator=(const AddressSearch&) = delete;

  // ---- keypad definition ----
  void AddKeypadKey(uint32_t controlId, std::u16string_view letters, uint32_t tag);
  void SetStarKey(uint32_t controlId, std::u16string_view letters, uint32_t tag);
  void SetSharpKey(uint32_t controlId, std::u16string_view letters, uint32_t tag);
  // Forgets the key cells, so another form can register its own controls. The next start or
  // key press checks every key again.
  void ClearKeypadKeys();

  // ---- starting ----
  bool StartInList(const NameList* names, const DiskTable* positions, const DiskTable* words,
                   uint32_t preselected);
  bool StartInIndex(const DiskTable* cityTable, const DiskTable* cityWordTable,
                    const CountryHeader* tables, uint32_t preselected);

  // ---- keys ----
  void PressKey(std::u16string_view letters);
  void NextWord();
  void StepBack();

  // ---- results ----
  uint32_t GetResultCount() const;
  uint32_t GetShownCount() const;
  const char16_t* GetResult(uint32_t* position);
  uint32_t GetCursor() const { return cursor_; }
  bool IsInputEmpty() const { return typed_.empty(); }
  uint32_t GetTypedLength() const;
  uint32_t FindMatchStart(std::u16string_view name) const;
  void FormatKeyTrail(std::u16string& out) const;

  const std::vector<KeypadKey>& Keys() const { return keys_; }
  const KeypadKey& StarKey() const { return star_; }
  const KeypadKey& SharpKey() const { return sharp_; }
  const std::vector<uint32_t>& Page() const { return page_; }
  const std::vector<SearchLevel>& Levels() const { return levels_; }
  bool HasScratchFile() const { return scratch_ != nullptr; }
  ProgressCounter& Progress() { return progress_; }

 private:
  struct LetterRecord {
    char16_t unit;
    uint32_t index;
  };
  struct Ref {  // list mode: a word of a listed name
    uint32_t start;
    uint32_t nameIndex;
  };

  void Reset();
  void Restart(uint32_t preselected);
  void LoadWordRefs(DiskTable words);
  void SplitNames();
  void SplitFlaggedNames();
  void SortRefs(std::vector<Ref>& refs) const;
  void ReadSecondLetterPositions(uint32_t first);

  // Entries: list refs, word records, or the elements of the current spilled table.
  uint32_t EntryCount() const;
  uint32_t RecordOf(uint32_t entry);
  char16_t UnitAt(uint32_t entry, uint32_t p);
  uint32_t NameOf(uint32_t entry);
  int CompareAt(uint32_t entry, uint32_t p, char16_t c);
  uint32_t LowerBoundAt(uint32_t a, uint32_t b, uint32_t p, char16_t c);
  uint32_t UpperBoundAt(uint32_t a, uint32_t b, uint32_t p, char16_t c);
  bool RangeHasCharAt(const SearchRange& r, uint32_t p, char16_t c);

  uint32_t FlagRange(uint32_t from, uint32_t to, uint32_t limit, uint32_t count);
  uint32_t FlagNames(const std::vector<SearchRange>& ranges, uint32_t limit);
  uint32_t FlaggedCount() const;
  void FillResults(uint32_t count);
  void RefineLevel(SearchLevel& level, const SearchLevel& previous, uint32_t d);
  void StoreKeyState(SearchLevel& level) const;
  void EnableFirstKeys();
  void EnableSecondKeys(const std::u16string& letters);
  void UpdateKeys(int mode);
  bool Spill();
  void CheckAllKeys();

  std::u16string scratchPath_;
  FILE* scratch_ = nullptr;
  IndexStream scratchReader_;  // over the spilled tables written so far
  ProgressCounter progress_;

  int mode_ = -1;  // -1 no source, 0 list, 1 index
  std::u16string resultText_;
  // index mode
  std::vector<LetterRecord> letters_;
  std::vector<uint32_t> secondLetterPositions_;
  DiskTable cityTable_, wordTable_, letterTable_, entryListTable_;
  IndexStream* stream_ = nullptr;
  uint32_t longestName_ = 0;
  std::vector<BlockRef> spills_;  // offsets and counts in the scratch file
  // list mode
  const NameList* names_ = nullptr;
  DiskTable positionTable_, listWordTable_;
  std::vector<Ref> refs_, sourceRefs_;

  uint32_t nameCount_ = 0;   // N
  uint32_t entryCount_ = 0;  // E
  uint32_t cursor_ = 0;
  std::vector<SearchLevel> levels_;
  std::vector<KeypadKey> keys_;
  KeypadKey star_{0, u"", 0}, sharp_{0, u"", 0};
  std::vector<uint8_t> toCheck_;
  bool narrowing_ = false;  // index mode, while a key press narrows the ranges
  std::vector<std::u16string> typed_;
  uint32_t wordBase_ = 0;
  uint32_t sharpCount_ = 0;
  uint32_t largestWords_ = 0;
  std::vector<uint8_t> bitmap_;
  std::vector<uint32_t> page_;
};

}  // namespace nivalo
