#pragma once
// The two forms of an image report: lines for people, one JSON object for scripts.
#include <optional>
#include <string>
#include <vector>

#include "image_report.h"

namespace ldr {

// The report as text lines, ending with a verdict line.
std::vector<std::string> report_lines(const image_report& report);

// What info prints for the image at `loader`: its "loader=" line, for a file that is no loader
// image a line saying so, then the report's lines.
std::vector<std::string> loader_lines(const std::string& loader, const image_report& report);

// The report of the image at `loader` as one JSON object (see the README for its keys), its first
// key "loader" holding the path, indented, without a final newline.
std::string report_json(const std::string& loader, const image_report& report);

// The same object as one line of JSON, without a newline, for a run over several images (one line each).
std::string report_json_line(const std::string& loader, const image_report& report);

// A stage kind as reports name it: "471", "472", "loader".
const char* kind_text(stage_kind kind);

// The header tag as four characters; bytes that are not printable ASCII are shown as \xNN.
std::string tag_text(std::uint32_t tag);

}  // namespace ldr
