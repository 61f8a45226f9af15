// Plain-text dump of a map file read through the program's own reader, one item a line.
#pragma once
#include <string>
#include <string_view>

namespace nivalo::ndm {

// False when the reader does not accept the file; the text says what was read.
bool DumpMapFile(std::u16string_view devicePath, std::string& text);

}  // namespace nivalo::ndm
