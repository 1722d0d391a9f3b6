#pragma once
// How many files the process may hold open at once, for work that opens a file per item and must
// not fail part way for want of one more.
#include <cstdint>
#include <optional>

namespace qv {

// The process's limit on open files (POSIX: the soft RLIMIT_NOFILE, which counts every open file
// of the process, the standard streams among them); none where the system sets no limit that a
// program meets in practice (Windows' handles, an unlimited resource limit).
std::optional<std::uint64_t> open_file_limit();

}  // namespace qv
