// The unpack plan: which files an image becomes, decided from the image alone.
#include <gtest/gtest.h>

#include "image_builder.h"
#include "le_codec.h"
#include "messages.h"
#include "unpack_plan.h"

namespace ldr::test {
namespace {

TEST(UnpackPlan, OneFilePerEntryWithItsStoredRange) {
  const auto image = build_image({.rc4_471_flag = 1,
                                  .stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                             {stage_kind::loader, "FlashData", pattern(3000, 2)}}});
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_TRUE(plan->plain_471_472);
  ASSERT_EQ(plan->files.size(), 2u);
  EXPECT_EQ(plan->files[0].file_name, "ddr.bin");
  EXPECT_EQ(plan->files[0].kind, stage_kind::k471);
  // The data starts behind the 102-byte header and two 57-byte entries, at 216. Sizes are the
  // stored ones, so the 100 and 3000 bytes built in come out as 2048 and 4096: an unpacked file
  // keeps its padding.
  EXPECT_EQ(plan->files[0].offset, 102u + 2 * 57);
  EXPECT_EQ(plan->files[0].size, 2048u);
  EXPECT_EQ(plan->files[1].file_name, "FlashData.bin");
  EXPECT_EQ(plan->files[1].offset, 102u + 2 * 57 + 2048);
  EXPECT_EQ(plan->files[1].size, 4096u);
}

TEST(UnpackPlan, NamesThatCannotNameAFileAreSkippedByRules) {
  struct name_case {
    const char* stage_name;
    bool posix;
    bool windows;
  };
  // The name is judged as the file it would become: ".." is usable because .bin is added to it.
  // CON is reserved on Windows even with an extension, and a colon cannot be part of a file name
  // there. Separators of either system, empty names and control characters are refused under both
  // rules.
  const name_case cases[] = {
      {"ddr", true, true},    {"a/b", false, false}, {"a\\b", false, false}, {"", false, false},
      {"CON", true, false},   {"c:x", true, false},  {"..", true, true},     {"bell\a", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage_name);
    const auto image = build_image({.stages = {{stage_kind::k471, c.stage_name, pattern(10, 1)}}});
    for (const auto& [rules, usable] : {std::pair{name_rules::posix, c.posix}, std::pair{name_rules::windows, c.windows}}) {
      const auto plan = plan_unpack(memory_image(image), rules);
      ASSERT_TRUE(plan);
      // An entry that is skipped stays in the plan with its stage name and an empty file_name, so
      // callers must test file_name before using it.
      EXPECT_EQ(plan->files.at(0).stage_name, c.stage_name);
      EXPECT_EQ(plan->files.at(0).file_name.has_value(), usable);
    }
  }
}

TEST(UnpackPlan, AStageReachingPastTheEndTakesWhatIsThere) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  put_le<std::uint32_t>(image, 102 + 49, 1u << 20);  // data_size of the only entry
  // Without a renewed checksum plan_unpack would stop at the crc check and never get to the range.
  renew_crc(image);
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->files.at(0).offset, 102u + 57);
  // The stored size of 1 MiB is cut down to end at the last byte of the image instead of being
  // refused.
  EXPECT_EQ(plan->files.at(0).offset + plan->files.at(0).size, image.size());
}

TEST(UnpackPlan, ABadImageHasNoPlan) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  image.back() ^= 1;
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_FALSE(plan);
  EXPECT_TRUE(plan.error().message.starts_with("checking crc failed,crc=0x")) << plan.error().message;
}

TEST(UnpackPlan, OverlapsPairEachRangeWithTheOneItBeginsIn) {
  struct overlap_case {
    const char* name;
    std::vector<byte_range> ranges;
    std::vector<std::pair<std::size_t, std::size_t>> overlaps;
  };
  // A range is paired with at most one other, the one reaching furthest among those that begin no
  // later. In the chain, the range at 12 lies past the first one's end at 10 but before the second
  // one's at 15, which gives {1, 2}. The indexes are places in the table, lower first, so {50, 10}
  // listed before {0, 100} still gives {0, 1}.
  const overlap_case cases[] = {
      {"adjacent ranges share no byte", {{0, 10}, {10, 10}, {20, 5}}, {}},
      {"empty ranges share no byte, wherever they lie", {{0, 10}, {5, 0}, {5, 0}, {10, 0}}, {}},
      {"the same range twice", {{100, 2048}, {100, 2048}}, {{0, 1}}},
      {"one byte in common", {{0, 10}, {9, 10}}, {{0, 1}}},
      {"a range inside another", {{0, 100}, {40, 10}}, {{0, 1}}},
      {"found whatever the table order", {{50, 10}, {0, 100}}, {{0, 1}}},
      {"paired with the one reaching furthest", {{0, 100}, {10, 5}, {20, 5}}, {{0, 1}, {0, 2}}},
      {"a chain, one pair per range", {{0, 10}, {5, 10}, {12, 10}}, {{0, 1}, {1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const auto& overlap : overlapping_ranges(c.ranges)) found.emplace_back(overlap.first, overlap.second);
    EXPECT_EQ(found, c.overlaps);
  }
}

TEST(UnpackPlan, ClashesAreFilesThatSeveralStagesGoTo) {
  struct clash_case {
    const char* name;
    std::vector<std::string> stages;
    name_rules rules;
    std::vector<std::pair<std::string, std::vector<std::size_t>>> clashes;
  };
  // Clashes are listed by first appearance, so b comes before a, and the file name is spelled as
  // its first stage has it, hence DDR.bin. Entry indexes count from 0.
  const clash_case cases[] = {
      {"distinct names", {"ddr", "usbplug", "FlashData"}, name_rules::posix, {}},
      {"the same name twice", {"ddr", "usbplug", "ddr"}, name_rules::posix, {{"ddr.bin", {0, 2}}}},
      {"three times, and another pair", {"b", "a", "b", "a", "b"}, name_rules::posix,
       {{"b.bin", {0, 2, 4}}, {"a.bin", {1, 3}}}},
      {"letter case tells files apart here", {"DDR", "ddr"}, name_rules::posix, {}},
      {"but not on Windows", {"DDR", "ddr"}, name_rules::windows, {{"DDR.bin", {0, 1}}}},
      {"skipped names write no file", {"a/b", "a/b", "", ""}, name_rules::posix, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::vector<std::size_t>>> found;
    for (const auto& clash : file_name_clashes(c.stages, c.rules)) found.emplace_back(clash.file_name, clash.entries);
    EXPECT_EQ(found, c.clashes);
  }
}

TEST(UnpackPlan, ClashingEntriesAreCountedFromOneAndEscaped) {
  const std::vector<std::string> names = {"x", "ddr", "dd\nr", "ddr"};
  // Indexes 1 and 3 become entries 2 and 4. The names are looked up in the list, not taken from
  // the clash's file name, and a line feed is written out as \n so that the message stays on one
  // line.
  EXPECT_EQ(clash_entries_text({"ddr.bin", {1, 3}}, names), "ddr (entry 2) and ddr (entry 4)");
  EXPECT_EQ(clash_entries_text({"ddr.bin", {0, 1, 2}}, names), "x (entry 1), ddr (entry 2) and dd\\nr (entry 3)");
}

TEST(UnpackPlan, OverlappingStagesAreRefusedNamingTwo) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(3000, 1)},
                                       {stage_kind::k472, "usbplug", pattern(100, 2)},
                                       {stage_kind::loader, "FlashData", pattern(100, 3)}}});
  // The 3000 bytes of ddr occupy 4096, so its offset plus 2048 is still inside it. The table has
  // usbplug between the two, so the overlap is not one of neighbouring entries.
  const std::uint32_t ddr_offset = u32_at(image, 102 + 45);
  put_le<std::uint32_t>(image, 102 + 2 * 57 + 45, ddr_offset + 2048);  // FlashData inside ddr's second page
  renew_crc(image);
  using planner = result<unpack_plan> (*)(const image_reader&, name_rules);
  // Both planners have to refuse with the same text. The pair type is spelled out so that both
  // functions convert to one pointer type.
  for (const auto& [name, plan_with] : {std::pair<const char*, planner>{"plan_unpack", plan_unpack},
                                        std::pair<const char*, planner>{"before checksum", plan_unpack_before_checksum}}) {
    SCOPED_TRACE(name);
    const auto plan = plan_with(memory_image(image), name_rules::posix);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().message, "stages ddr and FlashData overlap in the loader");
  }
}

TEST(UnpackPlan, WithoutTheChecksumAPlanIsMadeButARefusalStillNamesTheChecksumFirst) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  image.back() ^= 1;
  // The same flipped bit makes plan_unpack fail. This planner goes on, so a plan from it says
  // nothing about the checksum.
  EXPECT_TRUE(plan_unpack_before_checksum(memory_image(image), name_rules::posix));
  image[25] = 200;  // 200 entries of kind 471 in a table of one, and the checksum still wrong
  const auto plan = plan_unpack_before_checksum(memory_image(image), name_rules::posix);
  ASSERT_FALSE(plan);
  EXPECT_TRUE(plan.error().message.starts_with("checking crc failed,crc=0x")) << plan.error().message;
  // With the checksum right again, the same bad table is reported for what it is.
  renew_crc(image);
  EXPECT_EQ(plan_unpack_before_checksum(memory_image(image), name_rules::posix).error().message,
            msg::ENTRY_TABLE_OUT_OF_RANGE);
}

TEST(UnpackPlan, OnePassReadsEveryByteOnceInFileOrder) {
  unpack_plan plan{false, {}, {}};
  const auto add = [&](const char* name, std::optional<std::string> file, std::uint64_t offset, std::uint64_t size) {
    plan.files.push_back({name, std::move(file), stage_kind::loader, offset, size});
  };
  add("late", "late.bin", 5000, 2048);  // the table need not follow the file
  add("early", "early.bin", 400, 2048);
  add("skipped", std::nullopt, 3000, 1000);  // read for the checksum only
  add("empty", "empty.bin", 4000, 0);
  add("last", "last.bin", 7048, 100);  // reaches the image's end
  // The segments cover the image without gap or overlap: 400 bytes before early, early up to 400 +
  // 2048 = 2448, one stretch of 2552 bytes up to 5000 that takes in the skipped stage, late, and
  // last from 7048 to 7148. The third value is an index into plan.files, empty for bytes that go
  // to no file. The empty stage gets no segment, so creating empty.bin cannot hang on one.
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::optional<std::size_t>>> expected = {
      {0, 400, std::nullopt}, {400, 2048, 1}, {2448, 2552, std::nullopt}, {5000, 2048, 0}, {7048, 100, 4}};
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::optional<std::size_t>>> found;
  for (const auto& segment : read_segments(plan, 7148)) found.emplace_back(segment.range.offset, segment.range.size, segment.file);
  EXPECT_EQ(found, expected);
  // In a longer image the 1852 bytes after last form one more segment, so the tail is read too.
  ASSERT_EQ(read_segments(plan, 9000).size(), expected.size() + 1);
  EXPECT_EQ(read_segments(plan, 9000).back().range.offset, 7148u);
}

}  // namespace
}  // namespace ldr::test
