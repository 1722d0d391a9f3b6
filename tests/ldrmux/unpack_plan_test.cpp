// The unpack plan: which files an image becomes, decided from the image alone.
#include <gtest/gtest.h>

#include "image_builder.h"
#include "le_codec.h"
#include "unpack_plan.h"

namespace ldr::test {
namespace {

TEST(UnpackPlan, OneFilePerEntryWithItsStoredRange) {
  // Both sizes are chosen to fall short of a whole 2048-byte block, so the stored ranges show the
  // padding.
  const auto image = build_image({.rc4_471_flag = 1,
                                  .stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                             {stage_kind::loader, "FlashData", pattern(3000, 2)}}});
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_TRUE(plan->plain_471_472);
  ASSERT_EQ(plan->files.size(), 2u);
  EXPECT_EQ(plan->files[0].file_name, "ddr.bin");
  EXPECT_EQ(plan->files[0].kind, stage_kind::k471);
  // The entries start at byte 102 and take 57 bytes each, so with two of them the data starts at
  // 216. 100 bytes are stored as 2048, which puts the second stage at 2264; its 3000 bytes are
  // stored as 4096.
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
      EXPECT_EQ(plan->files.at(0).stage_name, c.stage_name);
      // An unusable name does not fail the plan or drop the entry: the stage name stays and only
      // file_name is empty. The name rules are an argument, so both systems' results can be
      // checked on either.
      EXPECT_EQ(plan->files.at(0).file_name.has_value(), usable);
    }
  }
}

TEST(UnpackPlan, AStageReachingPastTheEndTakesWhatIsThere) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  // The claimed 1 MiB is far more than the image holds. The checksum must be renewed after the
  // change, or the plan would fail on it before reaching the size.
  put_le<std::uint32_t>(image, 102 + 49, 1u << 20);  // data_size of the only entry
  renew_crc(image);
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->files.at(0).offset, 102u + 57);
  EXPECT_EQ(plan->files.at(0).offset + plan->files.at(0).size, image.size());
}

TEST(UnpackPlan, ABadImageHasNoPlan) {
  auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  // One flipped bit in the last byte is enough to fail the checksum. Only the start of the message
  // is compared, because the computed digits follow it.
  image.back() ^= 1;
  const auto plan = plan_unpack(memory_image(image), name_rules::posix);
  ASSERT_FALSE(plan);
  EXPECT_TRUE(plan.error().message.starts_with("checking crc failed,crc=0x")) << plan.error().message;
}

}  // namespace
}  // namespace ldr::test
