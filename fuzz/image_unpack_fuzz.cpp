// Loader images from anywhere: the checks, the header and entry decoding, the unpack plan and what
// its writer would write, and info's report in both forms, all in memory. Every file the plan names
// must lie directly in the output directory and every range it reads must lie within the image;
// info's JSON must parse and name a problem whenever the report says the image failed a check.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cipher.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "image_report.h"
#include "image_report_format.h"
#include "le_codec.h"
#include "unpack_plan.h"

namespace {

// Most inputs get a correct checksum appended, so that the fuzzer reaches what lies behind the
// checks; inputs whose first byte is 0 are taken as they are.
std::vector<std::uint8_t> image_from(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0) return {data + 1, data + size};
  std::vector<std::uint8_t> image(data, data + size);
  const std::uint32_t crc = ldr::do_crc32(image);
  image.resize(size + ldr::CRC_SIZE);
  ldr::put_le<std::uint32_t>(image, size, crc);
  return image;
}

// A name that the writer creates inside the output directory: one plain component.
bool is_direct_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// What the writer does with each planned file, short of the disk: read its range and decipher it.
// Hundreds of entries may all name the whole image; deciphering the first few reaches every kind
// of cipher call, the rest would only repeat them.
void check_unpack_plan(const std::vector<std::uint8_t>& image, ldr::name_rules rules) {
  constexpr std::size_t DECIPHERED_FILES = 4;
  const ldr::memory_image source(image);
  const auto plan = ldr::plan_unpack(source, rules);
  if (!plan) return;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < plan->files.size(); ++i) {
    const auto& file = plan->files[i];
    if (file.file_name) fuzz::require(is_direct_file_name(*file.file_name), "unpack would write outside its output directory");
    fuzz::require(file.offset + file.size <= image.size(), "unpack would read past the end of the image");
    if (i >= DECIPHERED_FILES) continue;
    buffer.resize(static_cast<std::size_t>(file.size));
    fuzz::require(source.read_at(file.offset, buffer).has_value(), "a planned range cannot be read");
    ldr::stage_cipher(file.kind, plan->plain_471_472).apply(buffer);
  }
}

void check_info(const std::vector<std::uint8_t>& image) {
  const auto report = ldr::describe_image(ldr::memory_image(image));
  (void)ldr::report_lines(report);
  const auto json = nlohmann::json::parse(ldr::report_json(report), nullptr, false);
  fuzz::require(json.is_object(), "info --json printed no JSON object");
  fuzz::require(json.contains("problems") && json["problems"].is_array(), "info --json has no problem list");
  fuzz::require(report.ok() == json["problems"].empty(), "info's verdict and its problem list disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = image_from(data, size);
  check_unpack_plan(image, ldr::name_rules::posix);
  check_unpack_plan(image, ldr::name_rules::windows);
  check_info(image);
  return 0;
}
