// address.idx files: written to a temporary file, loaded, and every country, city, street and
// house list walked (bounded), with keypad searches over the city tables and the country list.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "mapdata/address_index.h"
#include "mapdata/address_search.h"
#include "platform/files.h"

using namespace nivalo;

namespace {

// Walks an address index top down, selecting each country, city and street before reading what
// lies below it. The country list, the city tables and the street lists also go through one shared
// AddressSearch, on which Type replays keys taken from the input. Results are fetched only to run
// the code over the file's bytes; nothing is compared.
const char16_t* const kKeys[] = {u"АБВГабвг", u"ДЕЁЖЗдеёжз", u"ИЙКЛийкл", u"МНОПмноп",
                                 u"РСТУрсту", u"abc", u"def"};

void Type(AddressSearch& search, const uint8_t* data, size_t size) {
  // The input's last bytes choose the keys, so mutations reach deeper levels.
  for (size_t i = 0; i < 8; ++i) {
    // The step number stands in for a byte the input is too short to give, so step 7 then calls
    // NextWord.
    uint8_t b = size > i ? data[size - 1 - i] : uint8_t(i);
    // b % 10 chooses the action and, for a plain key, b % 7 the key: 23 gives 3, so kKeys[2] is
    // pressed.
    switch (b % 10) {
      case 7: search.NextWord(); break;
      case 8: search.StepBack(); break;
      case 9: {
        // May lie beyond the shown rows: 29 asks for row 29 however few there are.
        uint32_t p = b % 33;
        search.GetResult(&p);
        break;
      }
      default: search.PressKey(kKeys[b % 7]);
    }
    for (uint32_t p = 0; p < search.GetShownCount(); ++p) {
      uint32_t q = p;
      search.GetResult(&q);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scratch folder goes with the process.
  static const struct Scratch {
    std::string path = "/tmp/nivalo_fuzz_addr_" + std::to_string(getpid()) + "/";
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } scratch;
  const std::string& folder = scratch.path;
  // Built once and reused, so a search starts on whatever the previous one left. The folder is
  // made first because the search's temporary file is named inside it.
  static AddressSearch* search = [&] {
    platform::MakeDirectory(platform::DevicePath(folder));
    auto* s = new AddressSearch(platform::DevicePath(folder + "~search~.tmp"));
    for (uint32_t k = 0; k < 7; ++k) s->AddKeypadKey(k, kKeys[k], 0);
    return s;
  }();
  const std::string path = folder + "address.idx";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  AddressIndex index;
  if (!index.Open(platform::DevicePath(path).c_str()) || !index.Load()) return 0;
  index.IsCurrent(1, 0);
  NameList* countries = index.GetCountryNames();
  if (search->StartInList(countries, index.GetCountryTable(), index.GetCountryWordTable(), 0))
    Type(*search, data, size);
  // Counted now, because the loop below calls ReleaseNameList; countries is not touched after
  // this.
  uint32_t n = uint32_t(countries->size());
  // Runs one past the last entry, as do the city and street loops: 3 countries try 0 to 3, and a
  // refused selection is skipped.
  for (uint32_t c = 0; c <= n && c < 8; ++c) {
    if (!index.SelectCountry(c)) continue;
    std::u16string title;
    index.FormatCountryTitle(title);
    if (search->StartInIndex(index.GetCityTable(), index.GetCityWordTable(),
                             index.GetCitySearchTables(), c))
      Type(*search, data, size);
    for (uint32_t i = 0; i <= index.GetCityCount() && i < 16; ++i) {
      if (!index.SelectCity(i)) continue;
      index.GetSelectedCityRegionName();
      index.FormatCityTitle(title);
      index.ReleaseNameList();
      NameList* streets = index.LoadStreetNames();
      if (streets && search->StartInList(streets, nullptr, nullptr, 0)) Type(*search, data, size);
      for (uint32_t s = 0; s <= index.GetStreetCount() && s < 16; ++s) {
        if (!index.SelectStreet(s)) continue;
        index.GetStreetPosition();
        index.FormatStreetTitle(title);
        index.LoadHouseNames();
        index.GetHousePosition(0);
      }
    }
  }
  index.SetCityAndRegionText(u"Москва", u"Московская область");
  index.ClearSelection();
  if (index.SelectCountry(0)) index.GetSelectedCity(nullptr);
  return 0;
}
