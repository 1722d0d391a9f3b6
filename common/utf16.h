#pragma once
// UTF-8 and UTF-16 text on Windows, where the system's interfaces take UTF-16.
// Text that is not valid in its encoding converts with U+FFFD in place of the invalid parts.
#include <string>
#include <string_view>

namespace qv {

std::wstring utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::wstring_view text);

}  // namespace qv
