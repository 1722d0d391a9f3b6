#include "unpack_plan.h"

namespace ldr {

std::optional<std::string> unpack_file_name(std::string_view stage_name, name_rules rules) {
  if (!is_usable_stage_name(stage_name, rules)) return std::nullopt;
  return std::string(stage_name) + ".bin";
}

result<unpack_plan> plan_unpack(const image_reader& image, name_rules rules) {
  QV_TRY(check_image(image));
  const auto layout = QV_TRY(decode_layout(image));
  unpack_plan plan{layout.header.rc4_471_flag != 0, {}};
  plan.files.reserve(layout.entries.size());
  for (const auto& located : layout.entries) {
    const std::string name = decode_name(located.entry.name);
    const std::uint64_t begin = std::min<std::uint64_t>(located.entry.data_offset, image.size());
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{located.entry.data_offset} + located.entry.data_size, image.size());
    plan.files.push_back({name, unpack_file_name(name, rules), located.kind, begin, end - begin});
  }
  return plan;
}

}  // namespace ldr
