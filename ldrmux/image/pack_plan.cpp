/*
 * Turns a pack job into the header and stage layout of the image to write. stages_of comes first
 * and fixes the order and stored names of the stages; the caller opens and probes those files and
 * hands them to plan_pack, which derives the sign flag, the tag and the offsets. The entry count
 * and the data offsets rest on that same list, so it must not be reordered or shortened in
 * between.
 */
#include "pack_plan.h"

#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

constexpr const char* LOADER_NAMES[MAX_LOADER_STAGES] = {"FlashData", "FlashBoot", "FlashHead"};

// A 471 or 472 stage is named after its file, up to the first ".".
std::string stage_name_of(const std::string& path) {
  // For "out/ddr.v1.bin" the base is "ddr.v1.bin" and the name "ddr". Without a "." find returns
  // npos and the whole file name is kept.
  const std::string base = utf8_from_path(path_from_utf8(path).filename());
  return base.substr(0, base.find('.'));
}

std::string reading_stage_step(const job_stage& stage) { return "reading stage file " + escaped(stage.path); }

// 0x53 when any loader stage file begins with one of the signed-stage magics.
result<std::uint8_t> sign_flag_of(std::span<const opened_stage> stages) {
  // One signed loader stage is enough to set the flag, and later unsigned ones do not clear it;
  // 471 and 472 stages have no say.
  std::uint8_t flag = 0;
  for (const auto& [stage, probe, file] : stages) {
    if (stage.kind != stage_kind::loader) continue;
    if (!probe) return fail(failure(probe.error()).within(reading_stage_step(stage)));
    const auto word = probe->first_word;
    if (word == SECURE_TAG || word == SECURE_TAG_QVSS) flag = SIGN_FLAG_SIGNED;
  }
  return flag;
}

// Each stage's data follows the entry table and the stage before it, padded to whole pages.
result<std::vector<planned_stage>> lay_out(std::span<const opened_stage> stages) {
  std::vector<planned_stage> planned;
  // Entries take up room before any data, so the first offset depends on the number of stages of
  // all kinds.
  std::uint64_t offset = HEAD_SIZE + ENTRY_SIZE * stages.size();
  for (const auto& [stage, probe, file] : stages) {
    if (!probe) return fail(failure(probe.error()).within(reading_stage_step(stage)));
    const std::uint64_t data_size = align(probe->size, PAGE_SIZE);
    // Summed in 64 bits so that it cannot wrap: offset 0xFFFFF000 with 0x1000 bytes of data
    // already gives 0x100000000 and is refused. Passing this check is what makes the narrowing
    // casts below lossless.
    if (offset + data_size + CRC_SIZE > UINT32_MAX) return fail(msg::IMAGE_TOO_LARGE);
    loader_entry entry;
    entry.type = entry_type_of(stage.kind);
    entry.name = stage.name;
    entry.data_offset = static_cast<std::uint32_t>(offset);
    entry.data_size = static_cast<std::uint32_t>(data_size);
    planned.push_back({stage.kind, stage.path, entry});
    offset += data_size;
  }
  return planned;
}

}  // namespace

result<std::vector<job_stage>> stages_of(const pack_job& job) {
  if (job.in_entry471.size() > MAX_STAGES_OF_A_KIND) return fail(format_message(msg::TOO_MANY_STAGES, "471"));
  if (job.in_entry472.size() > MAX_STAGES_OF_A_KIND) return fail(format_message(msg::TOO_MANY_STAGES, "472"));
  std::vector<job_stage> stages;
  const auto add = [&](stage_kind kind, const std::string& path, const std::string& name) -> result<void> {
    auto units = encode_name(name);
    if (!units) return fail(format_message(msg::NAME_NOT_STORABLE, escaped(path).c_str()));
    stages.push_back({kind, path, *units});
    return {};
  };
  for (const auto& path : job.in_entry471) QV_TRY(add(stage_kind::k471, path, stage_name_of(path)));
  for (const auto& path : job.in_entry472) QV_TRY(add(stage_kind::k472, path, stage_name_of(path)));
  // The bound on i keeps the index inside LOADER_NAMES; loader stages past it are left out here
  // without a failure.
  for (std::size_t i = 0; i < job.in_loader_entry.size() && i < MAX_LOADER_STAGES; ++i) {
    QV_TRY(add(stage_kind::loader, job.in_loader_entry[i], LOADER_NAMES[i]));
  }
  return stages;
}

result<pack_plan> plan_pack(const pack_job& job, const pack_header_values& values, std::span<const opened_stage> stages) {
  const auto sign_flag = QV_TRY(sign_flag_of(stages));
  loader_header h;
  // The conditional takes the whole || as its condition: created heads or a third loader stage
  // each give LDR_TAG.
  h.tag = job.need_create_head || job.in_loader_entry.size() > 2 ? LDR_TAG : BOOT_TAG;
  h.version = values.version;
  h.release = values.release;
  h.chip = static_cast<std::int32_t>(values.chip);
  set_entry_groups(h, job.in_entry471.size(), job.in_entry472.size(), job.in_loader_entry.size());
  h.sign_flag = sign_flag;
  h.rc4_flag = static_cast<std::uint8_t>(job.in_rc4_flag);
  h.rc4_471_flag = static_cast<std::uint8_t>(job.in_471_rc4);
  return pack_plan{h, lay_out(stages), job.in_471_rc4 == 1};
}

}  // namespace ldr
