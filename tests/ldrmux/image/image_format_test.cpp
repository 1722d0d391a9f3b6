// The loader image format: field tables, codecs, names, the three checks, and walking the entries.
#include <gtest/gtest.h>

#include "checksum.h"
#include "cipher.h"
#include "image_builder.h"
#include "image_format.h"
#include "message_format.h"
#include "messages.h"

namespace ldr::test {
namespace {

// Checks that the fields, in table order, each start where the one before ends and that the last
// ends at total. A gap, an overlap or a swapped pair fails. Because next restarts from the field's
// own offset, one wrong offset doesn't make the whole rest of the table fail.
void expect_gapless(std::span<const field_layout> fields, std::size_t total) {
  std::size_t next = 0;
  for (const auto& field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.offset, next);
    next = field.offset + field.size;
  }
  EXPECT_EQ(next, total);
}

// The offsets used in the tests below rest on these sizes, 102 bytes for the header and 57 for an
// entry.
TEST(ImageFormat, FieldTablesHaveNoGapsAndTheRecordSizes) {
  expect_gapless(header_fields(), HEAD_SIZE);
  expect_gapless(entry_fields(), ENTRY_SIZE);
}

// The bytes are an arbitrary pattern, not a valid header or entry, so a byte that decoding drops
// or corrects shows up as a difference after encoding.
TEST(ImageFormat, HeaderAndEntryCodecsRoundTripAnyBytes) {
  const auto head = pattern(HEAD_SIZE, 1);
  const auto decoded = decode_header(std::span<const std::uint8_t, HEAD_SIZE>(head.data(), HEAD_SIZE));
  const auto reencoded = encode_header(decoded);
  EXPECT_TRUE(std::equal(reencoded.begin(), reencoded.end(), head.begin()));

  const auto entry = pattern(ENTRY_SIZE, 2);
  const auto decoded_entry = decode_entry(std::span<const std::uint8_t, ENTRY_SIZE>(entry.data(), ENTRY_SIZE));
  const auto reencoded_entry = encode_entry(decoded_entry);
  EXPECT_TRUE(std::equal(reencoded_entry.begin(), reencoded_entry.end(), entry.begin()));
}

// Offsets are written as plain numbers instead of being taken from the field tables, so a table
// and a codec that are wrong together still fail here.
TEST(ImageFormat, FieldsLandAtTheirOffsetsLittleEndian) {
  loader_header h;
  h.tag = LDR_TAG;
  h.version = 0x120;
  h.release = {2026, 12, 15, 23, 59, 58};
  h.chip = 0x37303835;
  h.loader_count = 3;
  h.loader_offset = 0x01020304;
  h.sign_flag = SIGN_FLAG_SIGNED;
  const auto bytes = encode_header(h);
  const byte_vector b(bytes.begin(), bytes.end());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "LDR ");
  // The header's own size. The test never sets it, nor the format version at 10, so both must be
  // filled in without the caller's help.
  EXPECT_EQ(u16_at(b, 4), 102u);
  EXPECT_EQ(u32_at(b, 6), 0x120u);
  EXPECT_EQ(u32_at(b, 10), LDR_FORMAT_VER);
  // The year takes two bytes and the other five parts one byte each, so the seconds are at 20.
  EXPECT_EQ(u16_at(b, 14), 2026u);
  EXPECT_EQ(b[16], 12);
  EXPECT_EQ(b[20], 58);
  EXPECT_EQ(u32_at(b, 21), 0x37303835u);
  EXPECT_EQ(b[37], 3);
  // Four different bytes, so a wrong byte order can't go unnoticed. The field directly follows its
  // one-byte count and isn't aligned.
  EXPECT_EQ(u32_at(b, 38), 0x01020304u);
  EXPECT_EQ(b[43], 0x53);

  loader_entry e;
  e.type = ENTRYLOADER;
  e.name = encode_name("FlashHead").value();
  e.data_offset = 330;
  e.data_size = 4096;
  const auto entry_bytes = encode_entry(e);
  const byte_vector eb(entry_bytes.begin(), entry_bytes.end());
  // The entry's own size, again not set by the test.
  EXPECT_EQ(eb[0], 57);
  EXPECT_EQ(u32_at(eb, 1), 4u);
  EXPECT_EQ(u16_at(eb, 5), 'F');
  // "FlashHead" has nine characters of two bytes each: the last is unit 8, at 5 + 16 = 21, and the
  // unused unit after it is zero. The twenty units end at 45, where the data offset begins.
  EXPECT_EQ(u16_at(eb, 5 + 2 * 8), 'd');
  EXPECT_EQ(u16_at(eb, 5 + 2 * 9), 0u);
  EXPECT_EQ(u32_at(eb, 45), 330u);
  EXPECT_EQ(u32_at(eb, 49), 4096u);
}

// A size that is already a multiple stays as it is and gets no extra page; 0 stays 0.
TEST(ImageFormat, AlignRoundsUpToThePage) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0}, {1, 2048}, {2048, 2048}, {2049, 4096}, {100, 2048}};
  for (const auto& [size, aligned] : cases) EXPECT_EQ(align(size, PAGE_SIZE), aligned) << size;
}

// A name of exactly twenty units fills the field and has no terminator, so decoding must stop at
// the end of the field as well as at a zero unit. A longer name is cut silently, while text that
// can't be held in 16-bit units is refused.
TEST(ImageFormat, NamesAreSixteenBitUnitsCutToTwenty) {
  const std::string twenty = "abcdefghijklmnopqrst";
  const auto units = encode_name(twenty).value();
  EXPECT_EQ(units[19], 't');  // no terminating zero unit
  EXPECT_EQ(decode_name(units), twenty);
  EXPECT_EQ(decode_name(encode_name(twenty + "uvw").value()), twenty);
  EXPECT_EQ(decode_name(encode_name("ddr").value()), "ddr");
  EXPECT_EQ(decode_name(encode_name("分区").value()), "分区");  // characters, not bytes
  EXPECT_FALSE(encode_name("\xF0\x9F\x98\x80").has_value());  // beyond 16 bits
  EXPECT_FALSE(encode_name("bad\xFF").has_value());           // not UTF-8
}

// The "bad tag" row leaves the checksum stale and still gets the tag message, which shows that the
// tag is checked first. The format version rows renew the checksum so that it can't be the cause
// of their outcome.
TEST(ImageFormat, ChecksInOrderWithTheirMessages) {
  const byte_vector good = build_image({.stages = {{stage_kind::loader, "FlashData", pattern(100, 3)}}});
  // Changes a copy, so the rows don't affect each other.
  auto with = [&](auto change) {
    byte_vector image = good;
    change(image);
    return image;
  };
  auto set_u32 = [](byte_vector& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  struct check_case {
    const char* name;
    byte_vector image;
    std::string message;  // empty: passes
  };
  // The image's last four bytes are its checksum. Where only those are overwritten, this is the
  // value the check computes anew, so it is the second number in the message.
  const std::uint32_t stored = u32_at(good, good.size() - 4);
  const check_case cases[] = {
      {"good BOOT image", good, ""},
      {"bad tag", with([&](byte_vector& i) { i[0] = 'X'; }), msg::TAG_INVALID},
      {"shorter than a tag", byte_vector{'B', 'O'}, msg::TAG_INVALID},
      {"BOOT accepts any format version", with([&](byte_vector& i) { set_u32(i, 10, 0x02000000); renew_crc(i); }), ""},
      {"LDR refuses a newer format",
       with([&](byte_vector& i) { set_u32(i, 0, LDR_TAG); set_u32(i, 10, 0x01000001); renew_crc(i); }),
       msg::FORMAT_UNSUPPORTED},
      {"LDR accepts its own format", with([&](byte_vector& i) { set_u32(i, 0, LDR_TAG); renew_crc(i); }), ""},
      {"changed checksum", with([&](byte_vector& i) { set_u32(i, i.size() - 4, 0xDEADBEEF); }),
       format_message(msg::CRC_MISMATCH, 0xDEADBEEFu, stored)},
      {"changed body byte", with([&](byte_vector& i) { i[200] ^= 1; }), "checking crc failed,crc=0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = check_image(c.image);
    if (c.message.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() isn't called on
      // a result that holds no error.
      EXPECT_TRUE(checked.has_value()) << checked.error().message;
    } else {
      ASSERT_FALSE(checked.has_value());
      // Compared as a prefix, since the "changed body byte" row leaves out the checksums that
      // follow.
      EXPECT_EQ(checked.error().message.substr(0, c.message.size()), c.message);
    }
  }
  // Both numbers are padded to eight lower-case digits.
  EXPECT_EQ(format_message(msg::CRC_MISMATCH, 0xDEADBEEFu, 0x0000ABCDu),
            "checking crc failed,crc=0xdeadbeef,new=0x0000abcd");
}

// Bytes read a piece at a time through read_at, as from a file, failing from `fails_from` on.
class piecewise_image final : public image_reader {
 public:
  // Keeps only a view, so the bytes must outlive this object.
  piecewise_image(std::span<const std::uint8_t> bytes, std::uint64_t fails_from) : bytes_(bytes), fails_from_(fails_from) {}
  std::uint64_t size() const override { return bytes_.size(); }
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    // A read fails as a whole if any of its bytes lies past the limit. With a limit no larger than
    // the image this is also the bounds check for the copy below.
    if (offset + buffer.size() > fails_from_) return fail("read failed");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t fails_from_;
};

// Large ranges are checksummed in two halves joined: the result is the one pass's, for a range
// that splits evenly into pieces and one that does not, and a read that fails in either half fails.
TEST(ImageFormat, TheChecksumOfALargeRangeIsThatOfOnePass) {
  // 64 MiB and an odd rest, so that the full range doesn't split evenly.
  const auto bytes = pattern((std::size_t{64} << 20) + 4093, 9);
  const std::span<const std::uint8_t> all(bytes);
  for (const std::uint64_t size : {std::uint64_t{1000}, std::uint64_t{64} << 20, std::uint64_t{bytes.size()}}) {
    SCOPED_TRACE(size);
    const auto expected = do_crc32(all.first(static_cast<std::size_t>(size)));
    EXPECT_EQ(checksum_of(memory_image(all), size), expected);
    // With the limit at the image's end no read within it fails, so this compares reading through
    // read_at with the memory image above.
    EXPECT_EQ(checksum_of(piecewise_image(all, bytes.size()), size), expected);
  }
  // The first limit, 1 MiB, fails early in the first half. The second fails only for the last ten
  // bytes, so the error has to come out of the second half.
  for (const std::uint64_t fails_from : {std::uint64_t{1} << 20, std::uint64_t{bytes.size() - 10}}) {
    SCOPED_TRACE(fails_from);
    const auto checksum = checksum_of(piecewise_image(all, fails_from), bytes.size());
    ASSERT_FALSE(checksum);
    EXPECT_EQ(checksum.error().message, "read failed");
  }
}

// An image in memory hands its bytes in place: the pieces are the image's own bytes, and a range
// past its end is refused like any read past it.
TEST(ImageFormat, AnImageInMemoryIsReadInPlace) {
  const auto bytes = pattern(100, 3);
  const memory_image image(bytes);
  const struct {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
    bool readable;
  } cases[] = {
      {"whole image", 0, 100, true}, {"middle", 10, 50, true},  {"empty range at the end", 100, 0, true},
      {"one byte past the end", 60, 41, false}, {"offset past the end", 101, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::span<const std::uint8_t>> pieces;
    const auto read = image.read_pieces(c.offset, c.size, [&](std::span<const std::uint8_t> piece) { pieces.push_back(piece); });
    if (!c.readable) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, msg::HEADER_TRUNCATED);
      // A refused range must be turned down before the callback has seen any bytes.
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_TRUE(read);
    // An empty range succeeds without calling the callback, so there is no pieces[0] to look at
    // below.
    ASSERT_EQ(pieces.size(), c.size == 0 ? 0u : 1u);
    if (c.size == 0) continue;
    // Equal addresses, not just equal bytes, prove that nothing was copied.
    EXPECT_EQ(pieces[0].data(), bytes.data() + c.offset);
    EXPECT_EQ(pieces[0].size(), c.size);
  }
}

TEST(ImageFormat, WalkingTheTableFollowsTheHeaderCountsAndOffsets) {
  // The stages are given out of order on purpose: the table groups them as 471, 472 and loader,
  // and within a kind keeps the given order, so FlashData stays before FlashBoot.
  const auto image = build_image({.stages = {{stage_kind::loader, "FlashData", pattern(3000, 1)},
                                             {stage_kind::k471, "ddr", pattern(100, 2)},
                                             {stage_kind::k472, "usbplug", pattern(10, 3)},
                                             {stage_kind::loader, "FlashBoot", pattern(10, 4)}}});
  const auto layout = decode_layout(image).value();
  ASSERT_EQ(layout.entries.size(), 4u);
  const std::pair<stage_kind, std::string> expected[] = {
      {stage_kind::k471, "ddr"}, {stage_kind::k472, "usbplug"}, {stage_kind::loader, "FlashData"}, {stage_kind::loader, "FlashBoot"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(layout.entries[i].kind, expected[i].first);
    EXPECT_EQ(decode_name(layout.entries[i].entry.name), expected[i].second);
    // Entries follow the header without a gap: 102, 159, 216 and 273.
    EXPECT_EQ(layout.entries[i].entry_offset, HEAD_SIZE + ENTRY_SIZE * i);
  }
  EXPECT_EQ(layout.entries[0].entry.data_offset, 102u + 4 * 57);  // 330: right after the table
}

// The images are changed without renewing their checksums, and the errors are still those of the
// layout: decode_layout does its own range checks and doesn't depend on check_image having passed.
TEST(ImageFormat, LayoutsThatDoNotFitTheImageAreRefused) {
  const auto good = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  // 92 bytes and four for the checksum make 96, less than the 102 of a header.
  byte_vector tiny(HEAD_SIZE - 10, 0);
  tiny.insert(tiny.end(), {0, 0, 0, 0});
  EXPECT_EQ(decode_layout(tiny).error().message, msg::HEADER_TRUNCATED);

  byte_vector many = good;
  // Byte 37 is the loader count; 200 entries would need 11400 bytes.
  many[37] = 200;  // 200 loader entries cannot lie within the image
  EXPECT_EQ(decode_layout(many).error().message, msg::ENTRY_TABLE_OUT_OF_RANGE);

  byte_vector far = good;
  // One entry at offset 0xFFFFFFFF. In 32 bits, adding the entry's 57 bytes would wrap round to 56
  // and seem to lie within the image, so the end has to be computed without overflow.
  far[38] = 0xFF, far[39] = 0xFF, far[40] = 0xFF, far[41] = 0xFF, far[37] = 1;
  EXPECT_EQ(decode_layout(far).error().message, msg::ENTRY_TABLE_OUT_OF_RANGE);
}

}  // namespace
}  // namespace ldr::test
