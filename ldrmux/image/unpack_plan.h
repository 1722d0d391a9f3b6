#pragma once
// Unpacking, planned from the image alone: the image checked, then one file per entry, named after
// the stage, with the stored bytes it takes and how they are deciphered. Pure: nothing is written
// here (unpack_writer.h writes a plan into a directory), so a plan can be checked without a disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_names.h"
#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

struct unpack_file {
  std::string stage_name;  // as the entry stores it
  // stage_name + ".bin"; none when the name cannot safely name a file in the output directory
  // (the stage is skipped with a message)
  std::optional<std::string> file_name;
  stage_kind kind;
  // The stored bytes: the entry's range, cut at the end of the image (a stage that reaches past it
  // yields the bytes that are there).
  std::uint64_t offset;
  std::uint64_t size;
};

struct unpack_plan {
  bool plain_471_472;  // the image stores its 471 and 472 stages without encipherment
  std::vector<unpack_file> files;  // in entry table order: later files of the same name win
};

// The file a stage is unpacked to under the name rules of a system: the stage name followed by
// ".bin"; none when the name cannot safely name a file directly in the output directory.
std::optional<std::string> unpack_file_name(std::string_view stage_name, name_rules rules);

// Checks the image (tag, format version, checksum) and plans its files under the name rules of the
// system that will hold them.
result<unpack_plan> plan_unpack(const image_reader& image, name_rules rules);

}  // namespace ldr
