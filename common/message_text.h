#pragma once
// Texts from outside the program (arguments, job files, names stored in images) shown in messages,
// and names from inside an image judged as file names. Pure functions, the same on every platform.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// `text` with every control character written as an escape (\n, \t, \xHH), so that a name can
// neither break a message line nor send commands to a terminal. UTF-8 text stays readable; the C1
// controls (U+0080 to U+009F), invisible format characters (bidirectional controls among them,
// which would reorder what a reader sees) and bytes that are not UTF-8 are escaped too, each of
// their bytes as \xHH. A backslash stays as
// it is: Windows paths are full of them, and doubling each would make every path hard to read.
std::string escape_for_message(std::string_view text);

// `text` escaped as above, in double quotes: a name from outside as a message quotes it.
std::string quoted_for_message(std::string_view text);

// A path as shown in a message: escaped as above.
std::string shown(const std::filesystem::path& path);

// Whether a name taken from untrusted data may become a file name directly inside a directory:
// not empty, not "." or "..", no separator of any platform, no control character (C0 or C1) or
// invisible format character, and short enough for a file name (255 bytes).
bool is_safe_file_name(std::string_view name);

}  // namespace qv
