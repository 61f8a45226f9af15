// Arbitrary bytes as favorites.xml and as peers.xml, read as the lists read them (a document
// with another root element gives nothing); what was read is written and read back and must
// come back unchanged, and a second write must give the same file.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_scratch_folder.h"
#include "mapdata/favorite_list.h"
#include "mapdata/peer_directory.h"
#include "mapdata/peer_marker.h"
#include "platform/files.h"

using namespace nivalo;

namespace {

using fuzz_files::Scratch;

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void CheckFavorites(const uint8_t* data, size_t size, const std::u16string& path) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return;
  FavoriteList read;
  XmlRootGate gate(&read, FavoriteList::kRoot);
  XmlParseStream(&gate, f);
  if (gate.Refused() && read.Count() != 0) abort();
  for (const FavoriteRecord& r : read.Records())
    if (r.name.size() > FavoriteList::kMaxNameLength) abort();
  read.ShowPage();
  // A list holds nothing to write until it has records; then all of them are new to the file.
  std::remove(platform::NativePath(path).c_str());
  if (!read.Save(path)) abort();
  if (read.Count() == 0) {
    if (platform::FileExists(path)) abort();
    return;
  }
  FavoriteList once;
  if (!once.Load(path) || once.Count() != read.Count()) abort();
  for (size_t i = 0; i < once.Count(); ++i)
    if (once.Records()[i].name != read.Records()[i].name) abort();
  if (!once.Save(path)) abort();
  FavoriteList twice;
  if (!twice.Load(path) || twice.Count() != once.Count()) abort();
  for (size_t i = 0; i < twice.Count(); ++i) {
    const FavoriteRecord& a = once.Records()[i];
    const FavoriteRecord& b = twice.Records()[i];
    if (a.name != b.name || !SameFloat(a.latitude, b.latitude) ||
        !SameFloat(a.longitude, b.longitude))
      abort();
  }
}

void CheckPeers(const uint8_t* data, size_t size, const std::u16string& path) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return;
  PeerMarkerSet markers;
  PeerDirectory read(&markers);
  XmlRootGate gate(&read, PeerDirectory::kRoot);
  XmlParseStream(&gate, f);
  if (gate.Refused() && read.Count() != 0) abort();
  GpsFix fix{};
  fix.fix = 1;
  if (read.UpdateFromMessage(u"fuzz", u"fuzz", 0, &fix, 0) != 1) abort();
  read.ShowPage();
  read.SelectRow(1);
  read.SelectedInfo();
  std::remove(platform::NativePath(path).c_str());
  if (!read.Save(path)) abort();
  PeerMarkerSet markers2;
  PeerDirectory back(&markers2);
  if (!back.Load(path) || back.Count() != read.Count()) abort();
  for (size_t i = 0; i < back.Count(); ++i) {
    const PeerRecord& a = read.Records()[i];
    const PeerRecord& b = back.Records()[i];
    if (a.name != b.name || a.desc != b.desc || a.owner != b.owner || a.phone != b.phone ||
        a.ipaddr != b.ipaddr)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size == 0 || scratch.folder.empty()) return 0;  // fmemopen refuses an empty buffer
  CheckFavorites(data, size, platform::DevicePath(scratch.folder + "/favorites.xml"));
  CheckPeers(data, size, platform::DevicePath(scratch.folder + "/peers.xml"));
  return 0;
}
