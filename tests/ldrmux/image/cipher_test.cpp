// A stage enciphered piece by piece gives the bytes of one cipher call over the whole stage, with
// its keystream computed here or ahead in a second thread.
#include <gtest/gtest.h>

#include "cipher.h"
#include "image_builder.h"

namespace ldr::test {
namespace {

// Pieces of the sizes pack and unpack use and of odd sizes that end inside the keystream thread's
// pieces; a small stage (keystream computed in the caller) and a large one (in the thread, where
// there are two processors), the large one also dropped before its end.
TEST(StageCipher, PiecesGiveTheBytesOfOneCallOverTheStage) {
  for (const std::uint64_t stage_size : {std::uint64_t{70000}, KEYSTREAM_AHEAD_FROM + 3 * 1000 * 1000 + 5}) {
    const byte_vector stage = pattern(static_cast<std::size_t>(stage_size), 5);
    const byte_vector whole = do_rc4(std::span<const std::uint8_t>(stage));
    for (const std::size_t piece_size : {std::size_t{1} << 20, std::size_t{128} << 10, std::size_t{300001}}) {
      SCOPED_TRACE(testing::Message() << stage_size << " bytes in pieces of " << piece_size);
      byte_vector pieces = stage;
      stage_cipher cipher(stage_kind::k471, false, stage_size);
      for (std::size_t at = 0; at < pieces.size(); at += piece_size) {
        cipher.apply(std::span(pieces).subspan(at, std::min(piece_size, pieces.size() - at)));
      }
      EXPECT_TRUE(pieces == whole);
    }
    stage_cipher dropped(stage_kind::k472, false, stage_size);
    byte_vector first = byte_vector(stage.begin(), stage.begin() + 1000);
    dropped.apply(first);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
  }
}

}  // namespace
}  // namespace ldr::test
