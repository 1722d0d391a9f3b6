// Two images compared in memory: stages matched by kind, name and position among their namesakes.
#include "image_compare.h"

#include <gtest/gtest.h>

#include "image_builder.h"

namespace ldr::test {
namespace {

struct expected_stage {
  stage_kind kind;
  std::string name;
  std::size_t position;
  stage_change change;
  std::uint64_t differs_at;
};

TEST(ImageCompare, StagesAreMatchedByKindNameAndPosition) {
  const auto ddr = pattern(100, 1), other_ddr = pattern(3000, 2), data = pattern(5000, 3);
  auto changed_other = other_ddr;
  changed_other[2999] ^= 1;
  const auto first = build_image({.stages = {{stage_kind::k471, "ddr", ddr},
                                             {stage_kind::k471, "ddr", other_ddr},
                                             {stage_kind::loader, "FlashData", data}}});
  // The second ddr changed in its last byte; FlashData is a 472 stage here, not the loader stage.
  const auto second = build_image({.rc4_471_flag = 1,
                                   .stages = {{stage_kind::k471, "ddr", ddr},
                                              {stage_kind::k471, "ddr", changed_other},
                                              {stage_kind::k472, "FlashData", data}}});
  const auto compared = compare_images(memory_image(first), memory_image(second));
  ASSERT_TRUE(compared) << compared.error().message;
  const std::vector<expected_stage> expected = {
      {stage_kind::k471, "ddr", 0, stage_change::stored_differently, 0},
      {stage_kind::k471, "ddr", 1, stage_change::content_differs, 2999},
      {stage_kind::loader, "FlashData", 0, stage_change::removed, 0},
      {stage_kind::k472, "FlashData", 0, stage_change::added, 0},
  };
  ASSERT_EQ(compared->stages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& got = compared->stages[i];
    EXPECT_EQ(got.kind, expected[i].kind);
    EXPECT_EQ(got.name, expected[i].name);
    EXPECT_EQ(got.position, expected[i].position);
    EXPECT_EQ(got.change, expected[i].change);
    EXPECT_EQ(got.differs_at, expected[i].differs_at);
  }
  EXPECT_FALSE(compared->same_content());
}

// A stage is read in pieces: a difference past the first piece is found at its byte, and a stage
// enciphered whole in one image and stored plain in the other reads the same across the pieces.
TEST(ImageCompare, LargeStagesAreComparedAcrossPieces) {
  const auto large = pattern(200000, 4);
  auto changed = large;
  changed[150000] ^= 0x80;
  const auto enciphered = build_image({.stages = {{stage_kind::k471, "ddr", large}, {stage_kind::loader, "FlashData", large}}});
  const struct {
    const char* name;
    byte_vector other;
    stage_change ddr, flash_data;
  } cases[] = {
      {"stored plain", build_image({.rc4_471_flag = 1, .stages = {{stage_kind::k471, "ddr", large}, {stage_kind::loader, "FlashData", large}}}),
       stage_change::stored_differently, stage_change::same},
      {"changed", build_image({.stages = {{stage_kind::k471, "ddr", changed}, {stage_kind::loader, "FlashData", changed}}}),
       stage_change::content_differs, stage_change::content_differs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compared = compare_images(memory_image(enciphered), memory_image(c.other));
    ASSERT_TRUE(compared) << compared.error().message;
    ASSERT_EQ(compared->stages.size(), 2u);
    EXPECT_EQ(compared->stages[0].change, c.ddr);
    EXPECT_EQ(compared->stages[1].change, c.flash_data);
    for (const auto& stage : compared->stages) {
      EXPECT_EQ(stage.differs_at, stage.change == stage_change::content_differs ? 150000u : 0u);
    }
  }
}

TEST(ImageCompare, AnImageThatFailsItsChecksIsNotCompared) {
  const auto image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  auto damaged = image;
  damaged[HEAD_SIZE + ENTRY_SIZE] ^= 1;  // a stored byte; the checksum no longer matches
  for (const auto& [a, b] : {std::pair{image, damaged}, std::pair{damaged, image}}) {
    const auto compared = compare_images(memory_image(a), memory_image(b));
    ASSERT_FALSE(compared);
    EXPECT_TRUE(compared.error().message.starts_with("checking crc failed")) << compared.error().message;
  }
  const auto same = compare_images(memory_image(image), memory_image(image));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->header.empty());
  EXPECT_TRUE(same->same_content());
}

}  // namespace
}  // namespace ldr::test
