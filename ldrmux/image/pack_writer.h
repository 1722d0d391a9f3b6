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

// The stage files, open from their probe until the writer is done with them.
struct opened_stages {
  std::vector<result<stage_probe>> probes;  // one per stage: what it held, or why it cannot be read
  std::vector<std::optional<qv::input_file>> files;  // the open file where the probe succeeded
};

// Opens and probes every stage file, in order: "X is not existed" for a file that is not there.
opened_stages open_stages(std::span<const job_stage> stages);

// Writes the image of `plan` to `output` and reports its progress: "writing entry..." once the
// header is written, "writing X" before each stage, "writing crc..." before the checksum. A stage
// file that is not as it was probed ends the pack with "X changed while packing".
result<void> write_pack(const pack_plan& plan, opened_stages& opened, const std::string& output,
                        const line_sink& progress);

}  // namespace ldr
