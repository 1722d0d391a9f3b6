/*
 * Runs image edits on bytes in memory and hands the new image back. Each wrapper checks the tag,
 * then gives `edited` a planner; edit_image gets its output from the opener, and memory_output
 * appends what is written to the optional that `edited` returns. A step that fails ends the call
 * with its error, and bytes collected so far are dropped.
 */
#include "memory_edits.h"

#include <memory>

#include "cert_stage.h"
#include "image_edit.h"
#include "image_format.h"
#include "version_change.h"

namespace ldr::test {
namespace {

// Collects the new image; nothing to commit.
class memory_output final : public edit_output {
 public:
  explicit memory_output(byte_vector& bytes) : bytes_(bytes) {}
  result<void> write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  result<void> commit() override { return {}; }

 private:
  // Borrowed, so the vector must outlive the output.
  byte_vector& bytes_;
};

}  // namespace

result<std::optional<byte_vector>> edited(std::span<const std::uint8_t> image, const edit_planner& plan,
                                          const std::function<void()>& on_checked) {
  std::optional<byte_vector> edited_image;
  const output_opener collect = [&]() -> result<std::unique_ptr<edit_output>> {
    // emplace() puts an empty vector into the optional, so a run that opens no output returns
    // none, which differs from an image of no bytes.
    return std::make_unique<memory_output>(edited_image.emplace());
  };
  QV_TRY(edit_image(memory_image(image), plan, collect, {"checking the image", "writing the new image"}, on_checked));
  return edited_image;
}

result<byte_vector> insert_cert(std::span<const std::uint8_t> image, std::span<const std::uint8_t> cert) {
  QV_TRY(check_image_tag(image));
  QV_TRY(check_cert(cert, cert.size()));
  const edit_planner plan = [&](const image_reader& source) -> result<std::optional<image_edit>> {
    return plan_cert_insert(source, cert);
  };
  auto inserted = QV_TRY(edited(image, plan));
  return std::move(inserted).value();  // an insertion always writes
}

result<std::optional<byte_vector>> delete_cert(std::span<const std::uint8_t> image) {
  QV_TRY(check_image_tag(image));
  return edited(image, plan_cert_delete);
}

result<version_change> change_version(std::span<const std::uint8_t> image, std::uint32_t new_version) {
  QV_TRY(check_image_tag(image));
  std::uint32_t old_version = 0;
  // `edited` returns only the new bytes, so the planner passes the old version out through the
  // captured variable, which is set by the time `edited` succeeds.
  const edit_planner plan = [&](const image_reader& source) -> result<std::optional<image_edit>> {
    auto planned = QV_TRY(plan_version_change(source, new_version));
    old_version = planned.old_version;
    return std::move(planned.edit);
  };
  auto changed = QV_TRY(edited(image, plan));
  return version_change{old_version, std::move(changed).value()};  // a version change always writes
}

}  // namespace ldr::test
