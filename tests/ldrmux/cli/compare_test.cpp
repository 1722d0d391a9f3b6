// info --compare: two images side by side, each stage matched by kind, name and position, its
// content compared as unpack writes it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_runs.h"
#include "messages.h"

namespace ldr::test {
namespace {

using json = nlohmann::ordered_json;

// Builds its images with the pack command itself, from small stage files written anew for each
// test. The fixed release time keeps the headers of two packs equal, so a header line in the
// comparison comes only from the arguments that differ.
class Compare : public ::testing::Test {
 protected:
  temp_dir dir;

  void SetUp() override {
    write_bytes(dir / "ddr.bin", pattern(100, 1));
    write_bytes(dir / "data.bin", pattern(3000, 2));
    auto changed = pattern(3000, 2);
    changed[2500] ^= 0x01;  // one bit, inside the second page
    write_bytes(dir / "data-changed.bin", changed);
    write_bytes(dir / "boot.bin", pattern(1000, 3));
  }
  // Words that start with "--" go to pack as options, the others are taken as file names in the
  // test's directory. Returns the full path of the image, which is also the text expected after
  // "loader=".
  std::string pack(const std::string& name, std::vector<std::string> stages) {
    std::vector<std::string> args{"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--release_time",
                                  "2026-01-01T00:00:00", "--output", (dir / name).string()};
    for (auto& stage : stages) args.push_back(stage.starts_with("--") ? stage : (dir / stage).string());
    EXPECT_EQ(run(args).status, command_status::finished);
    return (dir / name).string();
  }
};

TEST_F(Compare, EachStageIsMatchedAndItsContentCompared) {
  const auto base = pack("base.img", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin"});
  // The status follows the content and not the stored bytes: with the cipher flag flipped the
  // stage is stored differently, yet the comparison finishes as the same. Header differences come
  // first, then the stages of the first image, then the added ones, then the verdict.
  const struct {
    const char* name;
    std::vector<std::string> other;  // pack's arguments for the second image
    std::vector<std::string> lines;  // after the two loader lines
    command_status status;
  } cases[] = {
      {"the same stages", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin"},
       {"stage 471 ddr: same", "stage loader FlashData: same", msg::COMPARE_SAME}, command_status::finished},
      {"one byte of one stage", {"--entry_471", "ddr.bin", "--entry_loader", "data-changed.bin"},
       {"stage 471 ddr: same", "stage loader FlashData: content differs at byte 2500", msg::COMPARE_DIFFERENT},
       command_status::failed},
      {"the 471 cipher flag flipped", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin", "--rc4_471_off", "--rc4_off"},
       {"header rc4_flag: 0x00 -> 0x01", "header rc4_471_flag: 0x00 -> 0x01",
        "stage 471 ddr: stored differently, same content", "stage loader FlashData: same", msg::COMPARE_SAME},
       command_status::finished},
      {"an added stage", {"--entry_471", "ddr.bin", "ddr.bin", "--entry_loader", "data.bin", "boot.bin"},
       {"header entry471_count: 0x01 -> 0x02", "header entry472_offset: 0x0000009f -> 0x000000d8",  // 102 + 57, + 2 * 57
        "header loader_count: 0x01 -> 0x02", "header loader_offset: 0x0000009f -> 0x000000d8", "stage 471 ddr: same",
        "stage loader FlashData: same", "stage 471 ddr (2): added", "stage loader FlashBoot: added", msg::COMPARE_DIFFERENT},
       command_status::failed},
      {"a longer stage", {"--entry_471", "ddr.bin", "--entry_loader", "boot.bin"},
       {"stage 471 ddr: same", "stage loader FlashData: content differs at byte 0", msg::COMPARE_DIFFERENT},
       command_status::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round packs over the same other.img; base stays as it was packed before the loop.
    const auto other = pack("other.img", c.other);
    const auto text = run({"info", "--loader", base, other, "--compare"});
    std::vector<std::string> lines{"loader=" + base, "loader=" + other};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(text.lines(), lines);
    EXPECT_EQ(text.status, c.status);
    const auto as_json = run({"info", "--loader", base, other, "--compare", "--json"});
    EXPECT_EQ(as_json.status, c.status);
    const auto object = json::parse(as_json.out);
    EXPECT_EQ(object["loaders"], json({base, other}));
    EXPECT_EQ(object["same_content"], c.status == command_status::finished);
    // The text has one line for each header difference, one for each stage and one verdict. For
    // the added stage that is 4 + 4 + 1 = 9 lines, so the JSON can neither drop nor add an entry
    // unnoticed.
    EXPECT_EQ(object["stages"].size() + object["header"].size() + 1, c.lines.size());
  }
}

TEST_F(Compare, RemovedStagesAndUnreadableImages) {
  // The image with more stages is given first, so its extra stage counts as removed; in the other
  // order it would be added.
  const auto two = pack("two.img", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin", "boot.bin"});
  const auto one = pack("one.img", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin"});
  const auto removed = run({"info", "--loader", two, one, "--compare", "--json"});
  EXPECT_EQ(removed.status, command_status::failed);
  // Index 2 follows ddr and FlashData. FlashBoot is the second loader stage but has position 0,
  // since positions count only stages of the same kind and name. An ordered_json object compares
  // its keys in order too, so the order written here matters.
  EXPECT_EQ(json::parse(removed.out)["stages"][2],
            json::parse(R"({"kind": "loader", "name": "FlashBoot", "position": 0, "change": "removed"})"));

  auto damaged = read_bytes(one);
  // The last byte belongs to the checksum, so the stages are intact and the image is refused for
  // its checksum alone.
  damaged.back() ^= 0xFF;
  write_bytes(dir / "damaged.img", damaged);
  for (const auto& second : {(dir / "damaged.img").string(), (dir / "missing.img").string()}) {
    SCOPED_TRACE(second);
    const auto text = run({"info", "--loader", one, second, "--compare"});
    EXPECT_EQ(text.status, command_status::failed);
    EXPECT_EQ(text.lines().size(), 3u);
    const auto as_json = json::parse(run({"info", "--loader", one, second, "--compare", "--json"}).out);
    // The problem in the JSON is word for word the last line of the text form.
    EXPECT_EQ(as_json["problems"], json({text.lines().back()}));
    // The parsed object is const, and reading a missing key from it is not allowed: stages has to
    // be present with the value null, which sets it apart from an empty list.
    EXPECT_EQ(as_json["stages"], nullptr);
  }
}

TEST_F(Compare, TakesExactlyTwoLoadersAndNoDigests) {
  const auto one = pack("one.img", {"--entry_471", "ddr.bin", "--entry_loader", "data.bin"});
  // The images are valid and even identical, so each refusal can only come from the arguments: one
  // loader, three loaders, or two with --digests.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"info", "--loader", one, "--compare"}, msg::COMPARE_NEEDS_TWO},
      {{"info", "--loader", one, one, one, "--compare"}, msg::COMPARE_NEEDS_TWO},
      {{"info", "--loader", one, one, "--compare", "--digests"}, msg::COMPARE_NOT_WITH_DIGESTS},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, command_status::bad_usage);
    // Only the end of the error output is compared, which leaves room for usage text before it.
    EXPECT_TRUE(result.err.ends_with(std::string("ldrmux info: error: ") + c.error + "\n")) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace ldr::test
