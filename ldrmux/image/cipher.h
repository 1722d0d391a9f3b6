#pragma once
// How ldrmux reaches the cipher of the checksum and cipher module, and how it cuts data into
// cipher calls. (The checksum has a header of its own, checksum.h, below the image format.)
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image_format.h"
#include "qv_mod.h"

namespace ldr {

// Returns the enciphered (or deciphered: the call is its own inverse) copy of `data`.
std::vector<std::uint8_t> do_rc4(std::span<const std::uint8_t> data);
// Replaces the contents of `buffer` in place and returns it.
std::span<std::uint8_t> do_rc4(std::span<std::uint8_t> buffer);

// One cipher call per whole 512-byte sector; bytes after the last whole sector stay as they are.
void rc4_per_sector(std::span<std::uint8_t> buffer);

// The cipher of a stage's stored data (its own inverse): a 471 or 472 stage takes one call over
// the whole padded stage unless the image stores them plain; a loader stage takes one call per
// sector, always.
void apply_stage_cipher(stage_kind kind, bool plain_471_472, std::span<std::uint8_t> stage);

// The keystream of a 471 or 472 stage computed ahead, in a thread of its own (cipher.cpp).
class keystream_ahead;

// The same, applied to a stage piece by piece, so that no whole-stage copy is needed: consecutive
// pieces, each a multiple of 512 bytes except the last, give the bytes of one application.
//
// A stage enciphered whole whose size is given and large (KEYSTREAM_AHEAD_FROM bytes or more) takes
// its keystream from a second thread, where the machine has a second processor: the keystream does
// not depend on the data, and RC4 is serial, so it is computed while the caller reads, checksums
// and writes.
class stage_cipher {
 public:
  stage_cipher(stage_kind kind, bool plain_471_472, std::uint64_t stage_size = 0);
  stage_cipher(stage_cipher&&) noexcept;
  stage_cipher& operator=(stage_cipher&&) noexcept;
  ~stage_cipher();
  void apply(std::span<std::uint8_t> piece);
  // The same with the result in `out`, which has the size of `piece`.
  void apply(std::span<const std::uint8_t> piece, std::span<std::uint8_t> out);

 private:
  enum class method { none, whole_stage, per_sector };
  method method_;
  qv_rc4_stream stream_{};
  std::unique_ptr<keystream_ahead> ahead_;  // none: the keystream is computed here
};

inline constexpr std::uint64_t KEYSTREAM_AHEAD_FROM = std::uint64_t{4} << 20;

}  // namespace ldr
