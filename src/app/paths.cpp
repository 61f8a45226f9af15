/*
 * Splits paths into folder and file name, tests whether a name stays below a folder, and lists
 * directory entries by pattern. The path functions work on the text alone; only ListFiles, and
 * CountFiles through it, ask the platform layer. Copies into a caller's buffer are checked against
 * its capacity first, and failure is reported as null.
 */
#include "app/paths.h"

#include <cstring>
#include <string>

#include "app/text_util.h"
#include "platform/files.h"

namespace nivalo {

namespace {

template <typename CharT>
CharT* ExtractFolderOf(CharT* dest, size_t capacity, const CharT* path) {
  if (!path || !dest) return nullptr;
  size_t length = std::char_traits<CharT>::length(path);
  for (size_t i = length; i-- > 0;) {
    if (path[i] == '\\') {
      // Needs i + 1 characters plus the terminator. In "C:\a\b.txt" the last backslash is at 4, so
      // "C:\a\" takes 6 places.
      if (i + 2 > capacity) return nullptr;
      // memmove, because `dest` may be the same buffer as `path`.
      std::memmove(dest, path, (i + 1) * sizeof(CharT));
      dest[i + 1] = 0;
      return dest;
    }
    if (path[i] == ':') {
      // One place more than above, for the added backslash: "C:file" gives "C:\" and needs 4.
      if (i + 3 > capacity) return nullptr;
      std::memmove(dest, path, (i + 1) * sizeof(CharT));
      dest[i + 1] = '\\';
      dest[i + 2] = 0;
      return dest;
    }
  }
  return nullptr;
}

}  // namespace

char16_t* ExtractFolder(char16_t* dest, size_t capacity, const char16_t* path) {
  return ExtractFolderOf(dest, capacity, path);
}

char* ExtractFolderA(char* dest, size_t capacity, const char* path) {
  return ExtractFolderOf(dest, capacity, path);
}

const char16_t* FindFileName(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p) {
    if (*p == u'\\') name = p + 1;
  }
  return name;
}

char16_t* CopyFileName(char16_t* dest, size_t capacity, const char16_t* path) {
  if (!path || !dest) return nullptr;
  std::u16string_view name = FindFileName(path);
  if (name.size() + 1 > capacity) {
    if (capacity > 0) dest[0] = 0;
    return nullptr;
  }
  CopyText(name, dest, capacity);
  return dest;
}

bool IsNameInsideFolder(std::u16string_view name) {
  if (name.empty() || name[0] == u'\\' || name[0] == u'/') return false;
  if (name.size() > 1 && name[1] == u':') return false;
  // Whole components are compared, so "a..b" passes while "a\..\b" fails. After the last
  // component, start is size + 1, which ends the loop.
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = name.size();
    if (name.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::u16string> ListFiles(std::u16string_view pattern) {
  std::vector<std::u16string> names;
  for (platform::DirEntry& entry : platform::FindFiles(pattern)) {
    // The leading-dot test also drops any "." and ".." entries.
    if (!entry.isDirectory && !entry.name.empty() && entry.name[0] != u'.')
      names.push_back(std::move(entry.name));
  }
  return names;
}

int CountFiles(std::u16string_view pattern) { return int(ListFiles(pattern).size()); }

}  // namespace nivalo
