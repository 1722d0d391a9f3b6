#include "path_text.h"

namespace qv {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(text); }

std::string utf8_from_path(const std::filesystem::path& path) { return path.native(); }

}  // namespace qv
