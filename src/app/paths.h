// Device-form paths (backslashes): folders and file names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nivalo {

// Copies the folder of `path` into `dest`: up to and including the last backslash, or, when a
// colon comes first from the end, up to the colon followed by a backslash. Returns `dest`, or
// null for a null or empty path, a path without separator, or a result that does not fit.
// `dest` and `path` may be the same buffer.
char16_t* ExtractFolder(char16_t* dest, size_t capacity, const char16_t* path);
char* ExtractFolderA(char* dest, size_t capacity, const char* path);
// The part after the last backslash (the whole path when there is none); null for null.
const char16_t* FindFileName(const char16_t* path);
// Copies the part after the last backslash; returns `dest`, or null for a null path or a name
// that does not fit (then `dest` holds an empty text when it has room for one).
char16_t* CopyFileName(char16_t* dest, size_t capacity, const char16_t* path);
// True when `name`, appended to a folder, names something inside that folder: it is not empty,
// not absolute (a leading "\" or "/", or a drive "X:"), and no component is "..".
bool IsNameInsideFolder(std::u16string_view name);
// Names of the entries matching the pattern that are not folders and do not begin with '.',
// sorted ignoring case, and their number.
std::vector<std::u16string> ListFiles(std::u16string_view pattern);
int CountFiles(std::u16string_view pattern);

}  // namespace nivalo
