#include "qv_mod.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "crc32_backend.h"
#include "qv_mod_key.h"

namespace {

using sbox = std::array<std::uint32_t, 256>;
constexpr std::size_t cached_keystream_size = 512;
using keystream_block = std::array<unsigned char, cached_keystream_size>;

// The key schedule depends only on the fixed key, so the compiler computes it. The state cells
// are 32 bits wide: byte cells make the generator loop slower (partial-register stalls).
constexpr sbox schedule_key(const unsigned char* key, std::size_t key_len) {
  sbox s{};
  for (std::uint32_t i = 0; i < 256; ++i) s[i] = i;
  std::uint32_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key_len]) & 0xFF;
    const std::uint32_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  return s;
}

constexpr sbox INITIAL_STATE = schedule_key(qv_rc4_key, sizeof qv_rc4_key);

// One byte of the generator from state (s, i, j).
constexpr unsigned char next_key_byte(std::uint32_t* s, std::uint32_t& i, std::uint32_t& j) {
  i = (i + 1) & 0xFF;
  const std::uint32_t si = s[i];
  j = (j + si) & 0xFF;
  const std::uint32_t sj = s[j];
  s[i] = sj;
  s[j] = si;
  return static_cast<unsigned char>(s[(si + sj) & 0xFF]);
}

constexpr std::uint32_t BLOCK = 16;  // bytes per block of the generator's fast loop

// The generator over `len` bytes from state (s, i, j), combining them with `in` into `out`.
//
// RC4 is serial, so its speed is how few instructions and waits each byte takes. In blocks of 16
// bytes whose i starts at a multiple of 16, the cells at i are fixed offsets from one pointer: no
// index to compute and wrap. The keystream byte is the cell at si + sj after the swap; it is loaded
// before the two stores of the swap, and si or sj taken instead when it is one of the swapped
// cells, so that the load waits for neither store.
constexpr void generate(std::uint32_t* s, std::uint32_t& i, std::uint32_t& j, const unsigned char* in,
                        unsigned char* out, std::size_t len) {
  std::size_t n = 0;
  for (; n < len && (i % BLOCK) != BLOCK - 1; ++n) out[n] = static_cast<unsigned char>(in[n] ^ next_key_byte(s, i, j));
  for (; len - n >= BLOCK; n += BLOCK) {
    const std::uint32_t base = (i + 1) & 0xFF;
    std::uint32_t* at_i = s + base;
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < BLOCK; ++k) {
      const std::uint32_t si = at_i[k];
      j = (j + si) & 0xFF;
      const std::uint32_t sj = s[j];
      const std::uint32_t t = (si + sj) & 0xFF;
      std::uint32_t key = s[t];
      at_i[k] = sj;
      s[j] = si;
      key = t == base + k ? sj : key;
      key = t == j ? si : key;
      out[n + k] = static_cast<unsigned char>(in[n + k] ^ key);
    }
    i = (i + BLOCK) & 0xFF;
  }
  for (; n < len; ++n) out[n] = static_cast<unsigned char>(in[n] ^ next_key_byte(s, i, j));
}

// Every call restarts the keystream, so its first bytes are the same for every call. Calls of up
// to one sector (the 512-byte sectors of loader stages) just XOR with this prefix, which the
// compiler computes too (the keystream is what enciphering zeros gives).
constexpr keystream_block make_keystream_prefix() {
  keystream_block ks{};
  sbox s = INITIAL_STATE;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  generate(s.data(), i, j, ks.data(), ks.data(), ks.size());
  return ks;
}

alignas(64) constexpr keystream_block KEYSTREAM_PREFIX = make_keystream_prefix();

void start_stream(qv_rc4_stream& stream) {
  std::memcpy(stream.s, INITIAL_STATE.data(), sizeof stream.s);
  stream.i = 0;
  stream.j = 0;
}

void continue_stream(qv_rc4_stream& stream, const unsigned char* in, unsigned char* out, std::size_t len) {
  // Local copies of the indices keep the generator loop in registers.
  std::uint32_t i = stream.i;
  std::uint32_t j = stream.j;
  generate(stream.s, i, j, in, out, len);
  stream.i = i;
  stream.j = j;
}

void xor_full_sector(const unsigned char* in, unsigned char* out) {
  // A constant trip count and a keystream that cannot alias the data let the compiler vectorise
  // this loop.
  const unsigned char* __restrict ks = KEYSTREAM_PREFIX.data();
  for (std::size_t n = 0; n < cached_keystream_size; ++n) out[n] = static_cast<unsigned char>(in[n] ^ ks[n]);
}

}  // namespace

// On Windows the exported names crc32 and crc32_combine are given by qv_mod.def: zlib inside the
// module has those symbols.
#ifdef _WIN32
#define QV_MOD_CRC32 qv_mod_crc32
#define QV_MOD_CRC32_COMBINE qv_mod_crc32_combine
#else
#define QV_MOD_CRC32 crc32
#define QV_MOD_CRC32_COMBINE crc32_combine
#endif

extern "C" uint32_t QV_MOD_CRC32(const unsigned char* buf, size_t len, uint32_t init) {
  return qv_mod::crc32_update(init, buf, len);
}

extern "C" uint32_t QV_MOD_CRC32_COMBINE(uint32_t crc1, uint32_t crc2, uint64_t len2) {
  return qv_mod::crc32_join(crc1, crc2, len2);
}

extern "C" void rc4(const unsigned char* in, unsigned char* out, size_t len) {
  if (len == cached_keystream_size) {
    xor_full_sector(in, out);
  } else if (len < cached_keystream_size) {
    const auto& ks = KEYSTREAM_PREFIX;
    for (std::size_t n = 0; n < len; ++n) out[n] = static_cast<unsigned char>(in[n] ^ ks[n]);
  } else {
    qv_rc4_stream stream;
    start_stream(stream);
    continue_stream(stream, in, out, len);
  }
}

extern "C" void rc4_start(qv_rc4_stream* stream) { start_stream(*stream); }

extern "C" void rc4_next(qv_rc4_stream* stream, const unsigned char* in, unsigned char* out, size_t len) {
  continue_stream(*stream, in, out, len);
}
