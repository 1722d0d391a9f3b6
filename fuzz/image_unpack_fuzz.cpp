// Loader images from anywhere: the checks, the header and entry decoding, and the unpack plan with
// what its writer would read and decipher, all in memory. Every file the plan names, under the name
// rules of either system, must lie directly in the output directory, and every range it reads must
// lie within the image; the one pass reads every byte once. (info's report on the same images: image_info_fuzz.)
#include <string>
#include <vector>

#include "cipher.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "image_input.h"
#include "unpack_plan.h"

namespace {

// A name that the writer creates inside the output directory: one plain component.
bool is_direct_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

void require_direct(const std::optional<std::string>& file_name) {
  if (file_name) fuzz::require(is_direct_file_name(*file_name), "unpack would write outside its output directory");
}

// The plan is made once; the names it would take on the other system come from the same naming
// rule the plan uses. What the writer does with each planned file, short of the disk, is to read
// its range and decipher it. Hundreds of entries may all name the whole image; deciphering the
// first few reaches every kind of cipher call, the rest would only repeat them.
void check_unpack_plan(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& buffer) {
  constexpr std::size_t DECIPHERED_FILES = 4;
  const ldr::memory_image source(image);
  const auto plan = ldr::plan_unpack(source, ldr::name_rules::posix);
  if (!plan) return;
  for (std::size_t i = 0; i < plan->files.size(); ++i) {
    const auto& file = plan->files[i];
    require_direct(file.file_name);
    require_direct(ldr::unpack_file_name(file.stage_name, ldr::name_rules::windows));
    fuzz::require(file.offset + file.size <= image.size(), "unpack would read past the end of the image");
    if (i >= DECIPHERED_FILES) continue;
    buffer.resize(static_cast<std::size_t>(file.size));
    fuzz::require(source.read_at(file.offset, buffer).has_value(), "a planned range cannot be read");
    ldr::stage_cipher(file.kind, plan->plain_471_472).apply(buffer);
  }
}

// What the one pass reads: the whole image, each byte once, in order, and each named stage's bytes
// as one segment of its own.
void check_read_segments(const std::vector<std::uint8_t>& image) {
  const auto plan = ldr::plan_unpack_before_checksum(ldr::memory_image(image), ldr::name_rules::posix);
  if (!plan) return;
  std::uint64_t at = 0;
  for (const auto& segment : ldr::read_segments(*plan, image.size())) {
    fuzz::require(segment.range.offset == at && segment.range.size > 0, "the pass skips or rereads bytes");
    if (segment.file) {
      const auto& file = plan->files[*segment.file];
      fuzz::require(file.offset == segment.range.offset && file.size == segment.range.size,
                    "a stage is not read as one segment");
    }
    at += segment.range.size;
  }
  fuzz::require(at == image.size(), "the pass does not read the whole image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> image;
  static std::vector<std::uint8_t> buffer;
  fuzz::image_from_input({data, size}, image);
  check_unpack_plan(image, buffer);
  check_read_segments(image);
  return 0;
}
