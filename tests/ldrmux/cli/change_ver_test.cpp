// ldrmux change_ver: the new version in the header, a renewed checksum, and every refusal
// leaving the image as it was.
#include <gtest/gtest.h>

#include "checksum.h"
#include "cipher.h"
#include "command_runs.h"
#include "image_builder.h"
#include "messages.h"
#include "report.h"
#include "test_support.h"

namespace ldr::test {
namespace {

// The version takes the four bytes 6 to 9 of the header, read as one little-endian number; the
// format version follows at byte 10.
constexpr std::size_t VERSION_OFFSET = 6;

// The stages differ in size, pattern seed and kind, and only FlashData, with 2048 bytes, fills
// whole pages, so a byte moved or lost in padded or unpadded content shows up in the comparison.
image_description sample_image() {
  image_description description;
  description.version = 0x120;  // 1.32
  description.stages = {{stage_kind::k471, "ddr", pattern(3000, 1)},
                 {stage_kind::k472, "usbplug", pattern(5000, 2)},
                 {stage_kind::loader, "FlashData", pattern(2048, 3)},
                 {stage_kind::loader, "FlashBoot", pattern(4100, 4)}};
  return description;
}

TEST(ChangeVer, ChangesOnlyTheVersionAndTheChecksum) {
  temp_dir dir;
  const auto loader = dir / "loader.bin";
  const byte_vector before = build_image(sample_image());
  write_bytes(loader, before);

  const auto result = run({"change_ver", "--loader", loader.string(), "--loader_ver", "2.0"});

  // ver= repeats the argument as typed, while old_ver= is decoded from the image: 0x120 splits
  // into the bytes 0x01 and 0x20 and prints as 1.20.
  const std::vector<std::string> expected = {"changing loader version start...", "loader=" + loader.string(),
                                             "ver=2.0", "old_ver=1.20,new_ver=2.0", "change version of loader ok."};
  EXPECT_EQ(result.lines(), expected);
  const byte_vector after = read_bytes(loader);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(u32_at(after, VERSION_OFFSET), 0x200u);
  // The streamed error() is evaluated only when the expectation fails, so it is never asked of a
  // result that holds a value.
  EXPECT_TRUE(check_image(after).has_value()) << check_image(after).error().message;
  // The checksum at the end must change with the version, so the loop stops before it and skips
  // bytes 6 to 9; every other byte has to be equal.
  for (std::size_t i = 0; i < after.size() - CRC_SIZE; ++i) {
    if (i >= VERSION_OFFSET && i < VERSION_OFFSET + 4) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
}

TEST(ChangeVer, OldVersionIsShownByteByByteInHex) {
  const struct {
    std::uint32_t old_code;
    // The low byte is the part after the point and the next byte the part before it, without zero
    // padding: 0x20a gives 2.a. Higher bytes are not shown, so 0x1234ff gives 34.ff.
    std::string shown;
  } cases[] = {{0x120, "old_ver=1.20,new_ver=3.7"}, {0x20a, "old_ver=2.a,new_ver=3.7"},
               {0x1234ff, "old_ver=34.ff,new_ver=3.7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    temp_dir dir;
    image_description description = sample_image();
    description.version = c.old_code;
    write_bytes(dir / "l.img", build_image(description));
    const auto lines = run({"change_ver", "--loader", (dir / "l.img").string(), "--loader_ver", "3.7"}).lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], c.shown);
    // The whole field is replaced: after 0x1234ff the third byte is zero again and the value is
    // 0x307.
    EXPECT_EQ(u32_at(read_bytes(dir / "l.img"), VERSION_OFFSET), 0x307u);
  }
}

// Each refusal names its reason on the last line, prints no "ok." line and leaves the file alone.
TEST(ChangeVer, RefusalsLeaveTheImageUntouched) {
  const byte_vector good = build_image(sample_image());
  byte_vector bad_crc = good;
  // Byte 400 lies behind the header and the four stage entries (102 + 4 * 57 = 330), so the header
  // still reads well and only the checksum can tell.
  bad_crc[400] ^= 0x01;
  const std::uint32_t stored = u32_at(good, good.size() - CRC_SIZE);
  const std::uint32_t computed = do_crc32(std::span(bad_crc).first(bad_crc.size() - CRC_SIZE));
  byte_vector bad_tag = good;
  // The checksum is not renewed here, so the expected message also fixes the order: the tag is
  // judged before the checksum.
  bad_tag[0] = 'X';
  image_description newer = sample_image();
  newer.tag = LDR_TAG;
  byte_vector newer_format = build_image(newer);
  newer_format[10] = 0x01;  // format version 0x01000001
  // With a renewed checksum the format version is the only thing left to refuse.
  renew_crc(newer_format);
  // 50 bytes are less than the 102 of a full header. The resize makes room for a checksum that
  // renew_crc then fills in, so the refusal is about the length and not the checksum.
  byte_vector header_only(good.begin(), good.begin() + 50);
  header_only.resize(header_only.size() + CRC_SIZE);
  renew_crc(header_only);

  const struct {
    std::string name;
    byte_vector image;
    std::vector<std::string> extra_args;  // after --loader <path>
    std::string last_line;
  } cases[] = {
      {"version without point", good, {"--loader_ver", "2"}, "invalid loader ver 2"},
      {"three parts", good, {"--loader_ver", "1.2.3"}, "invalid loader ver 1.2.3"},
      {"not hexadecimal", good, {"--loader_ver", "1.x"}, "invalid loader ver 1.x"},
      {"missing version", good, {}, format_message(msg::MISSING_OPTION, "loader_ver")},
      {"bad tag", bad_tag, {"--loader_ver", "2.0"}, msg::TAG_INVALID},
      {"newer format", newer_format, {"--loader_ver", "2.0"}, msg::FORMAT_UNSUPPORTED},
      {"bad checksum", bad_crc, {"--loader_ver", "2.0"}, format_message(msg::CRC_MISMATCH, stored, computed)},
      {"shorter than its header", header_only, {"--loader_ver", "2.0"}, msg::HEADER_TRUNCATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const auto loader = dir / "loader.bin";
    write_bytes(loader, c.image);
    std::vector<std::string> args = {"change_ver", "--loader", loader.string()};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const auto lines = run(args).lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    // The comparison is with the image of the case, so the damaged ones must stay damaged in the
    // same way.
    EXPECT_EQ(read_bytes(loader), c.image);
  }
}

}  // namespace
}  // namespace ldr::test
