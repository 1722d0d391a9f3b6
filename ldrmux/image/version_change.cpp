#include "version_change.h"

#include "image_format.h"
#include "le_codec.h"
#include "messages.h"

namespace ldr {

result<version_change_plan> plan_version_change(const image_reader& image, std::uint32_t new_version) {
  QV_TRY(check_image_tag(image));
  if (image.size() < HEAD_SIZE + CRC_SIZE) return fail(checked_failure(image, {msg::HEADER_TRUNCATED, {}}));
  std::array<std::uint8_t, HEAD_SIZE> head{};
  QV_TRY(image.read_at(0, head));
  loader_header header = decode_header(head);
  const std::uint32_t old_version = header.version;
  header.version = new_version;
  const auto encoded = encode_header(header);
  image_edit edit;
  edit.patches.push_back({0, byte_vector(encoded.begin(), encoded.end())});
  edit.pieces.push_back(old_range{0, image.size() - CRC_SIZE});
  return version_change_plan{old_version, std::move(edit)};
}

result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version) {
  const auto plan = QV_TRY(plan_version_change(memory_image(image), new_version));
  return version_change{plan.old_version, QV_TRY(apply_edit(image, plan.edit))};
}

}  // namespace ldr
