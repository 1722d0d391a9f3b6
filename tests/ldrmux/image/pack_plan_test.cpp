// The pack plan: the whole image laid out from the job and what probing the stage files found,
// without a file in sight.
#include <gtest/gtest.h>

#include "messages.h"
#include "pack_plan.h"

namespace ldr {
namespace {

pack_job job_of(std::vector<std::string> s471, std::vector<std::string> s472, std::vector<std::string> loaders) {
  pack_job job;
  job.in_chip_str = "QV7085";
  job.in_verion_str = "1.32";
  job.in_entry471 = std::move(s471);
  job.in_entry472 = std::move(s472);
  job.in_loader_entry = std::move(loaders);
  job.in_output = "out.img";
  return job;
}

const pack_header_values values{0x37303835, 0x120, {2026, 12, 15, 9, 30, 0}};

// The job's stages as opened with these probes, one per stage in order (no files).
std::vector<opened_stage> opened_with(const std::vector<job_stage>& stages, const std::vector<result<stage_probe>>& probes) {
  std::vector<opened_stage> opened;
  // The index runs over stages but also reads probes, so probes must hold at least one element per
  // stage; a shorter list would be read out of bounds.
  for (std::size_t i = 0; i < stages.size(); ++i) opened.push_back({stages[i], probes[i], std::nullopt});
  return opened;
}

std::vector<std::string> names_of(const std::vector<planned_stage>& stages) {
  std::vector<std::string> names;
  for (const auto& stage : stages) names.push_back(decode_name(stage.entry.name));
  return names;
}

TEST(PackPlan, LaysOutTheImageFromTheProbes) {
  // One 471 stage of 100 bytes, loader stages of 3000 and 1000 bytes.
  const auto job = job_of({"dir/ddr.v2.bin"}, {}, {"data.bin", "boot.bin"});
  const auto stages = stages_of(job);
  ASSERT_TRUE(stages) << stages.error().message;
  const std::vector<result<stage_probe>> probes = {stage_probe{100, 1}, stage_probe{3000, 2}, stage_probe{1000, 3}};
  const auto plan = plan_pack(job, values, opened_with(*stages, probes));
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->header.tag, BOOT_TAG);
  EXPECT_EQ(plan->header.entry471_count, 1);
  EXPECT_EQ(plan->header.loader_count, 2);
  // With one 471 entry the 472 table starts at 102 + 57 = 159. There are no 472 entries, so the
  // loader table starts at the same place: a kind without entries still gets an offset.
  EXPECT_EQ(plan->header.entry472_offset, 102 + 57);
  EXPECT_EQ(plan->header.loader_offset, 102 + 57);
  EXPECT_EQ(plan->header.sign_flag, 0);
  ASSERT_TRUE(plan->stages);
  // The 471 stage is named after its file, without the directory and cut at the first dot, so
  // dir/ddr.v2.bin gives ddr. The loader stages do not take their names from data.bin and
  // boot.bin.
  EXPECT_EQ(names_of(*plan->stages), (std::vector<std::string>{"ddr", "FlashData", "FlashBoot"}));
  // The data begins after a 102-byte header and one 57-byte entry per stage: 102 + 3 * 57 = 273.
  // Stages take whole blocks of 2048 bytes, so 100 bytes occupy 2048, 3000 occupy 4096 and 1000
  // occupy 2048, and the next stage starts where the padded one ends.
  const std::uint32_t offsets[] = {273, 273 + 2048, 273 + 2048 + 4096};
  const std::uint32_t sizes[] = {2048, 4096, 2048};
  const std::int32_t types[] = {ENTRY471, ENTRYLOADER, ENTRYLOADER};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*plan->stages)[i].entry.data_offset, offsets[i]);
    EXPECT_EQ((*plan->stages)[i].entry.data_size, sizes[i]);
    EXPECT_EQ((*plan->stages)[i].entry.type, types[i]);
  }
}

TEST(PackPlan, HeaderFlagsFollowTheJobAndTheLoaderStages) {
  struct flag_case {
    const char* name;
    std::size_t loaders;
    bool create_head;
    std::optional<std::uint32_t> first_word;  // of the last loader stage
    std::uint32_t tag;
    std::uint8_t sign_flag;
  };
  // The tag follows the number of loaders and created heads: two loaders keep BOOT_TAG, three take
  // LDR_TAG, and a created head takes LDR_TAG even with one. The sign flag follows the first word
  // of a loader stage, and a stage too short to have one counts as unsigned.
  const flag_case cases[] = {
      {"two loaders", 2, false, 0, BOOT_TAG, 0},
      {"three loaders", 3, false, 0, LDR_TAG, 0},
      {"created heads", 1, true, 0, LDR_TAG, 0},
      {"RSAK stage", 1, false, SECURE_TAG, BOOT_TAG, SIGN_FLAG_SIGNED},
      {"QVSS stage", 2, false, SECURE_TAG_QVSS, BOOT_TAG, SIGN_FLAG_SIGNED},
      {"stage shorter than a word", 1, false, std::nullopt, BOOT_TAG, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = job_of({"ddr.bin"}, {}, std::vector<std::string>(c.loaders, "l.bin"));
    job.need_create_head = c.create_head;
    const auto stages = stages_of(job);
    ASSERT_TRUE(stages);
    // Sized from the stages themselves, so there is a probe for each whatever stages_of returns.
    // Loaders come last in the stage order, so replacing the last probe changes a loader.
    std::vector<result<stage_probe>> probes(stages->size(), stage_probe{10, 0});
    probes.back() = stage_probe{10, c.first_word};
    const auto plan = plan_pack(job, values, opened_with(*stages, probes));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->header.tag, c.tag);
    EXPECT_EQ(plan->header.sign_flag, c.sign_flag);
  }
}

TEST(PackPlan, AStageThatCannotBeReadIsReportedWhereItsTurnComes) {
  const auto job = job_of({"ddr.bin"}, {"usb.bin"}, {"l.bin"});
  const auto stages = stages_of(job);
  ASSERT_TRUE(stages);
  const result<stage_probe> ok = stage_probe{10, 0};
  const result<stage_probe> missing_471 = fail("ddr.bin is not existed");
  const result<stage_probe> missing_loader = fail("l.bin is not existed");

  // A loader stage decides the sign flag: without it there is no header to write.
  const std::vector<result<stage_probe>> no_loader = {missing_471, ok, missing_loader};
  // The 471 stage is missing here as well, yet the loader's message comes out: the header is
  // settled before the entries are gone through in order.
  EXPECT_EQ(plan_pack(job, values, opened_with(*stages, no_loader)).error().message, "l.bin is not existed");

  // Any other stage is missed only when the entries are laid out, after the header.
  const std::vector<result<stage_probe>> no_471 = {missing_471, ok, ok};
  const auto plan = plan_pack(job, values, opened_with(*stages, no_471));
  ASSERT_TRUE(plan);
  // The results are nested: the outer one carries the header, and stages inside it can fail on its
  // own, so a caller must check both.
  ASSERT_FALSE(plan->stages);
  EXPECT_EQ(plan->stages.error().message, "ddr.bin is not existed");
}

TEST(PackPlan, RefusesWhatTheHeaderCannotHold) {
  const auto job = job_of({"ddr.bin"}, {}, {"l.bin"});
  const auto stages = stages_of(job);
  ASSERT_TRUE(stages);
  // Either size fits in 32 bits, but 0x80000000 + 0x80000000 = 0x100000000 does not, even before
  // the header and table are added.
  const std::vector<result<stage_probe>> huge = {stage_probe{0x80000000u, 0}, stage_probe{0x80000000u, 0}};
  const auto plan = plan_pack(job, values, opened_with(*stages, huge));
  ASSERT_TRUE(plan);
  ASSERT_FALSE(plan->stages);
  EXPECT_EQ(plan->stages.error().message, msg::IMAGE_TOO_LARGE);

  // 256 is the first count past the limit. These refusals come from stages_of, before any probe is
  // needed.
  EXPECT_EQ(stages_of(job_of(std::vector<std::string>(256, "a.bin"), {}, {"l.bin"})).error().message,
            "471 entry must be <= 255.");
  EXPECT_EQ(stages_of(job_of({"a.bin"}, std::vector<std::string>(256, "b.bin"), {"l.bin"})).error().message,
            "472 entry must be <= 255.");
  // The byte 0xFF cannot occur in UTF-8. The message spells it as the four characters \xff.
  EXPECT_EQ(stages_of(job_of({"bad\xFF.bin"}, {}, {"l.bin"})).error().message, "stage name of bad\\xff.bin cannot be stored");
}

}  // namespace
}  // namespace ldr
