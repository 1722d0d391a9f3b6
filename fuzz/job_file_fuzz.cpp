// Job files from anywhere: the INI reader on the text, and the pack job read from it.
#include <string_view>

#include "fuzz_support.h"
#include "ini_reader.h"
#include "pack_job_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto reader = ldr::ini_reader::parse(text);
  if (!reader) return 0;
  (void)reader->has_section("CHIP_NAME");
  (void)reader->get_integer("CODE471_OPTION", "NUM");
  (void)reader->find_yes_no("SYSTEM", "NEWIDB");
  if (auto job = ldr::pack_job_from_ini(*reader)) {
    fuzz::require(job->input_from_ini, "a job from a file must be marked as such");
  }
  return 0;
}
