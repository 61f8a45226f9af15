#include "app/user_file.h"

#include "app/format.h"
#include "app/tracer.h"
#include "platform/text.h"

namespace nivalo {

SaveStep SaveStepFor(std::u16string_view path, const FileRead& read, bool changed) {
  if (path != read.path) return changed ? SaveStep::kWrite : SaveStep::kNothing;
  if (read.Refused()) return SaveStep::kKeep;
  if (!changed) return SaveStep::kNothing;
  return platform::StampOf(path) == read.stamp ? SaveStep::kWrite : SaveStep::kMerge;
}

FileRead WrittenFile(std::u16string_view path) {
  return {FileReadState::kRead, {}, platform::StampOf(path), std::u16string(path)};
}

bool SaveUserFile(std::u16string_view path, FileRead& read, bool changed,
                  const std::function<bool()>& write, const std::function<FileMerge()>& merge) {
  bool written = false;
  switch (SaveStepFor(path, read, changed)) {
    case SaveStep::kKeep: return false;
    case SaveStep::kNothing: return true;
    case SaveStep::kWrite: written = write(); break;
    case SaveStep::kMerge: {
      const std::string name = platform::Utf16ToUtf8(path);
      const FileMerge m = merge();
      if (m.now.Refused()) {
        TracerPrintf(1, "%s was changed by another program and cannot be read now (%s): it is "
                        "kept as it is, this run's changes are not written\n",
                     name.c_str(), m.now.reason.c_str());
        read = m.now;
        return false;
      }
      written = m.written;
      TracerPrintf(1, "%s was changed by another program while this one ran: %s merged into it "
                      "as it is now%s\n",
                   name.c_str(), m.merged.empty() ? "nothing" : m.merged.c_str(),
                   written ? "" : ", but it could not be written");
      break;
    }
  }
  if (written) read = WrittenFile(path);
  return written;
}

void LogNotWrittenAtExit(std::u16string_view path, const FileRead& read) {
  if (!read.Refused()) return;
  TracerPrintf(1, "%s is kept as it is (%s): it is not written at exit\n",
               platform::Utf16ToUtf8(path).c_str(), read.reason.c_str());
}

std::string MergeCounts(std::initializer_list<std::pair<size_t, const char*>> counts) {
  std::string out;
  for (const auto& [count, what] : counts) {
    if (count == 0) continue;
    if (!out.empty()) out += ", ";
    out += FormatNarrow("%zu %s", count, what);
  }
  return out;
}

}  // namespace nivalo
