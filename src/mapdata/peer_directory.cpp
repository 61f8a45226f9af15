/*
 * Keeps a list of peers in step between an XML file, plug-in messages and paged screens. Loading
 * drives the element callbacks, which gather text in text_, store it in reading_ and append that
 * record when the peer element ends. A message looks its peer up by name and owner, appends it if
 * new, and hands the fix to its marker. Records from index readCount_ on were added since the
 * load; Save uses that boundary to decide whether to write and what to merge into a changed file.
 */
#include "mapdata/peer_directory.h"

#include "app/tracer.h"
#include "mapdata/map_types.h"
#include "mapdata/peer_marker.h"

namespace nivalo {
namespace {

const XmlTag kPeerTags[] = {
    {u"peers", 1, PeerDirectory::kRoot},   {u"peer", 2, PeerDirectory::kPeer},
    {u"name", 3, PeerDirectory::kName},    {u"desc", 3, PeerDirectory::kDesc},
    {u"owner", 3, PeerDirectory::kOwner},  {u"phone", 3, PeerDirectory::kPhone},
    {u"ipaddr", 3, PeerDirectory::kIpaddr}, {nullptr, 0, -1},
};

// A text from a plug-in, bounded: at most `max` units of the zero-terminated text.
std::u16string BoundedText(const char16_t* text, size_t max) {
  // The scan may go one unit past max, so that CutListText can tell a long text from one that just
  // fits: with max 64, a text of 200 units stops at n = 65.
  size_t n = 0;
  while (n <= max && text[n] != 0) ++n;
  return CutListText(std::u16string_view(text, n), max);
}

}  // namespace

PeerDirectory& PeerDirectory::Instance() {
  static PeerDirectory directory;
  return directory;
}

PeerDirectory::PeerDirectory(PeerMarkerSet* markers)
    : XmlHandler(kPeerTags), markers_(markers ? *markers : PeerMarkerSet::Instance()) {}

void PeerDirectory::ClearRecord(PeerRecord& r) {
  r.name.clear();
  r.desc.clear();
  r.owner.clear();
  r.phone.clear();
  r.ipaddr.clear();
}

void PeerDirectory::OnStartElement(int32_t code, const char16_t* const*) {
  text_.clear();
  // Without this, an element left out of one peer would keep the text of the peer before it.
  if (code == kPeer) ClearRecord(reading_);
}

// The text of one element can arrive in several pieces, so they are joined until it ends. With
// 1000 units held, a piece of 100 makes 1100, which is cut back to the limit of 1024. The range
// test relies on the codes kName to kIpaddr being consecutive.
void PeerDirectory::OnCharacters(int32_t code, const char16_t* text, int32_t length) {
  if (code < kName || code > kIpaddr || length <= 0 || text_.size() >= kMaxFileText) return;
  text_.append(text, size_t(length));
  if (text_.size() > kMaxFileText) text_ = CutListText(text_, kMaxFileText);
}

void PeerDirectory::OnEndElement(int32_t code) {
  switch (code) {
    case kName: reading_.name = text_; break;
    case kDesc: reading_.desc = text_; break;
    case kOwner: reading_.owner = text_; break;
    case kPhone: reading_.phone = text_; break;
    case kIpaddr: reading_.ipaddr = text_; break;
    case kPeer:
      reading_.id = -1;
      records_.push_back(reading_);
      break;
    default: break;
  }
  text_.clear();
}

bool PeerDirectory::Load(std::u16string_view path) {
  records_.clear();
  selected_ = -1;
  text_.clear();
  read_ = XmlLoadFileWithRoot(this, path, kRoot, platform::bound::kUserList);
  // Set even after a failed read, so that records the parse did deliver are not taken for added
  // ones.
  readCount_ = records_.size();
  if (read_.state != FileReadState::kRead) return false;
  ShowPage();
  return true;
}

bool PeerDirectory::Save(std::u16string_view path, const LockWait& wait) {
  // Written as it stands only while the file is the one read; a new one is simply written.
  const FileRead* unchanged = path == read_.path ? &read_ : nullptr;
  const bool saved = SaveUserFile(
      path, read_, records_.size() != readCount_, [&] { return Write(path, unchanged); },
      [&](bool lastTry) {
        // The scratch directory gets an empty marker set of its own, so the merge does not involve
        // the markers in markers_.
        PeerMarkerSet noMarkers;
        PeerDirectory now(&noMarkers);
        now.Load(path);
        FileMerge m;
        m.now = now.read_;
        if (m.now.Refused()) return m;
        size_t added = 0;
        // With 5 records read and 2 added, this visits indexes 5 and 6; if the file has meanwhile
        // gained one of those two peers, just the other is appended.
        for (size_t i = readCount_; i < records_.size(); ++i) {
          // The same peer added there too is one peer.
          if (now.FindPeer(records_[i].name, records_[i].owner)) continue;
          now.records_.push_back(records_[i]);
          ++added;
        }
        m.merged = MergeCounts({{added, "added"}});
        // The last try passes no earlier read, and so writes without requiring the file to be
        // unchanged.
        m.outcome = now.Write(path, lastTry ? nullptr : &m.now);
        if (m.outcome == WriteOutcome::kWritten) TakeRecords(std::move(now.records_));
        return m;
      },
      wait);
  if (saved) readCount_ = records_.size();
  return saved;
}

void PeerDirectory::TakeRecords(std::vector<PeerRecord> records) {
  // A peer kept keeps its marker, and the selection stays on the peer it was on.
  const PeerRecord* selected = Selected();
  int64_t selectedNow = -1;
  for (size_t i = 0; i < records.size(); ++i) {
    PeerRecord& r = records[i];
    // FindPeer searches the old records_, so this loop must run before the move below. Records
    // fresh from the file have id -1; without the copied id, the peer's next message would create
    // a second marker.
    if (const PeerRecord* held = FindPeer(r.name, r.owner)) {
      r.id = held->id;
      if (held == selected) selectedNow = int64_t(i);
    }
  }
  records_ = std::move(records);
  selected_ = selectedNow;
}

WriteOutcome PeerDirectory::Write(std::u16string_view path,
                               const FileRead* unchanged) const {
  if (!XmlWriterOpen(this, path)) return WriteOutcome::kFailed;
  if (unchanged) XmlWriterRequireUnchanged(*unchanged);
  XmlWriteStartElement(this, kRoot);
  for (const PeerRecord& r : records_) {
    XmlWriteStartElement(this, kPeer);
    XmlWriteText(this, kName, r.name.c_str());
    XmlWriteText(this, kDesc, r.desc.c_str());
    XmlWriteText(this, kOwner, r.owner.c_str());
    XmlWriteText(this, kPhone, r.phone.c_str());
    XmlWriteText(this, kIpaddr, r.ipaddr.c_str());
    XmlWriteEndElement(this);
  }
  XmlWriteEndElement(this);
  // Zero from the close means failure; XmlWriterMoved then separates a file that changed meanwhile
  // from other failures.
  if (XmlWriterClose(this) != 0) return WriteOutcome::kWritten;
  return XmlWriterMoved() ? WriteOutcome::kMoved : WriteOutcome::kFailed;
}

const PeerRecord* PeerDirectory::FindPeer(std::u16string_view name,
                                          std::u16string_view owner) const {
  for (const PeerRecord& r : records_)
    if (r.owner == owner && r.name == name) return &r;
  return nullptr;
}

int32_t PeerDirectory::UpdateFromMessage(const char16_t* name, const char16_t* owner, uintptr_t,
                                         const GpsFix* fix, uint32_t tick) {
  if (!name || !owner || !fix) {
    TracerWrite(1, "Error: not valid peer\n");
    return 0;
  }
  // Cut before the lookup, so that a long name finds the record it created earlier in its cut
  // form.
  const std::u16string peerName = BoundedText(name, kMaxMessageText);
  const std::u16string peerOwner = BoundedText(owner, kMaxMessageText);
  TracerPrintfW(1, u"CM Update Peer: %s(%s) (%f,%f)\n", peerName.c_str(), peerOwner.c_str(),
                double(fix->latitude), double(fix->longitude));
  PeerMarker* marker = nullptr;
  PeerRecord* record = const_cast<PeerRecord*>(FindPeer(peerName, peerOwner));
  if (record) {
    if (record->id == -1) {
      marker = markers_.AddMarker(false);
      marker->name = record->name;
      marker->label = record->desc;
      record->id = marker->id;
    }
    marker = markers_.FindMarkerById(record->id);
  } else if (records_.size() < kMaxPeers) {
    // At kMaxPeers this branch is skipped and marker stays null: a new peer is turned away, while
    // known peers still move.
    marker = markers_.AddMarker(false);
    marker->name = peerName;
    marker->label = peerName;
    records_.push_back(PeerRecord{marker->id, peerName, peerName, peerOwner, u"", u""});
    modified_ = true;
  }
  if (!marker) {
    TracerWrite(1, "Error: not valid peer\n");
    return 0;
  }
  Peer::ApplyFix(*marker, *fix, kUnitLevel, tick);
  return 1;
}

ListPageSource PeerDirectory::PageSource() const {
  return {records_.size(), [this](size_t i) { return std::u16string_view(records_[i].name); }};
}

bool PeerDirectory::SelectRow(int32_t row) {
  // The selection is kept as an index because pointers into records_ go stale when a message makes
  // it grow.
  selected_ = pager_.RowIndex(row, records_.size());
  return selected_ >= 0;
}

const PeerRecord* PeerDirectory::Selected() const {
  return selected_ >= 0 && size_t(selected_) < records_.size() ? &records_[size_t(selected_)]
                                                               : nullptr;
}

PeerInfo PeerDirectory::SelectedInfo() const {
  PeerInfo info;
  if (const PeerRecord* r = Selected()) {
    info.name = CutListText(r->name, 31);
    info.phone = CutListText(r->phone, 15);
    info.ipaddr = CutListText(r->ipaddr, 15);
  }
  return info;
}

}  // namespace nivalo
