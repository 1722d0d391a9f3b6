#include "cipher.h"

#include "qv_mod.h"

namespace ldr {

std::vector<std::uint8_t> do_rc4(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.size());
  ::rc4(data.data(), out.data(), data.size());
  return out;
}

std::span<std::uint8_t> do_rc4(std::span<std::uint8_t> buffer) {
  ::rc4(buffer.data(), buffer.data(), buffer.size());
  return buffer;
}

void rc4_per_sector(std::span<std::uint8_t> buffer) { stage_cipher(stage_kind::loader, false).apply(buffer); }

stage_cipher::stage_cipher(stage_kind kind, bool plain_471_472)
    : method_(kind == stage_kind::loader ? method::per_sector : plain_471_472 ? method::none : method::whole_stage) {
  if (method_ == method::whole_stage) ::rc4_start(&stream_);
}

void stage_cipher::apply(std::span<std::uint8_t> piece) { apply(piece, piece); }

void stage_cipher::apply(std::span<const std::uint8_t> piece, std::span<std::uint8_t> out) {
  switch (method_) {
    case method::none:
      std::copy(piece.begin(), piece.end(), out.begin());
      break;
    case method::whole_stage:
      ::rc4_next(&stream_, piece.data(), out.data(), piece.size());
      break;
    case method::per_sector: {
      const std::size_t whole = piece.size() / SECTOR_SIZE * SECTOR_SIZE;
      for (std::size_t at = 0; at < whole; at += SECTOR_SIZE) ::rc4(piece.data() + at, out.data() + at, SECTOR_SIZE);
      std::copy(piece.begin() + static_cast<std::ptrdiff_t>(whole), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(whole));
      break;
    }
  }
}

void apply_stage_cipher(stage_kind kind, bool plain_471_472, std::span<std::uint8_t> stage) {
  stage_cipher(kind, plain_471_472).apply(stage);
}

}  // namespace ldr
