// ldrmux pack from options: the layout byte by byte, flags, heads, refusals, and the round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "checksum.h"
#include "cipher.h"
#include "command_runs.h"
#include "image_builder.h"
#include "image_format.h"
#include "messages.h"

namespace ldr::test {
namespace {

// Packs small stage files into an image in a temporary directory and checks the bytes written, the
// lines printed and the files left behind. Each test writes its stages, builds a command line with
// pack_args, runs it and reads the image back from output. One test compares the header and
// entries at fixed offsets; others use decode_layout or the unpack command. Stages are compared
// after zero filling, because the image holds whole 2048-byte units and records only the filled
// size.
class Pack : public ::testing::Test {
 protected:
  temp_dir dir;
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // declaration.
  fs::path output = dir / "loader.img";

  // Returns the full path, ready to be an argument. The file name matters for a 471 or 472 stage,
  // whose entry is named after it up to the first point; loader stages are named by position
  // instead.
  std::string stage(const std::string& name, const byte_vector& content) {
    write_bytes(dir / name, content);
    return (dir / name).string();
  }
  // Both entry options take a list that runs to the next option. So extra has to begin with an
  // option, or its first word would be packed as one more loader stage, and neither list may be
  // empty.
  std::vector<std::string> pack_args(std::vector<std::string> entry_471, std::vector<std::string> loaders,
                                     std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--output", output.string(),
                                     "--entry_471"};
    args.insert(args.end(), entry_471.begin(), entry_471.end());
    args.push_back("--entry_loader");
    args.insert(args.end(), loaders.begin(), loaders.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Names beginning with a point are listed too. They are sorted because a directory is read in no
  // fixed order.
  std::vector<std::string> dir_listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The range must lie inside data; it is not checked here, and a longer one would form iterators
// past the end.
byte_vector slice(const byte_vector& data, std::size_t at, std::size_t size) {
  return byte_vector(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
}

TEST_F(Pack, TheDocumentedLayoutByteByByte) {
  const auto ddr = pattern(100, 1), data = pattern(3000, 2), boot = pattern(1000, 3);
  const auto result = run(pack_args({stage("ddr.v2.bin", ddr)}, {stage("fd.bin", data), stage("fb.bin", boot)}));
  const std::string d = dir.path().string();
  const auto lines = result.lines();
  ASSERT_EQ(lines.size(), 7u) << result.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
            (std::vector<std::string>{"packing loader start...", "writing entry...", "writing " + d + "/ddr.v2.bin",
                                      "writing " + d + "/fd.bin", "writing " + d + "/fb.bin", "writing crc..."}));
  EXPECT_TRUE(lines.back().starts_with("pack loader ok.(loader.img)(")) << lines.back();

  const auto image = read_bytes(output);
  // The header takes 102 bytes and three entries of 57 take 171, which makes 273. The stages of
  // 100, 3000 and 1000 bytes are filled up to 2048, 4096 and 2048, and the checksum takes the last
  // 4.
  ASSERT_EQ(image.size(), 273u + 2048 + 4096 + 2048 + 4);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "BOOT");
  EXPECT_EQ(u16_at(image, 4), 102u);
  // Version 1.32 is stored as 1 * 256 + 32 = 288, which is 0x120: the minor number is kept in
  // binary, not as decimal digits.
  EXPECT_EQ(u32_at(image, 6), 0x120u);
  EXPECT_EQ(u32_at(image, 10), LDR_FORMAT_VER);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 100 is stored as 2000 and January
  // as 1.
  EXPECT_EQ(u16_at(image, 14), local.tm_year + 1900);
  EXPECT_EQ(image[16], local.tm_mon + 1);
  // The four digits of QV7085 as characters, '7' in the highest byte. Stored low byte first, they
  // read "5807" in the file.
  EXPECT_EQ(u32_at(image, 21), 0x37303835u);
  // A table is described by its count, the four-byte offset of its first entry and the size of an
  // entry, here at 25, 26 and 30. The groups for 472 and loader stages begin at 31 and 37. An
  // empty table still has an offset, the place where the next one starts.
  EXPECT_EQ(image[25], 1);  // one 471 entry at 102
  EXPECT_EQ(u32_at(image, 26), 102u);
  EXPECT_EQ(image[30], 57);
  EXPECT_EQ(image[31], 0);  // no 472 entry, its table at 159
  EXPECT_EQ(u32_at(image, 32), 159u);
  EXPECT_EQ(image[37], 2);  // two loader entries at 159
  EXPECT_EQ(u32_at(image, 38), 159u);
  EXPECT_EQ(image[43], 0);  // not signed
  EXPECT_EQ(image[44], 0);  // rc4_flag without --rc4_off
  EXPECT_EQ(image[45], 0);
  EXPECT_EQ(slice(image, 46, 56), byte_vector(56, 0));

  // Each data offset is the one before plus the filled size: 273 + 2048 = 2321, and 2321 + 4096 =
  // 6417.
  const struct {
    std::size_t entry;
    std::int32_t type;
    const char* name;
    std::uint32_t offset, size;
  } entries[] = {{102, ENTRY471, "ddr", 273, 2048}, {159, ENTRYLOADER, "FlashData", 2321, 4096},
                 {216, ENTRYLOADER, "FlashBoot", 6417, 2048}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(image[e.entry], 57);
    EXPECT_EQ(static_cast<std::int32_t>(u32_at(image, e.entry + 1)), e.type);
    std::array<std::uint16_t, NAME_UNITS> units{};
    // The name lies between the type at 1 and the data offset at 45. From 5 on that leaves 40
    // bytes, room for 20 units of two bytes.
    for (std::size_t i = 0; i < NAME_UNITS; ++i) units[i] = u16_at(image, e.entry + 5 + 2 * i);
    EXPECT_EQ(decode_name(units), e.name);
    EXPECT_EQ(u32_at(image, e.entry + 45), e.offset);
    EXPECT_EQ(u32_at(image, e.entry + 49), e.size);
    EXPECT_EQ(u32_at(image, e.entry + 53), 0u);
  }
  // 471 stage enciphered whole, loader stages per sector
  EXPECT_EQ(slice(image, 273, 2048), do_rc4(std::span<const std::uint8_t>(padded(ddr))));
  // Filling comes before enciphering, so the 1096 zeros added to these 3000 bytes are enciphered
  // with them.
  auto data_stored = padded(data);
  rc4_per_sector(data_stored);
  EXPECT_EQ(slice(image, 2321, 4096), data_stored);
  // The checksum covers everything before it, with the stages as they are stored, enciphered.
  EXPECT_EQ(u32_at(image, image.size() - 4), do_crc32(std::span(image).first(image.size() - 4)));
}

TEST_F(Pack, TagFlagsAndSignature) {
  const auto s471 = stage("ddr.bin", pattern(100, 1));
  const auto plain = pattern(2048, 2);
  const auto l1 = stage("l1.bin", plain), l2 = stage("l2.bin", pattern(20, 3)), l3 = stage("l3.bin", pattern(30, 4));
  byte_vector signed_stage = pattern(600, 5);
  // Only the first four bytes are replaced; this mark at the start of a loader stage is what sets
  // the sign byte.
  std::copy_n("RSAK", 4, signed_stage.begin());
  byte_vector qvss_stage = pattern(600, 6);
  std::copy_n("QVSS", 4, qvss_stage.begin());
  const auto rsak = stage("rsak.bin", signed_stage), qvss = stage("qvss.bin", qvss_stage);
  struct flag_case {
    const char* name;
    std::vector<std::string> loaders;
    std::vector<std::string> extra;
    const char* tag;
    std::uint8_t sign, rc4, rc4_471;
  };
  const flag_case cases[] = {
      {"two loaders", {l1, l2}, {}, "BOOT", 0, 0, 0},
      {"three loaders", {l1, l2, l3}, {}, "LDR ", 0, 0, 0},
      {"--rc4_off", {l1}, {"--rc4_off"}, "BOOT", 0, 1, 0},
      {"--rc4_471_off", {l1}, {"--rc4_471_off"}, "BOOT", 0, 0, 1},
      {"RSAK stage", {l1, rsak}, {}, "BOOT", 0x53, 0, 0},
      {"QVSS stage", {qvss}, {}, "BOOT", 0x53, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(pack_args({s471}, c.loaders, c.extra));
    ASSERT_TRUE(result.lines().back().starts_with("pack loader ok.")) << result.out;
    const auto image = read_bytes(output);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), c.tag);
    EXPECT_EQ(image[43], c.sign);
    EXPECT_EQ(image[44], c.rc4);
    EXPECT_EQ(image[45], c.rc4_471);
    const auto layout = decode_layout(image).value();
    if (c.loaders.size() == 3) {
      EXPECT_EQ(decode_name(layout.entries.back().entry.name), "FlashHead");
    }
    // loader stages are enciphered whatever --rc4_off says
    const auto& first_loader = layout.entries[1].entry;
    // The bytes in plain are those of l1 and fill 2048 exactly, so they can be compared without
    // filling, but only in cases that pack l1 first.
    if (c.loaders.front() == l1) {
      EXPECT_NE(slice(image, first_loader.data_offset, 2048), plain);
    }
    const auto& e471 = layout.entries[0].entry;
    const bool stored_plain = slice(image, e471.data_offset, 2048) == padded(read_bytes(s471));
    // Checked both ways: the 471 stage is stored as it is with --rc4_471_off and must differ from
    // its file without it.
    EXPECT_EQ(stored_plain, c.rc4_471 == 1);
  }
}

TEST_F(Pack, UnpackGivesEveryStageBackZeroFilled) {
  const auto a = pattern(100, 1), b = pattern(4096, 2), c = pattern(2049, 3), l1 = pattern(3000, 4), l2 = pattern(1, 5),
             l3 = pattern(8192, 6);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "--rc4_471_off" : "enciphered");
    std::vector<std::string> extra = {"--entry_472", stage("usbplug.bin", c)};
    if (plain) extra.push_back("--rc4_471_off");
    run(pack_args({stage("ddr.bin", a), stage("ddr2.bin", b)}, {stage("x.bin", l1), stage("y.bin", l2), stage("z.bin", l3)},
                  extra));
    // Each round unpacks into its own directory, so files from the first cannot pass for those of
    // the second. The unpack command gets no cipher option and has to go by the image.
    const fs::path out = dir / (plain ? "plain" : "enc");
    fs::create_directory(out);
    const auto result = run({"unpack", "--loader", output.string(), "--output", out.string()});
    ASSERT_EQ(result.lines().back(), msg::UNPACK_OK) << result.out;
    const std::pair<const char*, const byte_vector*> expected[] = {
        {"ddr.bin", &a}, {"ddr2.bin", &b}, {"usbplug.bin", &c}, {"FlashData.bin", &l1}, {"FlashBoot.bin", &l2},
        {"FlashHead.bin", &l3}};
    // The sizes try the filling: 1 byte comes back as 2048, and 2049 bytes, one more than a unit,
    // as 4096.
    for (const auto& [name, content] : expected) EXPECT_EQ(read_bytes(out / name), padded(*content)) << name;
  }
}

TEST_F(Pack, CreateHeadAddsBothBlocksAsStages) {
  fs::create_directory(dir / "ddr");
  fs::create_directory(dir / "flash");
  write_bytes(dir / "ddr/UsbHead.bin", byte_vector(7, 0xEE));  // an existing head is replaced, not reused
  // Each created head is written beside the stages it describes: UsbHead.bin next to the 471
  // stage, FlashHead.bin next to the loader stage.
  const auto s471 = (dir / "ddr/ddr.bin").string(), s472 = (dir / "ddr/usb.bin").string();
  write_bytes(s471, pattern(100, 1));
  write_bytes(s472, pattern(3000, 2));
  const auto data = (dir / "flash/data.bin").string();
  write_bytes(data, pattern(5000, 3));
  const auto result = run(pack_args({s471}, {data}, {"--entry_472", s472, "--create_head", "--keep_cert", "--hash_type", "sha512"}));
  ASSERT_TRUE(result.lines().back().starts_with("pack loader ok.")) << result.out;

  const auto usb_head = read_bytes(dir / "ddr/UsbHead.bin");
  ASSERT_EQ(usb_head.size(), 2048u);
  EXPECT_EQ(u32_at(usb_head, 8), (2u << 16) + 384);
  EXPECT_EQ(u32_at(usb_head, 12), 2u);                    // SHA-512
  // The high half is a length in 512-byte sectors, the low half the first sector. The 100 bytes of
  // ddr fill 2048, so 4 sectors from sector 8; usb follows at 8 + 4 = 12 with 4096 bytes, 8
  // sectors.
  EXPECT_EQ(u32_at(usb_head, 120), (4u << 16) + 8);       // keep_cert: first image at sector 8
  EXPECT_EQ(u32_at(usb_head, 208), (8u << 16) + 12);
  const auto flash_head = read_bytes(dir / "flash/FlashHead.bin");
  EXPECT_EQ(u32_at(flash_head, 8), (1u << 16) + 384);     // built from the only loader stage
  // 5000 bytes are filled up to 6144, which is 12 sectors.
  EXPECT_EQ(u32_at(flash_head, 120), (12u << 16) + 8);

  const auto image = read_bytes(output);
  // Two loader stages alone would give BOOT; here the created heads make it LDR.
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "LDR ");
  const auto layout = decode_layout(image).value();
  std::vector<std::string> names;
  for (const auto& e : layout.entries) names.push_back(decode_name(e.entry.name));
  // with one loader stage the created head is the second loader stage, so it is named FlashBoot
  EXPECT_EQ(names, (std::vector<std::string>{"UsbHead", "ddr", "usb", "FlashData", "FlashBoot"}));
  byte_vector stored_head = slice(image, layout.entries[4].entry.data_offset, 2048);
  // RC4 combines the data with a key stream by exclusive or, so the call that enciphers also
  // deciphers.
  rc4_per_sector(stored_head);
  EXPECT_EQ(stored_head, flash_head);
}

// A name that is no UTF-8 cannot be stored in an entry; the other refusals, which any system can
// spell, are command-line cases.
TEST_F(Pack, AStageNameThatCannotBeStoredWritesNoImage) {
  // The byte 0xFF occurs nowhere in UTF-8. The message shows it spelled out as \xff.
  const auto bad_name = stage("bad\xFF.bin", pattern(1, 1));
  const auto result = run(pack_args({bad_name}, {stage("l.bin", pattern(100, 2))}));
  EXPECT_EQ(result.lines(), (std::vector<std::string>{"packing loader start...",
                                                      "stage name of " + dir.path().string() + "/bad\\xff.bin cannot be stored"}));
  EXPECT_FALSE(fs::exists(output));
  const std::vector<std::string> left = dir_listing();
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.starts_with("."); }), 0)
      << "no temporary file is left behind";
}

TEST_F(Pack, AFailedPackLeavesAnEarlierImageUntouched) {
  const auto earlier = pattern(5000, 9);
  write_bytes(output, earlier);
  ::chmod(output.c_str(), 0640);
  const auto s471 = stage("ddr.bin", pattern(100, 1));
  // A missing 472 stage is found only while the entries are written, after the header.
  const auto result = run(pack_args({s471}, {stage("l.bin", pattern(10, 2))}, {"--entry_472", (dir / "gone.bin").string()}));
  EXPECT_EQ(result.lines().back(), (dir / "gone.bin").string() + " is not existed");
  // Shows that the run got as far as the entries, so the failure comes after writing has begun.
  EXPECT_EQ(result.lines()[1], "writing entry...");
  EXPECT_EQ(read_bytes(output), earlier);

  // A successful pack replaces it and keeps its permissions.
  run(pack_args({s471}, {stage("l.bin", pattern(10, 2))}));
  EXPECT_NE(read_bytes(output), earlier);
  // The mask drops the set-id and sticky bits. What remains must be the 0640 given to the earlier
  // file.
  EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace ldr::test
