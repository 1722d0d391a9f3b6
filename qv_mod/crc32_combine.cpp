// Joining two CRC-32s: the checksum of a followed by b from the checksums of a and b and the length
// of b, without reading either again.
//
// A CRC-32 is a remainder of polynomials over GF(2) (bit-reflected: bit 31 holds x^0). Appending
// len zero bytes to a message multiplies its remainder by x^(8 len) modulo the polynomial; the
// conditioning at the start and the end (the bits inverted) cancels when the two checksums are
// added, which in GF(2) is an exclusive or.
#include <array>
#include <cstddef>
#include <cstdint>

#include "crc32_backend.h"

namespace qv_mod {
namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;  // the standard CRC-32's, reflected
constexpr std::uint32_t X0 = 0x80000000u;          // the polynomial 1 (x^0)

// a * b modulo the polynomial.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = X0; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ POLYNOMIAL : b >> 1;
  }
  return product;
}

// x^(2^k) modulo the polynomial (squares of x^1, x^2, x^4, ...), for every bit of a 64-bit count
// of bytes (8 = 2^3 bits each).
constexpr std::size_t POWER_COUNT = 3 + 64;

constexpr std::array<std::uint32_t, POWER_COUNT> make_powers() {
  std::array<std::uint32_t, POWER_COUNT> powers{};
  std::uint32_t p = X0 >> 1;  // x^1
  for (auto& power : powers) {
    power = p;
    p = multiply(p, p);
  }
  return powers;
}

constexpr std::array<std::uint32_t, POWER_COUNT> POWERS = make_powers();

// x^(8 len) modulo the polynomial: the factor that appending len zero bytes multiplies by.
constexpr std::uint32_t zero_bytes_factor(std::uint64_t len) {
  std::uint32_t factor = X0;
  for (std::size_t k = 3; len != 0; len >>= 1, ++k) {
    if ((len & 1) != 0) factor = multiply(POWERS[k], factor);
  }
  return factor;
}

}  // namespace

std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_len) {
  return multiply(zero_bytes_factor(second_len), first) ^ second;
}

}  // namespace qv_mod
