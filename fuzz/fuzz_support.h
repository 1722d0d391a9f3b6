#pragma once
// Helpers for the fuzz targets: a private scratch directory for targets that need files, and a
// check that aborts loudly (libFuzzer then keeps the input as a crash case).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

namespace fuzz {

// A directory created once per process, emptied by clear_scratch().
const std::filesystem::path& scratch_dir();
void clear_scratch();

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);

[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

inline void require(bool condition, const char* what) {
  if (!condition) violated(what);
}

}  // namespace fuzz
