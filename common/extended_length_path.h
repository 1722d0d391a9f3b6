#pragma once
// Windows' file calls refuse a path of MAX_PATH (260) characters or more unless it comes in the
// extended-length form, "\\?\C:\dir\file" or "\\?\UNC\server\share\file". That form reaches the
// file system as it is: no "." or ".." is resolved, no "/" becomes "\", no trailing dot or space
// is dropped. So a path takes it only from its full path, which GetFullPathNameW has normalised,
// and only when it is long: a short path goes to the system as the user wrote it.
// Pure text, no system call: the rules are tested on every system.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The longest full path that every file call takes in the plain form: MAX_PATH less the
// terminating zero and the room for an 8.3 name that CreateDirectoryW keeps.
inline constexpr std::size_t LONGEST_PLAIN_PATH = 260 - 12 - 1;

// "\\?\..." (extended length), "\\.\..." (a device, "\\.\COM1") or "\??\..." (the system's own
// namespace): forms that the system takes at any length and that must not be prefixed again.
constexpr bool is_extended_or_device_path(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") || path.starts_with(L"\\??\\");
}

// "C:\...": a full path on a drive.
constexpr bool is_drive_path(std::wstring_view path) {
  const auto is_letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  return path.size() >= 3 && is_letter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

// What a Win32 file call is given for `path`. `full_path_of(path)` returns its full path as
// GetFullPathNameW gives it ("C:\...", "\\server\share\...", "\\.\NUL" for a device name), or the
// path itself when that fails; it is not asked for a path already in an extended or device form.
template <typename FullPathOf>
std::wstring system_path(std::wstring_view path, FullPathOf full_path_of) {
  if (is_extended_or_device_path(path)) return std::wstring(path);
  const std::wstring full = full_path_of(path);
  if (full.size() <= LONGEST_PLAIN_PATH) return std::wstring(path);
  if (is_extended_or_device_path(full)) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (is_drive_path(full)) return L"\\\\?\\" + full;
  return std::wstring(path);
}

}  // namespace qv
