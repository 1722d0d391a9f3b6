#include "loader_file.h"

namespace ldr {

result<qv::input_file> open_image_to_change(const std::string& path) {
  return qv::input_file::open(path_from_utf8(path), qv::edit_lock::wait);
}

result<void> replace_with_edit(const qv::input_file& image, const image_edit& edit,
                               const std::function<void()>& on_checked) {
  const file_image source(image);
  auto out = atomic_file::replace(image);
  // A bad checksum is reported before a file that cannot be written, as it is found first.
  if (!out) return fail(checked_failure(source, out.error()));
  if (auto applied = apply_edit(source, edit, [&](std::span<const std::uint8_t> bytes) { return out->write(bytes); });
      !applied) {
    return applied;
  }
  on_checked();
  return out->commit();
}

}  // namespace ldr
