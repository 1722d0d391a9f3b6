/*
 * Converts text between UTF-8 and UTF-16 and builds the path conversions on that. Each converter
 * calls the system twice, first for the length, then to fill a string of that size.
 */
#include <windows.h>

#include "path_text.h"
#include "utf16.h"

namespace qv {

std::wstring utf16_from_utf8(std::string_view text) {
  // The system call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
  return wide;
}

std::string utf8_from_utf16(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit length no terminating null is counted, so `needed` is exactly the string's
  // size.
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(utf16_from_utf8(text)); }

std::string utf8_from_path(const std::filesystem::path& path) { return utf8_from_utf16(path.native()); }

}  // namespace qv
