// ID blocks checked byte by byte against digests computed here.
#include <gtest/gtest.h>
#include <openssl/sha.h>


#include "idblock.h"
#include "image_format.h"
#include "test_support.h"

namespace ldr::test {
namespace {

// Reference digest from OpenSSL's one-shot calls. The vector gets its full size first, 32 or 64
// bytes, because those calls write straight into it. Any kind other than sha256 is computed as
// SHA-512.
byte_vector sha(digest_kind kind, const byte_vector& data) {
  byte_vector digest(kind == digest_kind::sha256 ? SHA256_DIGEST_LENGTH : SHA512_DIGEST_LENGTH);
  if (kind == digest_kind::sha256) {
    SHA256(data.data(), data.size(), digest.data());
  } else {
    SHA512(data.data(), data.size(), digest.data());
  }
  return digest;
}

// Fills up with zeros to a whole page, as the digests in the image records cover the padding too:
// 100 bytes become 2048 and 3000 become 4096.
byte_vector padded_to_page(byte_vector data) {
  data.resize(align(data.size(), PAGE_SIZE));
  return data;
}

// The range must lie within data; nothing here checks it.
byte_vector slice(const byte_vector& data, std::size_t at, std::size_t size) {
  return byte_vector(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
}

// One way of creating the block. Room kept for a certificate moves the first image from sector 4
// to sector 8.
struct idb_case {
  const char* name;
  bool keep_cert;
  const char* hash_type;
  std::uint32_t first_offset;  // in sectors
};

TEST(IdBlock, TwoImagesByteByByte) {
  const auto first = pattern(100, 1);
  const auto second = pattern(3000, 2);
  const idb_case cases[] = {{"sha256", false, "sha256", 4}, {"keep cert", true, "sha256", 8}, {"SHA512", false, "SHA512", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_bytes(dir / "a.bin", first);
    write_bytes(dir / "b.bin", second);
    std::vector<std::string> said;
    const auto created = create_new_idblock({(dir / "a.bin").string(), (dir / "b.bin").string()}, c.keep_cert,
                                            c.hash_type, (dir / "head.bin").string(),
                                            [&](const std::string& line) { said.push_back(line); });
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, digest_outcome::computed);
    EXPECT_EQ(said, std::vector<std::string>{});
    const auto block = read_bytes(dir / "head.bin");
    ASSERT_EQ(block.size(), 2048u);
    // The "SHA512" row shows that the hash name is accepted in upper case.
    const digest_kind kind = digest_kind_of(c.hash_type);
    const std::size_t digest_size = kind == digest_kind::sha256 ? 32 : 64;

    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "QVNS");
    EXPECT_EQ(u32_at(block, 4), 0u);
    EXPECT_EQ(u32_at(block, 8), (2u << 16) + 384);
    EXPECT_EQ(u32_at(block, 12), static_cast<std::uint32_t>(kind));
    EXPECT_EQ(slice(block, 16, 104), byte_vector(104, 0));
    // record 0: 4 sectors at the first offset; record 1: 8 sectors right after it
    EXPECT_EQ(u32_at(block, 120), (4u << 16) + c.first_offset);
    EXPECT_EQ(u32_at(block, 124), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(block, 128), 0u);
    EXPECT_EQ(u32_at(block, 132), 1u);
    // Records are 88 bytes long, so the second is at 120 + 88 = 208. Its image takes 4096 bytes, 8
    // sectors, and starts at sector 8, or 12 with room for a certificate.
    EXPECT_EQ(u32_at(block, 208), (8u << 16) + c.first_offset + 4);
    EXPECT_EQ(u32_at(block, 220), 2u);
    // Compares the whole area kept for a digest, so the bytes after a shorter one must be zero.
    auto expect_digest = [&](std::size_t at, const byte_vector& content, std::size_t area) {
      auto expected = sha(kind, content);
      expected.resize(area, 0);
      EXPECT_EQ(slice(block, at, area), expected);
    };
    expect_digest(120 + 24, padded_to_page(first), 64);
    expect_digest(208 + 24, padded_to_page(second), 64);
    // From the end of record 1 at 296 up to 1536 nothing may be set.
    EXPECT_EQ(slice(block, 296, 2 * 88 + 40 + 1024), byte_vector(2 * 88 + 40 + 1024, 0));
    // The last digest covers the 1536 bytes before it, records included, so it has to be computed
    // after they are filled in.
    expect_digest(1536, slice(block, 0, 1536), 512);
    EXPECT_NE(slice(block, 1536, digest_size), byte_vector(digest_size, 0));
  }
}

// An unknown hash name isn't reported as an error: the block is still built, with kind 0 and both
// digest areas left zero.
TEST(IdBlock, UnknownHashTypeComputesNoDigest) {
  const auto image = pattern(10, 1);
  const std::span<const std::uint8_t> images[] = {image};
  std::vector<std::string> errors;
  const auto block = build_new_idb(images, false, digest_kind_of("md5"), errors);
  EXPECT_EQ(u32_at(block, 12), 0u);
  EXPECT_EQ(slice(block, 144, 64), byte_vector(64, 0));
  EXPECT_EQ(slice(block, 1536, 512), byte_vector(512, 0));
  EXPECT_TRUE(errors.empty());
}

// Size and offset share one 32-bit field, 16 bits each, so 65536 sectors would spill over. The
// result is the index of the first image that doesn't fit, or nothing.
TEST(IdBlock, SizesAndOffsetsMustFitSixteenBits) {
  const std::uint64_t largest = 0xFFFF / 4 * 2048;  // 65532 sectors: fits
  const std::uint64_t fits[] = {largest};
  EXPECT_EQ(first_image_too_large(fits, false), std::nullopt);
  const std::uint64_t size_too_large[] = {largest + 2048};
  EXPECT_EQ(first_image_too_large(size_too_large, false), 0u);
  // The first image starts at sector 4 and takes 65532, which puts the second at 65536, although
  // its own size is tiny.
  const std::uint64_t offset_too_large[] = {largest, 10};  // second offset: 65536
  EXPECT_EQ(first_image_too_large(offset_too_large, false), 1u);
  // The room kept for a certificate moves every offset by 4 sectors: 4 + 65528 fits, 8 + 65528 not.
  const std::uint64_t fits_without_cert_room[] = {largest - 2048, 10};
  EXPECT_EQ(first_image_too_large(fits_without_cert_room, false), std::nullopt);
  EXPECT_EQ(first_image_too_large(fits_without_cert_room, true), 1u);
}

}  // namespace
}  // namespace ldr::test
