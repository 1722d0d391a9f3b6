// Loader images from anywhere: the checks, the header and entry decoding, a whole unpack into a
// scratch directory, and info in both forms. Every file the unpack writes must lie directly in its
// output directory; info's JSON must parse and name a problem whenever its status says the image
// failed a check.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cipher.h"
#include "command.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "le_codec.h"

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

void check_only_direct_files(const std::filesystem::path& out) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzz::scratch_dir())) {
    const auto& path = entry.path();
    if (path == out || path.filename() == "loader.img") continue;
    fuzz::require(path.parent_path() == out && entry.is_regular_file(), "unpack wrote outside its output directory");
  }
}

void check_info(const std::string& loader) {
  std::ostringstream text, json_text, errors;
  const std::vector<std::string> args = {"--loader", loader};
  const std::vector<std::string> json_args = {"--loader", loader, "--json"};
  const auto text_status = ldr::run_info(args, {text, errors});
  const auto json_status = ldr::run_info(json_args, {json_text, errors});
  fuzz::require(text_status == json_status, "info's two forms ended differently");
  fuzz::require(json_status != ldr::command_status::bad_usage && errors.str().empty(), "info refused its arguments");
  const auto report = nlohmann::json::parse(json_text.str(), nullptr, false);
  fuzz::require(report.is_object(), "info --json printed no JSON object");
  fuzz::require(report.contains("problems") && report["problems"].is_array(), "info --json has no problem list");
  const bool failed = json_status == ldr::command_status::check_failed;
  fuzz::require(failed == !report["problems"].empty(), "info's status and its problem list disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = image_from(data, size);
  if (ldr::check_image(image)) {
    if (auto layout = ldr::decode_layout(image)) {
      for (const auto& located : layout->entries) (void)ldr::decode_name(located.entry.name);
    }
  }

  fuzz::clear_scratch();
  const auto out = fuzz::scratch_dir() / "out";
  std::filesystem::create_directory(out);
  fuzz::write_file(fuzz::scratch_dir() / "loader.img", image);
  const std::vector<std::string> args = {"--loader", (fuzz::scratch_dir() / "loader.img").string(), "--output",
                                         out.string()};
  std::ostringstream messages;
  ldr::run_unpack(args, {messages, messages});
  check_only_direct_files(out);
  check_info((fuzz::scratch_dir() / "loader.img").string());
  return 0;
}
