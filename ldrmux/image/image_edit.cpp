#include "image_edit.h"

#include <algorithm>
#include <array>

#include "checksum.h"
#include "le_codec.h"
#include "message_format.h"
#include "messages.h"
#include "page_aligned.h"

namespace ldr {
namespace {

// The patches that fall into a piece of the old image, laid over it; returns the piece's checksum
// after that from `crc`, its checksum before. Only the patched bytes are read again: a checksum of
// equal lengths changes by the checksum of the bytes that differ, moved to where they lie, and that
// is what the checksums of their old and new values, joined to the bytes after them, add up to.
std::uint32_t lay_patches(std::span<std::uint8_t> piece, std::uint64_t piece_offset, std::uint32_t crc,
                          const std::vector<image_patch>& patches) {
  const std::uint64_t piece_end = piece_offset + piece.size();
  for (const auto& patch : patches) {
    const std::uint64_t begin = std::max(patch.offset, piece_offset);
    const std::uint64_t end = std::min(patch.offset + patch.bytes.size(), piece_end);
    if (begin >= end) continue;
    const auto old_bytes = piece.subspan(static_cast<std::size_t>(begin - piece_offset), static_cast<std::size_t>(end - begin));
    const auto new_bytes = std::span<const std::uint8_t>(patch.bytes).subspan(static_cast<std::size_t>(begin - patch.offset), old_bytes.size());
    const std::uint32_t difference = do_crc32(old_bytes) ^ do_crc32(new_bytes);
    crc ^= do_crc32_combine(difference, 0, piece_end - end);
    std::copy(new_bytes.begin(), new_bytes.end(), old_bytes.begin());
  }
  return crc;
}

struct checksum_values {
  std::uint32_t stored;
  std::uint32_t computed;
};

result<void> checksum_verdict(const checksum_values& values) {
  if (values.stored != values.computed) return fail(crc_mismatch_message(values.stored, values.computed));
  return {};
}

// Walks the old image from start to end once: every byte goes into the old checksum, the bytes of
// the ranges asked for also go out, patched, each piece with its checksum (derived from the old
// one: each byte's checksum is computed once). Its own failures are reported within `checking`.
class old_image_walk {
 public:
  using piece_sink = std::function<result<void>(std::span<const std::uint8_t>, std::uint32_t crc)>;

  old_image_walk(const image_reader& image, const std::vector<image_patch>& patches, const std::string& checking)
      : image_(image), patches_(patches), checking_(checking), body_(image.size() - CRC_SIZE),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(body_, IMAGE_PIECE_SIZE))) {}

  // Reads up to the end of `range` (the bytes before it only for the checksum) and hands the
  // range's bytes to `out`.
  result<void> copy(const old_range& range, const piece_sink& out) {
    if (range.offset < at_ || range.offset + range.size > body_) {
      return fail(failure{msg::ENTRY_TABLE_OUT_OF_RANGE, {}}.within(checking_));
    }
    const std::uint64_t end = range.offset + range.size;
    while (at_ < end) {
      const bool wanted = at_ >= range.offset;
      const std::uint64_t stop = wanted ? end : range.offset;
      const auto piece = std::span(buffer_).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), stop - at_)));
      QV_TRY_IN(checking_, image_.read_at(at_, piece));
      const std::uint32_t piece_crc = do_crc32(piece);
      old_crc_ = do_crc32_combine(old_crc_, piece_crc, piece.size());
      if (wanted) QV_TRY(out(piece, lay_patches(piece, at_, piece_crc, patches_)));
      at_ += piece.size();
    }
    return {};
  }

  // Reads the rest: the old checksum as stored and as computed.
  result<checksum_values> finish() {
    QV_TRY(copy({body_, 0}, nullptr));
    std::array<std::uint8_t, CRC_SIZE> stored_bytes{};
    QV_TRY_IN(checking_, image_.read_at(body_, stored_bytes));
    return checksum_values{get_le<std::uint32_t>(stored_bytes, 0), old_crc_};
  }

 private:
  const image_reader& image_;
  const std::vector<image_patch>& patches_;
  const std::string& checking_;
  std::uint64_t body_;
  qv::page_aligned_bytes buffer_;
  std::uint64_t at_ = 0;
  std::uint32_t old_crc_ = 0;
};

// An edit as far as it got once the old image's checksum was computed: the verdict on it and,
// when the image changes, the output holding the new body and the checksum that closes it.
struct checked_edit {
  result<void> old_checksum;
  std::unique_ptr<edit_output> output;  // none when the image stays as it is
  std::uint32_t new_crc = 0;
};

// Streams the new body into `output` in one pass over the old image. The old image's failures
// are reported within the checking step, the output's within the writing step.
result<checked_edit> write_body(const image_reader& image, const image_edit& edit, std::unique_ptr<edit_output> output,
                                const edit_steps& steps) {
  old_image_walk walk(image, edit.patches, steps.checking);
  std::uint32_t new_crc = 0;
  const auto out = [&](std::span<const std::uint8_t> bytes, std::uint32_t bytes_crc) -> result<void> {
    new_crc = do_crc32_combine(new_crc, bytes_crc, bytes.size());
    return qv::within(steps.writing, output->write(bytes));
  };
  for (const auto& piece : edit.pieces) {
    if (const auto* range = std::get_if<old_range>(&piece)) {
      QV_TRY(walk.copy(*range, out));
    } else {
      const auto& bytes = std::get<byte_vector>(piece);
      QV_TRY(out(bytes, do_crc32(bytes)));
    }
  }
  const auto old = QV_TRY(walk.finish());
  return checked_edit{qv::within(steps.checking, checksum_verdict(old)), std::move(output), new_crc};
}

// Plans the edit and writes the new body; stops at the first thing that goes wrong.
result<checked_edit> plan_and_write(const image_reader& image, const edit_planner& plan,
                                    const output_opener& open_output, const edit_steps& steps) {
  auto edit = QV_TRY_IN(steps.checking, plan(image));
  if (!edit) return checked_edit{qv::within(steps.checking, check_image_crc(image)), nullptr};
  auto output = QV_TRY_IN(steps.writing, open_output());
  return write_body(image, *edit, std::move(output), steps);
}

// The failure to report for `found`, which stopped an edit before the old checksum was known: the
// image checks come first, in their order, so a checksum that does not match wins over anything
// found in the header, the entries or the output.
failure in_check_order(const image_reader& image, failure found, const edit_steps& steps) {
  if (auto checksum = check_image_crc(image); !checksum) return std::move(checksum).error().within(steps.checking);
  return found;
}

// Closes the new image with its checksum.
result<void> write_checksum(edit_output& output, std::uint32_t crc) {
  std::array<std::uint8_t, CRC_SIZE> crc_bytes{};
  put_le<std::uint32_t>(crc_bytes, 0, crc);
  return output.write(crc_bytes);
}

// The new image written beside the old one, taking its place on commit.
class replacement_output final : public edit_output {
 public:
  explicit replacement_output(atomic_file file) : file_(std::move(file)) {}
  result<void> write(std::span<const std::uint8_t> bytes) override { return file_.write(bytes); }
  result<void> commit() override { return file_.commit(); }

 private:
  atomic_file file_;
};

}  // namespace

result<void> edit_image(const image_reader& image, const edit_planner& plan, const output_opener& open_output,
                        const edit_steps& steps, const std::function<void()>& on_checked) {
  auto checked = plan_and_write(image, plan, open_output, steps);
  if (!checked) return fail(in_check_order(image, std::move(checked).error(), steps));
  QV_TRY(checked->old_checksum);
  if (!checked->output) {
    on_checked();
    return {};
  }
  QV_TRY_IN(steps.writing, write_checksum(*checked->output, checked->new_crc));
  on_checked();
  return qv::within(steps.writing, checked->output->commit());
}

result<qv::input_file> open_image_to_change(const std::string& path) {
  return qv::input_file::open(path_from_utf8(path), qv::edit_lock::wait);
}

result<void> edit_image_file(const qv::input_file& image, const std::string& name, const edit_planner& plan,
                             const std::function<void()>& on_checked) {
  const output_opener replace_image = [&]() -> result<std::unique_ptr<edit_output>> {
    return std::make_unique<replacement_output>(QV_TRY(atomic_file::replace(image)));
  };
  return edit_image(file_image(image), plan, replace_image, {checking_step(name), writing_step(name)}, on_checked);
}

}  // namespace ldr
