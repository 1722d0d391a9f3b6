#include "unpack_plan.h"

namespace ldr {

result<unpack_plan> plan_unpack(const image_reader& image, name_rules rules) {
  QV_TRY(check_image(image));
  const auto layout = QV_TRY(decode_layout(image));
  unpack_plan plan{layout.header.rc4_471_flag != 0, {}};
  for (const auto& located : layout.entries) {
    const std::string name = decode_name(located.entry.name);
    const std::uint64_t begin = std::min<std::uint64_t>(located.entry.data_offset, image.size());
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{located.entry.data_offset} + located.entry.data_size, image.size());
    std::optional<std::string> file_name;
    if (is_usable_stage_name(name, rules)) file_name = name + ".bin";
    plan.files.push_back({name, std::move(file_name), located.kind, begin, end - begin});
  }
  return plan;
}

}  // namespace ldr
