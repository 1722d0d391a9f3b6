#pragma once
// Packing, the part that touches files: each stage file opened once and probed, and the planned
// image streamed into a temporary file beside the output that takes its place only when complete.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "ldr_types.h"
#include "pack_plan.h"

namespace ldr {

// Opens and probes every stage file, in order: "X is not existed" for a file that is not there.
std::vector<opened_stage> open_stages(std::vector<job_stage> stages);

// Writes the image of `plan` to `output` and reports its progress: "writing entry..." once the
// header is written, "writing X" before each stage, "writing crc..." before the checksum. A stage
// file that is not as it was probed ends the pack with "X changed while packing".
result<void> write_pack(const pack_plan& plan, std::span<opened_stage> stages, const std::string& output,
                        const line_sink& progress);

}  // namespace ldr
