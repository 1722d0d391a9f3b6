#include "qv_mod.h"

#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "qv_mod_key.h"

namespace {

using sbox = std::array<std::uint8_t, 256>;

// The key schedule depends only on the fixed key, so it is computed once.
sbox schedule_key(const unsigned char* key, std::size_t key_len) {
  sbox s{};
  for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key_len]);
    std::swap(s[i], s[j]);
  }
  return s;
}

const sbox& initial_state() {
  static const sbox state = schedule_key(qv_rc4_key, sizeof qv_rc4_key);
  return state;
}

// Every call restarts the keystream, so the first bytes of it are the same for every call.
// Short calls (the 512-byte sectors of loader stages) just XOR with this cached prefix.
constexpr std::size_t cached_keystream_size = 512;

std::array<std::uint8_t, cached_keystream_size> make_keystream_prefix() {
  std::array<std::uint8_t, cached_keystream_size> ks{};
  sbox s = initial_state();
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  for (auto& k : ks) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    k = s[static_cast<std::uint8_t>(s[i] + s[j])];
  }
  return ks;
}

const std::array<std::uint8_t, cached_keystream_size>& keystream_prefix() {
  static const auto prefix = make_keystream_prefix();
  return prefix;
}

void xor_full_sector(const unsigned char* in, unsigned char* out) {
  // A local copy and a constant trip count let the compiler vectorise this loop.
  std::array<std::uint8_t, cached_keystream_size> ks;
  std::memcpy(ks.data(), keystream_prefix().data(), ks.size());
  for (std::size_t n = 0; n < cached_keystream_size; ++n) out[n] = static_cast<unsigned char>(in[n] ^ ks[n]);
}

void rc4_stream(const unsigned char* in, unsigned char* out, std::size_t len) {
  // 32-bit state cells avoid partial-register stalls in the generator loop.
  std::array<std::uint32_t, 256> s;
  const sbox& init = initial_state();
  for (std::size_t n = 0; n < 256; ++n) s[n] = init[n];
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  for (std::size_t n = 0; n < len; ++n) {
    i = (i + 1) & 0xFF;
    const std::uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const std::uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    out[n] = static_cast<unsigned char>(in[n] ^ s[(si + sj) & 0xFF]);
  }
}

}  // namespace

extern "C" uint32_t crc32(const unsigned char* buf, size_t len, uint32_t init) {
  return libdeflate_crc32(init, buf, len);
}

extern "C" void rc4(const unsigned char* in, unsigned char* out, size_t len) {
  if (len == cached_keystream_size) {
    xor_full_sector(in, out);
  } else if (len < cached_keystream_size) {
    const auto& ks = keystream_prefix();
    for (std::size_t n = 0; n < len; ++n) out[n] = static_cast<unsigned char>(in[n] ^ ks[n]);
  } else {
    rc4_stream(in, out, len);
  }
}
