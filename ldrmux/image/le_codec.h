#pragma once
// Little-endian field access over byte spans. Callers check the span is long enough first;
// these only assert it.
#include <cassert>
#include <cstdint>
#include <span>

namespace ldr {

template <class T>
T get_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
  assert(offset + sizeof(T) <= bytes.size());
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>(value | (U{bytes[offset + i]} << (8 * i)));
  return static_cast<T>(value);
}

template <class T>
void put_le(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  assert(offset + sizeof(T) <= bytes.size());
  using U = std::make_unsigned_t<T>;
  const U v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace ldr
