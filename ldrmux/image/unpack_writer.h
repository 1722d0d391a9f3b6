#pragma once
// Unpacking, the part that writes: the files of a plan created inside the output directory.
#include "file_io.h"
#include "image_format.h"
#include "ldr_types.h"
#include "unpack_plan.h"

namespace ldr {

// Writes every file of `plan` into `dir`, reading, deciphering and writing each a piece at a time;
// each file is new, whatever stood at its name before. Says "unpacking X..." before each stage
// and why a stage without a usable name is skipped.
result<void> write_unpacked(const image_reader& image, const unpack_plan& plan, const qv::output_directory& dir,
                            const line_sink& say);

}  // namespace ldr
