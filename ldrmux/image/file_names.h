#pragma once
// Names of the files that unpack writes: a stage name taken from an image is used only as the
// name of a file directly in the output directory, under the rules of the system it runs on.
#include <string_view>

namespace ldr {

enum class name_rules { posix, windows };

#ifdef _WIN32
inline constexpr name_rules HOST_NAME_RULES = name_rules::windows;
#else
inline constexpr name_rules HOST_NAME_RULES = name_rules::posix;
#endif

// The separator unpack appends to an output directory: "\" on Windows, "/" elsewhere.
char preferred_separator(name_rules rules);
// Whether a path already ends in a separator; Windows takes "/" as one too.
bool ends_with_separator(std::string_view path, name_rules rules);

// The directory part of a path as the user wrote it, up to and with its last separator (on
// Windows also a drive's colon); empty for a bare file name.
std::string_view directory_part(std::string_view path, name_rules rules);

// Whether a stage name from an image may name its file, `name` followed by ".bin", directly in the
// output directory: not empty, and a safe file name on every system (qv::is_safe_file_name: no
// separator of either system, as an image may come from either, no control character). On Windows
// also no drive or stream colon, none of the characters Windows refuses in names, and no device
// name: CON, NUL, COM1 and the like are devices there whatever extension follows.
bool is_usable_stage_name(std::string_view name, name_rules rules);

}  // namespace ldr
