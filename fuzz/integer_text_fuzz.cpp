// Integer text from anywhere: never a crash, and every number read is read again from its own
// decimal and hexadecimal forms.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "integer_text.h"
#include "partition_row.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = zonewright::ParseIntegerText(text);
  if (!value) return 0;
  fuzz::require(zonewright::ParseIntegerText(std::to_string(*value)) == value, "decimal form reads differently");
  if (*value >= 0) {
    fuzz::require(zonewright::ParseIntegerText(zonewright::HexText(*value)) == value, "hexadecimal form reads differently");
  }
  return 0;
}
