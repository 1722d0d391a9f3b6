#include "unpack_writer.h"

#include <algorithm>

#include "cipher.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

result<void> write_file(const image_reader& image, const unpack_file& planned, stage_cipher cipher,
                        const qv::output_directory& dir, byte_vector& buffer) {
  auto file = QV_TRY(atomic_file::create_entry(dir, *planned.file_name));
  for (std::uint64_t at = 0; at < planned.size;) {
    const auto piece =
        std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), planned.size - at)));
    QV_TRY(image.read_at(planned.offset + at, piece));
    cipher.apply(piece);
    QV_TRY(file.write(piece));
    at += piece.size();
  }
  return file.commit();
}

}  // namespace

result<void> write_unpacked(const image_reader& image, const unpack_plan& plan, const qv::output_directory& dir,
                            const line_sink& say) {
  // One buffer for every file, no larger than the largest file needs: a small image costs no
  // whole piece.
  std::uint64_t largest = 0;
  for (const auto& planned : plan.files) largest = std::max(largest, planned.size);
  byte_vector buffer(static_cast<std::size_t>(std::min<std::uint64_t>(largest, IMAGE_PIECE_SIZE)));
  for (const auto& planned : plan.files) {
    say(format_message(msg::UNPACKING_STAGE, escaped(planned.stage_name).c_str()));
    if (!planned.file_name) {
      say(format_message(msg::UNSAFE_NAME_SKIPPED, escaped(planned.stage_name).c_str()));
      continue;
    }
    QV_TRY_IN("writing stage " + escaped(planned.stage_name) + " to " + escaped(*planned.file_name),
              write_file(image, planned, stage_cipher(planned.kind, plan.plain_471_472), dir, buffer));
  }
  return {};
}

}  // namespace ldr
