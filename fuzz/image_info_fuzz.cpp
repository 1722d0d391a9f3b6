// info on loader images from anywhere, in memory: the report in both forms. The JSON must always
// parse, hold a problem list, and name a problem exactly when the report says the image failed a
// check.
#include <nlohmann/json.hpp>
#include <vector>

#include "fuzz_support.h"
#include "image_format.h"
#include "image_input.h"
#include "image_report.h"
#include "image_report_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> image;
  fuzz::image_from_input({data, size}, image);
  const auto report = ldr::describe_image(ldr::memory_image(image));
  (void)ldr::report_lines(report);
  const auto json = nlohmann::json::parse(ldr::report_json("loader.img", report), nullptr, false);
  fuzz::require(json.is_object(), "info --json printed no JSON object");
  fuzz::require(json.contains("problems") && json["problems"].is_array(), "info --json has no problem list");
  fuzz::require(report.ok() == json["problems"].empty(), "info's verdict and its problem list disagree");
  return 0;
}
