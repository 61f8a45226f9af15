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
      if (i + 2 > capacity) return nullptr;
      std::memmove(dest, path, (i + 1) * sizeof(CharT));
      dest[i + 1] = 0;
      return dest;
    }
    if (path[i] == ':') {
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

std::vector<std::u16string> ListFiles(std::u16string_view pattern) {
  std::vector<std::u16string> names;
  for (platform::DirEntry& entry : platform::FindFiles(pattern)) {
    if (!entry.isDirectory && !entry.name.empty() && entry.name[0] != u'.')
      names.push_back(std::move(entry.name));
  }
  return names;
}

int CountFiles(std::u16string_view pattern) { return int(ListFiles(pattern).size()); }

}  // namespace nivalo
