#pragma once
// The two forms of a comparison of two images (info --compare): lines for people, one JSON object
// for scripts.
#include <string>
#include <vector>

#include "image_compare.h"

namespace ldr {

// The "loader=" lines of both images, a line per header field that differs and per stage, and a
// verdict line; for a comparison that could not be made, its failure as the last line.
std::vector<std::string> comparison_lines(const std::string& first, const std::string& second,
                                          const result<image_comparison>& comparison);

// The same as one indented JSON object (see the README for its keys), without a final newline.
std::string comparison_json(const std::string& first, const std::string& second,
                            const result<image_comparison>& comparison);

}  // namespace ldr
