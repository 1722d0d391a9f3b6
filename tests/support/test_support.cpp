/*
 * Moves bytes between files and vectors, makes repeatable test data and decodes little-endian
 * numbers; a file that cannot be opened and a read past the end of a buffer both throw.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace ldr::test {

void write_bytes(const fs::path& path, const byte_vector& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

byte_vector read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return byte_vector(std::istreambuf_iterator<char>(file), {});
}

byte_vector pattern(std::size_t size, std::uint8_t seed) {
  byte_vector data(size);
  // The generator treats seeds 0 and 1 alike, so one is added to keep those two patterns apart.
  std::minstd_rand gen(seed + 1u);
  for (auto& b : data) b = static_cast<std::uint8_t>(gen());
  return data;
}

std::uint32_t u32_at(const byte_vector& data, std::size_t offset) {
  std::uint32_t value = 0;
  // The lowest byte comes first: 78 56 34 12 gives 0x12345678.
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{data.at(offset + i)} << (8 * i);
  return value;
}

std::uint16_t u16_at(const byte_vector& data, std::size_t offset) {
  return static_cast<std::uint16_t>(std::uint32_t{data.at(offset)} | std::uint32_t{data.at(offset + 1)} << 8);
}

}  // namespace ldr::test
