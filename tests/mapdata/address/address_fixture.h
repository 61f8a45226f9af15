// Map files with address sections written by ndmwrite, opened as the map set opens them, and
// the address index built from them.
//
// File 7 (loaded first): "Россия" with "Московская область" (Москва, Сергиев Посад, Павловский
// Посад, Клин without streets) and "Тверская область" (Тверь, Вышний Волочёк); "Беларусь" with
// "Минская область" (Минск). File 9: "россия" again, with "Москва" (streets Арбат and Бульварное
// кольцо) in "Московская область" and "Торжок" in "тверская область".
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/address_builder.h"
#include "mapdata/address_index.h"
#include "mapdata/map_file.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace address_fixture {

inline ndm::AddressPoint Pt(int32_t x, int32_t y, uint8_t flags = 0, std::u16string name = u"") {
  return {flags, std::move(name), x, y};
}

// House k, counted from 1, lies at (x + 10k, y + k), so a test can work out its position: the
// second house of a street at (8100, 8100) is at (8120, 8102).
inline ndm::AddressStreet Street(std::u16string name, int32_t x, int32_t y,
                                 std::vector<std::u16string> houses = {}) {
  ndm::AddressStreet s{std::move(name), Pt(x, y), {}};
  int32_t k = 0;
  for (auto& h : houses) {
    ++k;
    s.houses.push_back(Pt(x + 10 * k, y + k, 0, h));
  }
  return s;
}

// A map file whose only map carries `address`.
inline ndm::FileSpec FileWith(uint32_t fileId, ndm::Address address) {
  // The one point of interest lies 100 units past 186413 times the square's numbers on both axes,
  // at (6897381, 10252815) for square (37, 55).
  ndm::FileSpec f;
  f.fileId = fileId;
  ndm::MapSpec m;
  m.Square(37, 55).pois.push_back({0x2a, {37 * 186413 + 100, 55 * 186413 + 100}, u"Кафе"});
  m.address = std::move(address);
  f.maps.push_back(std::move(m));
  return f;
}

// The streets and cities are deliberately not in sorted order. The index tests expect Москва at
// (150, 250), its point with flag 4, and Клин, which has no point with that flag, at (30, 40), its
// last one.
inline ndm::FileSpec FirstFile() {
  ndm::Address a;
  ndm::AddressCountry russia{u"Россия", {}};
  ndm::AddressRegion moscow{u"Московская область", {}};
  moscow.cities.push_back({u"Москва",
                           {Pt(100, 200), Pt(150, 250, 4)},
                           {Street(u"Тверская улица", 1000, 2000, {u"1", u"3", u"5к2"}),
                            Street(u"Ленинский проспект", 1100, 2100),
                            Street(u"Арбат", 1200, 2200, {u"10"})}});
  moscow.cities.push_back({u"Сергиев Посад", {}, {Street(u"Вокзальная", 3000, 3000, {u"2"})}});
  moscow.cities.push_back({u"Павловский Посад", {}, {Street(u"Кирова", 4000, 4000, {u"7", u"9"})}});
  moscow.cities.push_back({u"Клин", {Pt(10, 20, 1), Pt(30, 40, 2)}, {}});
  ndm::AddressRegion tver{u"Тверская область", {}};
  tver.cities.push_back({u"Тверь", {Pt(500, 600, 4)}, {Street(u"Советская", 5000, 5000, {u"1", u"2"})}});
  tver.cities.push_back({u"Вышний Волочёк", {}, {Street(u"Ленина", 6000, 6000)}});
  russia.regions = {moscow, tver};
  ndm::AddressCountry belarus{u"Беларусь", {{u"Минская область", {{u"Минск", {}, {Street(u"Независимости", 7000, 7000, {u"4"})}}}}}};
  a.countries = {russia, belarus};
  return FileWith(7, a);
}

// The country and one region differ from the first file only in case, yet must merge with them.
// Москва then has 3 + 2 = 5 streets with "Арбат" twice, one per file, and keeps the position from
// file 7.
inline ndm::FileSpec SecondFile() {
  ndm::Address a;
  ndm::AddressCountry russia{u"россия", {}};
  ndm::AddressRegion moscow{u"Московская область", {}};
  moscow.cities.push_back({u"Москва",
                           {Pt(900, 900, 4)},
                           {Street(u"Бульварное кольцо", 8000, 8000, {u"1"}),
                            Street(u"Арбат", 8100, 8100, {u"12", u"14"})}});
  ndm::AddressRegion tver{u"тверская область", {}};
  tver.cities.push_back({u"Торжок", {}, {Street(u"Дзержинского", 9000, 9000)}});
  russia.regions = {moscow, tver};
  a.countries = {russia};
  return FileWith(9, a);
}

// Map files opened as the map set opens them, and their maps.
struct MapFolder {
  // Declared first and so destroyed last, after the file contents that hold the open handles.
  testing_support::TempFolder dir;
  std::vector<MapFileContents> files;
  // Plain pointers to maps owned by the entries of files; they are valid only as long as this
  // folder object lives.
  std::vector<MapFile*> maps;
  std::vector<OpenMapFile> open;
  // Folded from the file ids in load order, so adding the same files in another order can give
  // another value; the standard folder ends at 9.
  uint32_t identity = 0;

  // Writes the spec, lets damage alter the bytes with the layout at hand to find the fields, then
  // reads the file back. A failed ASSERT leaves only this function: the caller runs on without the
  // file.
  void Add(const ndm::FileSpec& spec, const std::string& name,
           const std::function<void(std::vector<uint8_t>&, const ndm::Layout&)>& damage = {}) {
    std::vector<uint8_t> bytes;
    ndm::Layout layout;
    std::string error;
    ASSERT_TRUE(ndm::Write(spec, bytes, &error, &layout)) << error;
    if (damage) damage(bytes, layout);
    // Built from a pair of iterators because the bytes contain NULs, at which a C string would
    // end.
    dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    MapFileContents c;
    ASSERT_TRUE(ReadMapFile(dir.device() + platform::Utf8ToUtf16(name), MapLoadOptions{}, c));
    for (auto& m : c.maps) {
      m->SetFileId(c.fileId);
      // The pointer is to the map object itself, so it survives moving c into files and any later
      // growth of that vector.
      maps.push_back(m.get());
    }
    open.push_back({c.fileId, c.handle.get()});
    identity = ChecksumStep(identity, c.fileId);
    files.push_back(std::move(c));
  }

  std::u16string IndexPath() const { return dir.device() + u"address.idx"; }
  std::string IndexNative() const { return dir.Path("address.idx"); }

  // The index file stays in the folder, so a second call meets the one left by the first, or
  // whatever a test has written in its place. True does not prove a fresh index: after a failed
  // write a stale file is still accepted.
  bool Build(AddressIndex& index) {
    return LoadOrBuildAddressIndex(index, dir.device(), maps, open, identity, nullptr);
  }
  std::vector<uint8_t> IndexBytes() const {
    std::string s = dir.ReadFile("address.idx");
    return {s.begin(), s.end()};
  }
};

// The order is part of the fixture: tests rely on file 7 coming first in the map table and in the
// identity.
inline void StandardFolder(MapFolder& f) {
  f.Add(FirstFile(), "a.ndm");
  f.Add(SecondFile(), "b.ndm");
}

// A null list gives an empty result, so tests that must tell the two apart check the pointer
// itself. A null entry becomes "<null>", which keeps the later names at their places in a
// comparison.
inline std::vector<std::u16string> Names(const NameList* list) {
  std::vector<std::u16string> out;
  if (list)
    for (const auto& e : *list) out.push_back(e ? e->name : u"<null>");
  return out;
}

}  // namespace address_fixture

}  // namespace nivalo
