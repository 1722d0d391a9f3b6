/*
 * Opens and probes the stage files, then streams a planned image as header, entries, stage data
 * and checksum. The list from open_stages serves the planning first and then, with its files still
 * open, write_pack, which matches it to the planned stages by index. The output goes through
 * image_writer, and an error on the way returns before its commit.
 */
#include "pack_writer.h"

#include <algorithm>

#include "checksum.h"
#include "cipher.h"
#include "le_codec.h"
#include "message_format.h"
#include "messages.h"
#include "page_aligned.h"

namespace ldr {
namespace {

// The image file being written, with the checksum kept up to date over every byte written.
class image_writer {
 public:
  explicit image_writer(atomic_file file) : file_(std::move(file)) {}
  result<void> write(std::span<const std::uint8_t> data) {
    crc_ = do_crc32(data, crc_);
    return file_.write(data);
  }
  result<void> finish() {
    std::uint8_t crc_bytes[CRC_SIZE];
    // Written straight to the file, not through write, so the checksum does not cover itself.
    put_le<std::uint32_t>(crc_bytes, 0, crc_);
    QV_TRY(file_.write(crc_bytes));
    return file_.commit();
  }

 private:
  atomic_file file_;
  std::uint32_t crc_ = 0;
};

// A file under four bytes is no error, it just has no first word. The read must leave the file's
// position at the start, where write_stage_data begins reading.
result<stage_probe> probe(qv::input_file& file) {
  stage_probe found{file.size(), std::nullopt};
  std::uint8_t head[4];
  if (file.size() >= sizeof head) {
    QV_TRY(file.read_at(0, head));
    found.first_word = get_le<std::uint32_t>(std::span<const std::uint8_t>(head), 0);
  }
  return found;
}

result<qv::input_file> open_stage(const std::string& path) {
  const auto native = path_from_utf8(path);
  if (qv::probe_path(native).kind == qv::path_kind::nothing) {
    return fail(format_message(msg::NOT_EXISTED, escaped(path).c_str()));
  }
  return qv::input_file::open(native);
}

// The stage file is read, padded, enciphered and written a piece at a time: no whole-stage copy.
result<void> write_stage_data(image_writer& writer, const planned_stage& stage, qv::input_file& file,
                              bool plain_471_472, qv::page_aligned_bytes& buffer) {
  stage_cipher cipher(stage.kind, plain_471_472, stage.entry.data_size);
  std::uint64_t read_total = 0;
  // Counts down the planned size, not the file's: with 4096 planned and 3000 bytes in the file, a
  // single piece takes 3000 bytes and 1096 zeros.
  for (std::uint64_t left = stage.entry.data_size; left > 0;) {
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    const std::size_t got = QV_TRY(file.read(piece));
    // The buffer is reused and enciphered in place, so an unfilled tail would otherwise carry old
    // bytes into the image.
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(got), piece.end(), std::uint8_t{0});
    read_total += got;
    cipher.apply(piece);
    QV_TRY(writer.write(piece));
    left -= piece.size();
  }
  // One read past the planned data finds a file that outgrew it; growth or shrinkage within the
  // padding shows in read_total instead.
  std::uint8_t beyond = 0;
  const std::size_t more = QV_TRY(file.read(std::span(&beyond, 1)));
  if (read_total != file.size() || more != 0) {
    return fail(format_message(msg::STAGE_CHANGED, escaped(stage.path).c_str()));
  }
  return {};
}

// Small stages need no full-size piece buffer: each page of it costs a fault at start.
qv::page_aligned_bytes piece_buffer(std::span<const planned_stage> stages) {
  std::uint64_t largest = 0;
  for (const auto& stage : stages) largest = std::max<std::uint64_t>(largest, stage.entry.data_size);
  // The size is zero only when every stage is empty, and then the piece loop never runs.
  return qv::page_aligned_bytes(static_cast<std::size_t>(std::min<std::uint64_t>(largest, IMAGE_PIECE_SIZE)));
}

}  // namespace

std::vector<opened_stage> open_stages(std::vector<job_stage> stages) {
  std::vector<opened_stage> opened;
  opened.reserve(stages.size());
  for (auto& stage : stages) {
    auto file = open_stage(stage.path);
    if (!file) {
      // A failed stage keeps its place in the list, so indexes still match the job's order and the
      // plan can report the error.
      opened.push_back({std::move(stage), fail(file.error()), std::nullopt});
      continue;
    }
    auto found = probe(*file);
    opened.push_back({std::move(stage), std::move(found), std::move(*file)});
  }
  return opened;
}

result<void> write_pack(const pack_plan& plan, std::span<opened_stage> stages, const std::string& output,
                        const line_sink& progress) {
  image_writer writer(QV_TRY(atomic_file::create(path_from_utf8(output))));
  QV_TRY(writer.write(encode_header(plan.header)));
  progress(msg::WRITING_ENTRY);
  if (!plan.stages) return fail(plan.stages.error());
  // All entries go before any data, and the data follows in the same order, because the entries
  // already hold the planned offsets.
  for (const auto& stage : *plan.stages) QV_TRY(writer.write(encode_entry(stage.entry)));
  qv::page_aligned_bytes buffer = piece_buffer(*plan.stages);
  for (std::size_t i = 0; i < plan.stages->size(); ++i) {
    const auto& stage = (*plan.stages)[i];
    progress(format_message(msg::WRITING_STAGE, escaped(stage.path).c_str()));
    // The file is used unchecked: `stages` must be the very list the plan was made from, in the
    // same order and with its files still open.
    QV_TRY_IN("writing stage file " + escaped(stage.path),
              write_stage_data(writer, stage, *stages[i].file, plan.plain_471_472, buffer));
    stages[i].file.reset();  // done with it: an image of many stages holds few files open
  }
  progress(msg::WRITING_CRC);
  return writer.finish();
}

}  // namespace ldr
