/*
 * Reads a device size with the kernel number parser, refusing zero and negative results.
 */
#include "device_size.h"

#include "mtdparts.h"

namespace zonewright {

std::optional<std::int64_t> ParseDeviceSize(std::string_view text) {
  const auto size = ParseKernelNumber(text);
  if (!size || *size <= 0) return std::nullopt;
  return size;
}

}  // namespace zonewright
