#include "image_edit.h"

#include <algorithm>

#include "cipher.h"
#include "le_codec.h"
#include "messages.h"

namespace ldr {
namespace {

// The patches that fall into a piece of the old image, laid over it.
void lay_patches(std::span<std::uint8_t> piece, std::uint64_t piece_offset, const std::vector<image_patch>& patches) {
  const std::uint64_t piece_end = piece_offset + piece.size();
  for (const auto& patch : patches) {
    const std::uint64_t begin = std::max(patch.offset, piece_offset);
    const std::uint64_t end = std::min(patch.offset + patch.bytes.size(), piece_end);
    if (begin >= end) continue;
    std::copy_n(patch.bytes.begin() + static_cast<std::ptrdiff_t>(begin - patch.offset), end - begin,
                piece.begin() + static_cast<std::ptrdiff_t>(begin - piece_offset));
  }
}

// Walks the old image from start to end once: every byte goes into the old checksum, the bytes of
// the ranges asked for also go out, patched.
class old_image_walk {
 public:
  old_image_walk(const image_reader& image, const std::vector<image_patch>& patches)
      : image_(image), patches_(patches), body_(image.size() - CRC_SIZE),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(body_, IMAGE_PIECE_SIZE))) {}

  // Reads up to `range` (skipped bytes only for the checksum) and hands its bytes to `out`.
  result<void> copy(const old_range& range, const std::function<result<void>(std::span<const std::uint8_t>)>& out) {
    if (range.offset < at_ || range.offset + range.size > body_) return fail(msg::ENTRY_TABLE_OUT_OF_RANGE);
    const std::uint64_t end = range.offset + range.size;
    while (at_ < end) {
      const bool wanted = at_ >= range.offset;
      const std::uint64_t stop = wanted ? end : range.offset;
      const auto piece = std::span(buffer_).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), stop - at_)));
      QV_TRY(image_.read_at(at_, piece));
      old_crc_ = do_crc32(piece, old_crc_);
      if (wanted) {
        lay_patches(piece, at_, patches_);
        QV_TRY(out(piece));
      }
      at_ += piece.size();
    }
    return {};
  }

  // Reads the rest and compares the old checksum.
  result<void> finish() {
    QV_TRY(copy({body_, 0}, nullptr));
    std::uint8_t stored_bytes[CRC_SIZE];
    QV_TRY(image_.read_at(body_, stored_bytes));
    const auto stored = get_le<std::uint32_t>(std::span<const std::uint8_t>(stored_bytes), 0);
    if (stored != old_crc_) return fail(crc_mismatch_message(stored, old_crc_));
    return {};
  }

 private:
  const image_reader& image_;
  const std::vector<image_patch>& patches_;
  std::uint64_t body_;
  byte_vector buffer_;
  std::uint64_t at_ = 0;
  std::uint32_t old_crc_ = 0;
};

}  // namespace

result<void> apply_edit(const image_reader& image, const image_edit& edit, const byte_sink& sink) {
  if (image.size() < CRC_SIZE) return fail(crc_mismatch_message(0, 0));
  old_image_walk walk(image, edit.patches);
  std::uint32_t new_crc = 0;
  const auto out = [&](std::span<const std::uint8_t> bytes) -> result<void> {
    new_crc = do_crc32(bytes, new_crc);
    return sink(bytes);
  };
  for (const auto& piece : edit.pieces) {
    if (const auto* range = std::get_if<old_range>(&piece)) {
      QV_TRY(walk.copy(*range, out));
    } else if (auto sent = out(std::get<byte_vector>(piece)); !sent) {
      return sent;
    }
  }
  QV_TRY(walk.finish());
  std::uint8_t crc_bytes[CRC_SIZE];
  put_le<std::uint32_t>(crc_bytes, 0, new_crc);
  return sink(crc_bytes);
}

failure checked_failure(const image_reader& image, failure found) {
  if (auto crc = check_image_crc(image); !crc) return std::move(crc).error();
  return found;
}

result<byte_vector> apply_edit(std::span<const std::uint8_t> image, const image_edit& edit) {
  byte_vector edited;
  edited.reserve(image.size() + 2 * PAGE_SIZE);
  const auto appended = apply_edit(memory_image(image), edit, [&](std::span<const std::uint8_t> bytes) -> result<void> {
    edited.insert(edited.end(), bytes.begin(), bytes.end());
    return {};
  });
  if (!appended) return fail(appended.error());
  return edited;
}

}  // namespace ldr
