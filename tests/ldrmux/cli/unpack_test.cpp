// ldrmux unpack: every stage deciphered into its own file, and names that must not leave the output
// directory. (Its refusals are command-line cases in tests/cli.)
#include <gtest/gtest.h>

#include "child_process.h"
#include "cipher.h"
#include "command_runs.h"
#include "image_builder.h"
#include "messages.h"

namespace ldr::test {
namespace {

class Unpack : public ::testing::Test {
 protected:
  // Must be declared before the two paths below, whose initializers use it. Placing out one level
  // down means that a file escaping it by one step still lands inside the temporary directory,
  // where a test can look for it.
  temp_dir dir;
  fs::path image_path = dir / "loader.img";
  fs::path out_dir = dir / "out";

  void SetUp() override { fs::create_directory(out_dir); }

  // Takes the output as text, not as a path, so that a test can choose whether it ends in a
  // separator.
  run_result unpack(const std::string& output) {
    return run({"unpack", "--loader", image_path.string(), "--output", output});
  }
  // Lists the names directly inside the output directory, sorted because iteration order is
  // unspecified.
  std::vector<std::string> written_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Small stages, and large ones whose pieces are written behind the read and whose keystream is
// computed ahead of it.
TEST_F(Unpack, WritesEveryStageDecipheredAtItsStoredSize) {
  // Scale 2500 turns the 3000-byte stage into 7,500,000 bytes; the flag is tried with both sizes.
  const std::pair<std::size_t, std::uint8_t> cases[] = {{1, 0}, {1, 1}, {2500, 0}, {2500, 1}};
  for (const auto& [scale, plain_471] : cases) {
    // At scale 1 the sizes sit around the 2048-byte boundary: 2049 is one byte past it, while
    // FlashBoot fills 2048 exactly and needs no padding.
    const auto ddr = pattern(100 * scale, 1), usb = pattern(2049 * scale, 2), data = pattern(3000 * scale, 3),
               boot = pattern(2048, 4);
    SCOPED_TRACE(std::string(scale == 1 ? "small stages, " : "stages of megabytes, ") +
                 (plain_471 ? "471/472 stored plain" : "471/472 enciphered whole"));
    // Clears the previous round's files, which have the same names and could hide a stage that was
    // not written.
    fs::remove_all(out_dir);
    fs::create_directory(out_dir);
    write_bytes(image_path, build_image({.rc4_471_flag = plain_471,
                                         .stages = {{stage_kind::k471, "ddr", ddr},
                                                    {stage_kind::k472, "usbplug", usb},
                                                    {stage_kind::loader, "FlashData", data},
                                                    {stage_kind::loader, "FlashBoot", boot}}}));
    const auto result = unpack(out_dir.string());
    EXPECT_EQ(result.lines(), (std::vector<std::string>{
                                  "unpacking loader start...", "loader=" + image_path.string(),
                                  "output=" + out_dir.string() + "/", "unpacking ddr...", "unpacking usbplug...",
                                  "unpacking FlashData...", "unpacking FlashBoot...", "unpack loader ok."}));
    EXPECT_EQ(read_bytes(out_dir / "ddr.bin"), padded(ddr));  // 2048 bytes, zero fill after the 100
    EXPECT_EQ(read_bytes(out_dir / "usbplug.bin"), padded(usb));
    EXPECT_EQ(read_bytes(out_dir / "FlashData.bin"), padded(data));
    EXPECT_EQ(read_bytes(out_dir / "FlashBoot.bin"), padded(boot));
  }
}

TEST_F(Unpack, TheCipherFollowsTheFlagForEarlyStagesOnly) {
  // Built by hand: a loader stage is always deciphered per sector, whatever rc4_flag says; a 471
  // stage is taken as stored when rc4_471_flag is set.
  const auto stage = pattern(2048, 5);
  // Both stages hold the same bytes, so a difference in how they are stored comes from their kind
  // and not from their content.
  write_bytes(image_path, build_image({.rc4_flag = 1, .rc4_471_flag = 1,
                                       .stages = {{stage_kind::k471, "ddr", stage}, {stage_kind::loader, "FlashData", stage}}}));
  const auto image = read_bytes(image_path);
  // The stages follow a 102-byte header and one 57-byte entry for each stage. With two entries the
  // first stage starts at 102 + 114 = 216 and ends at 2264.
  const byte_vector stored_471(image.begin() + 102 + 2 * 57, image.begin() + 102 + 2 * 57 + 2048);
  EXPECT_EQ(stored_471, stage);
  unpack(out_dir.string());
  EXPECT_EQ(read_bytes(out_dir / "ddr.bin"), stage);
  EXPECT_EQ(read_bytes(out_dir / "FlashData.bin"), stage);
  // rc4_per_sector works in place, so it gets a copy and the plain stage stays available.
  byte_vector per_sector = stage;
  rc4_per_sector(per_sector);
  // Runs from 2264 to the end, less the 4 bytes that follow the last stage.
  const byte_vector stored_loader(image.begin() + 102 + 2 * 57 + 2048, image.end() - 4);
  EXPECT_EQ(stored_loader, per_sector);
}

TEST_F(Unpack, OutputWithAndWithoutTrailingSeparatorGiveTheSameFiles) {
  write_bytes(image_path, build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}}));
  unpack(out_dir.string());
  const auto without = read_bytes(out_dir / "ddr.bin");
  // Without this, the file from the first run would satisfy the comparison even if the second run
  // wrote nothing.
  fs::remove(out_dir / "ddr.bin");
  const auto result = unpack(out_dir.string() + "/");
  // The separator already given must not be doubled: the line matches that of a run without it.
  EXPECT_EQ(result.lines()[2], "output=" + out_dir.string() + "/");
  EXPECT_EQ(read_bytes(out_dir / "ddr.bin"), without);
}

TEST_F(Unpack, HostileNamesNeverLeaveTheOutputDirectory) {
  // The names cover a parent path, a subdirectory, a backslash path, a bare "..", a control
  // character and an empty name. The different contents keep the stages distinct.
  write_bytes(image_path, build_image({.stages = {{stage_kind::k471, "../escape", pattern(10, 1)},
                                                  {stage_kind::k472, "a/b", pattern(10, 2)},
                                                  {stage_kind::loader, "..\\win", pattern(10, 3)},
                                                  {stage_kind::loader, "..", pattern(10, 4)},
                                                  {stage_kind::loader, "ok\x01", pattern(10, 5)},
                                                  {stage_kind::loader, "", pattern(10, 6)}}}));
  const auto result = unpack(out_dir.string());
  const auto lines = result.lines();
  // Searched for rather than matched by position, since progress lines and skip lines are mixed in
  // the output.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "skipping ../escape: not a safe file name"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "skipping a/b: not a safe file name"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "skipping ..\\win: not a safe file name"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "unpacking ok\\x01..."), lines.end()) << "control characters are escaped";
  // A control character hides what a name is; an empty name would make a hidden ".bin".
  EXPECT_NE(std::find(lines.begin(), lines.end(), "skipping ok\\x01: not a safe file name"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "skipping : not a safe file name"), lines.end());
  // A skipped stage is not an error; the run still ends with the success line.
  EXPECT_EQ(lines.back(), msg::UNPACK_OK);
  // ".." plus ".bin" is an ordinary file name inside the directory.
  EXPECT_EQ(written_files(), (std::vector<std::string>{"...bin"}));
  // From out, "../escape" leads to this path. The next check looks one directory higher, outside
  // the temporary directory.
  EXPECT_FALSE(fs::exists(dir / "escape.bin"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.bin"));
}

TEST_F(Unpack, AStageReachingPastTheEndYieldsWhatIsThere) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}, {stage_kind::loader, "FlashData", pattern(10, 2)}}});
  // Claim a larger last stage than the file holds.
  const std::size_t size_field = 102 + 57 + 49;
  // The field is little-endian, so its second byte counts units of 256: 0x40 there claims 0x4000 =
  // 16384 bytes, far more than remain.
  image[size_field + 1] = 0x40;  // data_size 0x4000 + ...
  // The change above invalidates the checksum, and a mismatch stops unpack before it writes files,
  // so the short stage would never be reached.
  renew_crc(image);
  write_bytes(image_path, image);
  const auto result = unpack(out_dir.string());
  EXPECT_EQ(result.lines().back(), msg::UNPACK_OK);
  const std::size_t stage_start = 102 + 2 * 57 + 2048;
  // The output runs to the end of the file, so it also takes in the 4 bytes that follow the last
  // stage.
  EXPECT_EQ(fs::file_size(out_dir / "FlashData.bin"), image.size() - stage_start);
}

TEST_F(Unpack, AFileThatSeveralStagesGoToKeepsTheLastAndIsNamedOnStandardError) {
  // The contents differ in length and pattern, so a mixture of the two or a file left from the
  // first cannot equal the padded second stage.
  const auto first = pattern(100, 1), second = pattern(3000, 2);
  write_bytes(image_path, build_image({.stages = {{stage_kind::k471, "ddr", first},
                                                  {stage_kind::k471, "ddr", second},
                                                  {stage_kind::loader, "FlashData", pattern(10, 3)}}}));
  const auto result = unpack(out_dir.string());
  EXPECT_EQ(result.lines(), (std::vector<std::string>{"unpacking loader start...", "loader=" + image_path.string(),
                                                      "output=" + out_dir.string() + "/", "unpacking ddr...",
                                                      "unpacking ddr...", "unpacking FlashData...", "unpack loader ok."}));
  // Entries are numbered from 1. The warning goes to standard error, which leaves the lines on
  // standard output as they would be without a clash.
  EXPECT_EQ(result.err,
            "ldrmux unpack: warning: stages ddr (entry 1) and ddr (entry 2) are all unpacked to ddr.bin; the last one is "
            "kept\n");
  EXPECT_EQ(read_bytes(out_dir / "ddr.bin"), padded(second));
}

TEST_F(Unpack, OneReadOrTwoTheLinesAndFilesAreTheSame) {
  // Up to 64 stage files are held open while the image is read once; above that it is read twice.
  // A checksum that does not match writes nothing either way, wherever the damage is.
  for (const std::size_t count : {std::size_t{3}, std::size_t{70}}) {
    std::vector<stage_description> stages;
    std::vector<std::string> expected_lines = {"unpacking loader start...", "loader=" + image_path.string(),
                                               "output=" + out_dir.string() + "/"};
    for (std::size_t i = 0; i < count; ++i) {
      const auto kind = i % 3 == 0 ? stage_kind::k471 : i % 3 == 1 ? stage_kind::k472 : stage_kind::loader;
      // Sizes cycle through 1, 701, 1401, 2101 and 2801 bytes, so some stages exceed 2048 and
      // others do not. The names are distinct, which lets the number of files be compared with the
      // number of stages.
      stages.push_back({kind, "s" + std::to_string(i), pattern(700 * (i % 5) + 1, static_cast<std::uint8_t>(i))});
    }
    const auto image = build_image({.stages = stages});
    const auto table = decode_layout(image);
    ASSERT_TRUE(table);
    // The order is taken from the image's own table, not from the order in which the stages were
    // added, because the kinds alternate there.
    for (const auto& located : table->entries) expected_lines.push_back("unpacking " + decode_name(located.entry.name) + "...");
    expected_lines.push_back(msg::UNPACK_OK);
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (damaged ? " stages, a stage byte damaged" : " stages"));
      fs::remove_all(out_dir);
      fs::create_directory(out_dir);
      // Damages a copy, leaving the built image intact.
      auto bytes = image;
      // Four bytes follow the stages, hence the 5. Flipping one bit at the very end means that the
      // damage is met after the other stage data has been read.
      if (damaged) bytes[bytes.size() - 5] ^= 1;  // the last byte of the last stage
      write_bytes(image_path, bytes);
      const auto result = unpack(out_dir.string());
      if (damaged) {
        EXPECT_TRUE(result.lines().back().starts_with("checking crc failed,")) << result.out;
        EXPECT_EQ(written_files(), std::vector<std::string>{});
        continue;
      }
      EXPECT_EQ(result.lines(), expected_lines);
      // The count catches extra files, which the comparison by name below would miss.
      EXPECT_EQ(written_files().size(), count);
      for (const auto& stage : stages) {
        EXPECT_EQ(read_bytes(out_dir / (stage.name + ".bin")), padded(stage.content)) << stage.name;
      }
    }
  }
}

// Under a low limit of open files (`ulimit -n 40`), an image of fewer stages than one pass holds
// open is read twice rather than failing part way with some files written.
TEST_F(Unpack, ALowLimitOfOpenFilesReadsTheImageTwice) {
  std::vector<stage_description> stages;
  // 61 stages are under the limit of 64, so their number alone would allow one pass, yet more
  // files would be open than the 40 allowed below.
  for (std::size_t i = 0; i < 61; ++i) {
    stages.push_back({stage_kind::k471, "s" + std::to_string(i), pattern(100, static_cast<std::uint8_t>(i))});
  }
  write_bytes(image_path, build_image({.stages = stages}));
  // Runs in a child because this also lowers the hard limit, which an unprivileged process cannot
  // raise again; in the test process it would affect later tests. The image is written before the
  // limit applies.
  const std::string out = qv::test::run_in_child(
      [&] {
        const rlimit low{40, 40};
        // Returned as ordinary output, this text becomes the last line, so the comparison below
        // fails and shows the cause.
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        return unpack(out_dir.string()).out;
      },
      {.timeout_seconds = 20});
  // Wraps the child's text in a run_result just to reuse its splitting into lines; the status is a
  // filler.
  const auto lines = run_result{command_status::finished, out, {}}.lines();
  // Needed before back(), which is undefined on an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), msg::UNPACK_OK) << out;
  // The child writes to the same file system, so its files can be checked here, outside the low
  // limit.
  EXPECT_EQ(written_files().size(), stages.size());
  for (const auto& stage : stages) EXPECT_EQ(read_bytes(out_dir / (stage.name + ".bin")), padded(stage.content));
}

}  // namespace
}  // namespace ldr::test
