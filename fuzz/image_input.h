#pragma once
// The loader image a fuzz input stands for.
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// Most inputs get a correct checksum appended, so that the fuzzer reaches what lies behind the
// checks; an input whose first byte is 0 is taken as it is after that byte. The image is built in
// `image`, whose storage is kept from one input to the next: a fresh allocation per input would
// cost more than the checks themselves under the sanitizers.
void image_from_input(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& image);

}  // namespace fuzz
