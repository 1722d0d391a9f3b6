#pragma once
// Shared test helpers: a temporary directory per test, files from byte_vector, patterns of bytes
// and little-endian reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace ldr::test {

namespace fs = std::filesystem;
using byte_vector = std::vector<std::uint8_t>;

using qv::test::temp_dir;

void write_bytes(const fs::path& path, const byte_vector& data);
byte_vector read_bytes(const fs::path& path);
// `size` byte_vector of a recognisable pattern that differs with `seed`.
byte_vector pattern(std::size_t size, std::uint8_t seed);

// Little-endian reads from a byte buffer.
std::uint32_t u32_at(const byte_vector& data, std::size_t offset);
std::uint16_t u16_at(const byte_vector& data, std::size_t offset);

}  // namespace ldr::test
