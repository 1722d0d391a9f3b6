#pragma once
// The job file unpack writes beside the stages (unpack --repack_job): a pack job as INI text that
// any INI reader reads, and the check that packing it gives the image back.
#include <optional>
#include <string>

#include "image_format.h"
#include "ldr_types.h"
#include "pack_job.h"
#include "repack.h"

namespace ldr {

struct repack_job_text {
  std::string text;
  // Why the text does not hold the job as it is: the first value a job file cannot hold (a line
  // break, blanks at either end), none when it holds it whole.
  std::optional<std::string> unwritable;
};

// The job's sections and keys in the order a job file is read, after `first_line` (a comment).
// A percent sign is written %%, so that no reader takes it for a reference.
repack_job_text job_file_text_of(const pack_job& job, const std::string& first_line);

// Reads the job file `text` as pack reads it and packs it in memory from `files`; the reason why
// that does not give the image's bytes (what pack refuses, or the first byte that differs), none
// when it gives them exactly. Fails only when the image cannot be read.
result<std::optional<std::string>> repack_difference(const std::string& text, const job_files& files,
                                                     const image_reader& image);

}  // namespace ldr
