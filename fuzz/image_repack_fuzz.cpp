// Loader images from anywhere, unpacked in memory with their repack job: the job planned from the
// image, its text read back as pack reads a job file and packed in memory, and the image compared
// with itself (info --compare). A job said to give the image must give it byte for byte, and an
// image compared with itself has no difference.
#include <vector>

#include "fuzz_support.h"
#include "image_compare.h"
#include "image_format.h"
#include "image_input.h"
#include "repack.h"
#include "repack_job_file.h"
#include "unpack_plan.h"

namespace {

void check_repack(const std::vector<std::uint8_t>& image) {
  const ldr::memory_image source(image);
  const auto plan = ldr::plan_unpack(source, ldr::name_rules::posix);
  if (!plan) return;
  const auto layout = ldr::decode_layout(source);
  const auto contents = ldr::unpacked_contents(source, *plan);
  fuzz::require(layout && contents, "an image unpack plans cannot be read for its job");
  const ldr::unpack_place place{"in.img", "out/", "out/in.ini"};
  const auto repack = ldr::plan_repack(*layout, *plan, *contents, image.size(), place);
  const auto job = ldr::job_file_text_of(repack.job, "# fuzz");
  const auto difference = ldr::repack_difference(job.text, ldr::repack_files(*plan, *contents, place.output_dir), source);
  fuzz::require(difference.has_value(), "an image in memory cannot be read");
  if (repack.reason || job.unwritable || *difference) return;
  const auto rebuilt = ldr::pack_in_memory(repack.job, ldr::repack_files(*plan, *contents, place.output_dir));
  fuzz::require(rebuilt && *rebuilt == image, "a job said identical packs other bytes");
}

void check_compare_with_itself(const std::vector<std::uint8_t>& image) {
  const ldr::memory_image source(image);
  const auto compared = ldr::compare_images(source, source);
  if (!compared) return;
  fuzz::require(compared->header.empty() && compared->same_content(), "an image differs from itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> image;
  fuzz::image_from_input({data, size}, image);
  check_repack(image);
  check_compare_with_itself(image);
  return 0;
}
