// The peer directory: the named participants whose positions the program can show, kept in
// "peers.xml" (UTF-16, through the XML layer), listed on the skin's peer screens and updated by
// plug-in messages (host function slot 9), which give a peer its marker in the PeerMarkerSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"
#include "mapdata/list_page.h"
#include "plugin_api/plugin_api.h"

namespace nivalo {

class PeerMarkerSet;

struct PeerRecord {
  int32_t id = -1;  // the marker's id; -1 until the peer's first message
  std::u16string name;
  std::u16string desc;  // becomes the marker's label
  std::u16string owner;
  std::u16string phone;
  std::u16string ipaddr;
};

// What the peer information screen shows of the selected peer.
struct PeerInfo {
  std::u16string name;    // at most 31 characters
  std::u16string phone;   // at most 15
  std::u16string ipaddr;  // at most 15
};

class PeerDirectory : public XmlHandler {
 public:
  static constexpr const char16_t* kFileName = u"peers.xml";
  // Plug-in messages come from outside: they add at most this many peers, and their texts are
  // cut to this length. Texts read from the file are cut at kMaxFileText.
  static constexpr size_t kMaxPeers = 1000;
  static constexpr size_t kMaxMessageText = 64;
  static constexpr size_t kMaxFileText = 1024;

  enum Code : int32_t {
    kRoot = 0, kPeer = 1, kName = 2, kDesc = 3, kOwner = 4, kPhone = 5, kIpaddr = 6
  };

  static PeerDirectory& Instance();
  // The markers that messages create and move; the process-wide set when null.
  explicit PeerDirectory(PeerMarkerSet* markers = nullptr);

  // Replaces the records by those of the file; true when it was read whole. What the read found
  // is kept (LastRead): a file refused (not read whole, of another kind) is never written over.
  bool Load(std::u16string_view path);
  // Writes the records through a temporary file and a rename when a message added a peer since
  // the load, by the rule of the user's files (app/user_file.h): a file another program changed
  // meanwhile is read again and the added peers it lacks appended to it as it is now, and the
  // directory then holds what was written (the next save keeps the other program's peers). True
  // when the file holds the directory; false when it was refused or could not be written.
  bool Save(std::u16string_view path, const LockWait& wait = LockWait());
  bool IsModified() const { return modified_; }
  const FileRead& LastRead() const { return read_; }

  const PeerRecord* FindPeer(std::u16string_view name, std::u16string_view owner) const;
  static void ClearRecord(PeerRecord& record);
  // A position message from a plug-in: moves the peer's marker, creating the peer and the
  // marker when needed. 1 when a marker was moved. Plug-ins reach it through PeerMessages, which
  // holds back the messages of other threads than the frame's.
  int32_t UpdateFromMessage(const char16_t* name, const char16_t* owner, uintptr_t unused,
                            const GpsFix* fix, uint32_t tick);

  size_t Count() const { return records_.size(); }
  const std::vector<PeerRecord>& Records() const { return records_; }

  // The screen's rows of the current page (the paging rule is ListPager's); a move shows the
  // page it reaches.
  ListPage ShowPage() { return pager_.Show(PageSource()); }
  ListPager& Pager() { return pager_; }
  const ListPager& Pager() const { return pager_; }
  bool NextPage() { return pager_.Next(PageSource()); }
  bool PrevPage() { return pager_.Prev(PageSource()); }
  // Selects the peer of row 1..7 of the current page for the information screen; a row beyond
  // the list clears the selection (false).
  bool SelectRow(int32_t row);
  const PeerRecord* Selected() const;
  PeerInfo SelectedInfo() const;

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;
  void OnCharacters(int32_t code, const char16_t* text, int32_t length) override;

 private:
  ListPageSource PageSource() const;
  // After a merge save: the file's records as written become the directory's.
  void TakeRecords(std::vector<PeerRecord> records);
  // Only while the file is still as `unchanged` found it (stamp and bytes), when given.
  WriteOutcome Write(std::u16string_view path, const FileRead* unchanged) const;
  PeerMarkerSet& markers_;
  std::vector<PeerRecord> records_;
  PeerRecord reading_;
  std::u16string text_;
  int64_t selected_ = -1;
  bool modified_ = false;
  FileRead read_;
  size_t readCount_ = 0;  // the records that came from the file; the later ones were added
  ListPager pager_;
};

}  // namespace nivalo
