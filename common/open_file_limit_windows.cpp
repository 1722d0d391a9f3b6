#include "open_file_limit.h"

namespace qv {

// Files are opened as Win32 handles, which are limited only by memory (millions per process), not
// through the C runtime's descriptors, whose table is the one with a small limit.
std::optional<std::uint64_t> open_file_limit() { return std::nullopt; }

}  // namespace qv
