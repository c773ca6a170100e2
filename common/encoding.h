// Text files as Windows programs save them, read as UTF-8: "Unicode"
// (UTF-16 after its byte order mark, little- or big-endian, a surrogate
// without its pair U+FFFD), UTF-8, or else the Windows code page of western
// Europe (bytes 0x80 to 0x9F its own characters, 0xA0 up Latin-1).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velko {

// The text in UTF-8 where it is in UTF-16 or the code page; nothing where
// it is UTF-8 already (it stands as it is).
std::optional<std::string> to_utf8(std::string_view bytes);

// The text in UTF-8, whichever of the three it is in.
std::string utf8_text(std::string_view bytes);

} // namespace velko
