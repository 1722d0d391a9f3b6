#pragma once
// Unpacking, the part that writes: the files of a plan created inside the output directory.
#include <string>

#include "file_io.h"
#include "image_format.h"
#include "ldr_types.h"
#include "unpack_plan.h"

namespace ldr {

// Where unpacking sends what it has to say.
struct unpack_output {
  const qv::output_directory& dir;  // where the files are created
  line_sink say;                    // "unpacking X..." before each stage, and why a stage is skipped
  line_sink warn;                   // a file that several stages are unpacked to (one line each)
};

// Writes every file of `plan` (from plan_unpack_before_checksum) into the output directory, each
// file new whatever stood at its name before. The image is read once, a piece at a time: each stage
// goes, deciphered, into an unnamed temporary file while the checksum is computed, and the files get
// their names, in table order with their lines, only after the checksum matched. A failure leaves the
// files of the stages before the failing one in table order, as writing them one after the other
// would. `checking` is the step a failed checksum or read is found in.
result<void> write_unpacked(const image_reader& image, const unpack_plan& plan, const std::string& checking,
                            const unpack_output& output);

}  // namespace ldr
