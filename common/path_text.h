#pragma once
// Paths are UTF-8 text inside both programs (arguments, job files, messages, names from images);
// the system gets them in its own form: the same bytes on Linux, UTF-16 on Windows.
// Every std::string that names a file becomes a path through path_from_utf8, never through the
// implicit conversion, which on Windows reads the text in the system's 8-bit code page.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace qv
