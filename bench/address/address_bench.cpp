// address.idx for a synthetic country of 20,000 cities in 20 regions, ten streets each, and one
// city of 20,000 streets: build time and file size, the time to open that city's street list,
// and the latency of each key press of an index-mode keypad search over the cities. At the end
// a table sets each figure beside its target (street list 50 ms, key press 10 ms) and marks the
// ones over it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "mapdata/address_builder.h"
#include "mapdata/address_search.h"
#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/files.h"
#include "support/time_table.h"

namespace nivalo {

namespace {

const char16_t* const kSyllables[] = {u"Ка", u"Ло", u"Ми", u"Но", u"Ра", u"Се", u"Ту",
                                      u"Во", u"Гор", u"Бел", u"Зел", u"Дуб", u"Лес", u"Яр"};
const char16_t* const kKeys[] = {u"АБВГабвг", u"ДЕЁЖЗдеёжз", u"ИЙКЛийкл", u"МНОПмноп",
                                 u"РСТУрсту", u"ФХЦЧфхцч", u"ШЩЪЫЬшщъыь", u"ЭЮЯэюя"};
constexpr int kCities = 20000, kStreetsPerCity = 10, kBigCityStreets = 20000, kWords = 14 * 14 * 14;
constexpr int kBigCity = 7;

// Three syllables, capitalised: 14^3 distinct words.
std::u16string Word(int i) {
  std::u16string w;
  for (int k = 0; k < 3; ++k, i /= 14) w += kSyllables[i % 14];
  for (size_t k = 1; k < w.size(); ++k)
    if (w[k] >= u'А' && w[k] <= u'Я') w[k] = char16_t(w[k] + 0x20);
  return w;
}

// A word and one of eight variants: most names have two words.
std::u16string CityName(int i) {
  static const char16_t* const kBefore[] = {u"", u"Верхний ", u"", u"Нижний ", u"Новый ", u"", u"Старый ", u""};
  static const char16_t* const kAfter[] = {u"", u"", u" Посад", u"", u"", u" Бор", u"", u" Луг"};
  const int v = (i / kWords) % 8;
  return kBefore[v] + Word(i % kWords) + kAfter[v];
}

struct Folder {
  std::string native;
  std::u16string device;
  MapFileContents file;
  std::vector<MapFile*> maps;
  std::vector<OpenMapFile> open;
  uint32_t identity = 0;
};

Folder& TheFolder() {
  static Folder* folder = [] {
    auto* f = new Folder;
    f->native = "/tmp/nivalo_bench_address_" + std::to_string(getpid()) + "/";
    f->device = platform::DevicePath(f->native);
    platform::MakeDirectory(f->device);
    ndm::Address a;
    ndm::AddressCountry country{u"Россия", {}};
    for (int r = 0; r < 20; ++r) country.regions.push_back({u"Область " + Word(r * 37), {}});
    for (int i = 0; i < kCities; ++i) {
      ndm::AddressCity city{CityName(i), {{4, u"", i * 100, i * 50}}, {}};
      const int streets = i == kBigCity ? kBigCityStreets : kStreetsPerCity;
      for (int s = 0; s < streets; ++s) {
        const int w = (i + s) * 7919 % kWords;
        ndm::AddressStreet street{u"улица " + Word(w) + u" " + Word(s / 7), {0, u"", i * 100 + s, i * 50 + s}, {}};
        street.houses.push_back({0, u"1", i * 100 + s, i * 50 + s + 1});
        city.streets.push_back(std::move(street));
      }
      country.regions[size_t(i % 20)].cities.push_back(std::move(city));
    }
    a.countries.push_back(std::move(country));
    ndm::FileSpec spec;
    spec.fileId = 11;
    ndm::MapSpec m;
    m.Square(37, 55).pois.push_back({0x2a, {37 * 186413 + 100, 55 * 186413 + 100}, u"Кафе"});
    m.address = std::move(a);
    spec.maps.push_back(std::move(m));
    std::string error;
    if (!ndm::WriteFile(spec, f->native + "country.ndm", &error))
      std::fprintf(stderr, "%s\n", error.c_str());
    if (!ReadMapFile(f->device + u"country.ndm", MapLoadOptions{}, f->file))
      std::fprintf(stderr, "cannot read the map\n");
    for (auto& map : f->file.maps) {
      map->SetFileId(f->file.fileId);
      f->maps.push_back(map.get());
    }
    f->open.push_back({f->file.fileId, f->file.handle.get()});
    f->identity = ChecksumStep(0, f->file.fileId);
    std::atexit([] {
      std::remove((TheFolder().native + "country.ndm").c_str());
      std::remove((TheFolder().native + "address.idx").c_str());
      std::remove((TheFolder().native + "~search~.tmp").c_str());
      ::rmdir(TheFolder().native.c_str());
    });
    return f;
  }();
  return *folder;
}

void BM_BuildAddressIndex(benchmark::State& state) {
  Folder& f = TheFolder();
  for (auto _ : state) {
    std::remove((f.native + "address.idx").c_str());
    AddressIndex index;
    if (!LoadOrBuildAddressIndex(index, f.device, f.maps, f.open, f.identity, nullptr))
      state.SkipWithError("build failed");
  }
  state.counters["file_bytes"] = double(platform::FileSize(f.device + u"address.idx"));
}
BENCHMARK(BM_BuildAddressIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the street list of the city of 20,000 streets, as the street screen does.
void BM_OpenStreetList(benchmark::State& state) {
  Folder& f = TheFolder();
  AddressIndex index;
  LoadOrBuildAddressIndex(index, f.device, f.maps, f.open, f.identity, nullptr);
  index.SelectCountry(0);
  uint32_t big = kNoPosition;
  for (uint32_t i = 0; i < index.GetCityCount() && big == kNoPosition; ++i)
    if (index.SelectCity(i) && index.GetStreetCount() == kBigCityStreets) big = i;
  if (big == kNoPosition) {
    state.SkipWithError("the city of 20,000 streets is missing");
    return;
  }
  size_t count = 0;
  for (auto _ : state) {
    index.ReleaseNameList();
    const NameList* list = index.LoadStreetNames();
    count = list ? list->size() : 0;
  }
  state.counters["streets"] = double(count);
  if (count != size_t(kBigCityStreets)) state.SkipWithError("the street list is incomplete");
}
BENCHMARK(BM_OpenStreetList)->Unit(benchmark::kMillisecond);

// The keys of a city name: each key is the keypad key holding the name's code unit.
std::vector<std::u16string> KeysFor(std::u16string_view text) {
  std::vector<std::u16string> keys;
  for (char16_t c : text)
    for (const char16_t* k : kKeys)
      if (std::u16string_view(k).find(c) != std::u16string_view::npos) keys.push_back(k);
  return keys;
}

// Index-mode search of the city "Верхний <word>": presses 0..n-2 are set up untimed, press n-1
// is measured; '#' is the step that spills the candidates' words to the scratch file.
void BM_KeyPressInIndexMode(benchmark::State& state) {
  Folder& f = TheFolder();
  static std::unique_ptr<AddressIndex> index;
  if (!index) {
    index = std::make_unique<AddressIndex>();
    LoadOrBuildAddressIndex(*index, f.device, f.maps, f.open, f.identity, nullptr);
    index->SelectCountry(0);
  }
  AddressSearch search(f.device + u"~search~.tmp");
  for (const char16_t* k : kKeys) search.AddKeypadKey(0, k, 0);
  std::u16string city = CityName(kWords + 1201);  // "Верхний ..."
  std::vector<std::u16string> word1 = KeysFor(city.substr(0, 4)), word2 = KeysFor(city.substr(8, 3));
  // Steps: four keys of the first word, '#', three keys of the second word.
  std::vector<std::u16string> steps = word1;
  steps.push_back(u"#");
  steps.insert(steps.end(), word2.begin(), word2.end());
  const size_t n = size_t(state.range(0));
  uint32_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    search.StartInIndex(index->GetCityTable(), index->GetCityWordTable(),
                        index->GetCitySearchTables(), 0xFFFFFFFFu);
    for (size_t i = 0; i + 1 < n; ++i) {
      if (steps[i] == u"#") search.NextWord();
      else search.PressKey(steps[i]);
    }
    state.ResumeTiming();
    if (steps[n - 1] == u"#") search.NextWord();
    else search.PressKey(steps[n - 1]);
    count = search.GetResultCount();
  }
  state.counters["candidates"] = count;
  state.SetLabel(steps[n - 1] == u"#" ? "'#'" : "key");
}
BENCHMARK(BM_KeyPressInIndexMode)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace nivalo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  nivalo::bench::TimeTable table;
  benchmark::RunSpecifiedBenchmarks(&table);
  int status = 0;
  std::printf("\n%-28s %10s %10s\n", "step", "CPU ms", "target ms");
  auto row = [&](const std::string& name, const std::string& label, double target) {
    const double ms = table.Ms(name);
    if (ms < 0) return;
    std::printf("%-28s %10.3f %10.1f%s\n", label.c_str(), ms, target, ms > target ? "  OVER" : "");
  };
  row("BM_OpenStreetList", "street list, 20,000 streets", 50);
  for (int k = 1; k <= 8; ++k)
    row("BM_KeyPressInIndexMode/" + std::to_string(k),
        "key " + std::to_string(k) + (k == 5 ? " ('#')" : ""), 10);
  for (const std::string& e : table.Errors()) {
    std::fprintf(stderr, "ERROR: %s\n", e.c_str());
    status = 1;
  }
  benchmark::Shutdown();
  return status;
}
