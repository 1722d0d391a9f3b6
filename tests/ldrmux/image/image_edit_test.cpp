// An edit applied in one pass: the new image's checksum, derived piece by piece from the old
// image's, is the checksum of the bytes written.
#include <gtest/gtest.h>

#include "image_builder.h"
#include "image_format.h"
#include "memory_edits.h"

namespace ldr::test {
namespace {

// Patches at the start, across the border of two pieces the image is read in and just before the
// checksum; new bytes between two old ranges, and a range left out.
TEST(ImageEdit, TheNewChecksumIsTheChecksumOfTheNewBytes) {
  byte_vector old_image = pattern(3 * IMAGE_PIECE_SIZE + 1000 + CRC_SIZE, 7);
  renew_crc(old_image);
  const std::uint64_t body = old_image.size() - CRC_SIZE;
  image_edit edit;
  edit.patches = {{0, pattern(HEAD_SIZE, 1)}, {IMAGE_PIECE_SIZE - 3, pattern(10, 2)}, {body - 5, pattern(5, 3)}};
  edit.pieces = {old_range{0, 2 * IMAGE_PIECE_SIZE}, pattern(7, 4), old_range{2 * IMAGE_PIECE_SIZE + 100, body - 2 * IMAGE_PIECE_SIZE - 100}};

  byte_vector patched = old_image;
  for (const auto& patch : edit.patches) std::copy(patch.bytes.begin(), patch.bytes.end(), patched.begin() + static_cast<std::ptrdiff_t>(patch.offset));
  const auto part = [&](std::uint64_t from, std::uint64_t to) {
    return std::span<const std::uint8_t>(patched).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  byte_vector expected;
  for (const auto bytes : {part(0, 2 * IMAGE_PIECE_SIZE), std::span<const std::uint8_t>(std::get<byte_vector>(edit.pieces[1])),
                           part(2 * IMAGE_PIECE_SIZE + 100, body), part(body, old_image.size())}) {
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  renew_crc(expected);

  const auto written = edited(old_image, [&](const image_reader&) -> result<std::optional<image_edit>> { return edit; });
  ASSERT_TRUE(written) << written.error().message;
  ASSERT_TRUE(written->has_value());
  EXPECT_TRUE(**written == expected);
}

}  // namespace
}  // namespace ldr::test
