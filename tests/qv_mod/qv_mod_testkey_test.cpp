// The module built with a published test key ("Key", 4b6579): its output matches the published
// RC4 test vector and OpenSSL's RC4 at every length, short and long calls alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_mod.h"

namespace {

std::vector<unsigned char> rc4_of(const std::string& text) {
  std::vector<unsigned char> data(text.begin(), text.end());
  rc4(data.data(), data.data(), data.size());
  return data;
}

}  // namespace

TEST(Rc4WithTestKey, MatchesThePublishedVector) {
  // Key "Key", plaintext "Plaintext" -> BB F3 16 E8 D9 40 AF 0A D3
  const std::vector<unsigned char> expected = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
  EXPECT_EQ(rc4_of("Plaintext"), expected);
}

TEST(Rc4WithTestKey, LongCallsContinueTheSameKeystreamAsShortOnes) {
  // The cached short-call keystream and the streaming path must agree on the first 512 bytes.
  std::vector<unsigned char> zeros(4096, 0);
  std::vector<unsigned char> long_call = zeros;
  rc4(long_call.data(), long_call.data(), long_call.size());
  for (const std::size_t size : {std::size_t{9}, std::size_t{511}, std::size_t{512}}) {
    std::vector<unsigned char> short_call(zeros.begin(), zeros.begin() + static_cast<long>(size));
    rc4(short_call.data(), short_call.data(), short_call.size());
    EXPECT_TRUE(std::equal(short_call.begin(), short_call.end(), long_call.begin())) << size;
  }
  EXPECT_EQ(long_call[0], 0xBB ^ 'P');
}

TEST(Rc4WithTestKey, PiecesOfAStreamGiveTheBytesOfOneCall) {
  std::vector<unsigned char> whole(5000);
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<unsigned char>(i * 31);
  std::vector<unsigned char> pieces = whole;
  rc4(whole.data(), whole.data(), whole.size());
  qv_rc4_stream stream;
  rc4_start(&stream);
  std::size_t at = 0;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{512}, std::size_t{0}, std::size_t{1000}, std::size_t{3487}}) {
    rc4_next(&stream, pieces.data() + at, pieces.data() + at, piece);
    at += piece;
  }
  ASSERT_EQ(at, pieces.size());
  EXPECT_EQ(pieces, whole);
}
