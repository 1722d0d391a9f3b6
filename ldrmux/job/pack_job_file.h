#pragma once
// The pack job from an INI-style job file.
#include <span>
#include <string>

#include "ini_reader.h"
#include "ldr_types.h"
#include "pack_job.h"

namespace ldr {

// The pack job a job file describes (input_from_ini set). On failure the error is the reader's
// text naming the missing section or key or the faulty value; the caller wraps it in "read ini
// exception,%s!".
result<pack_job> pack_job_from_ini(const ini_reader& ini);

// Reads the job file at `path`, in any encoding job_file_text knows, into a pack job, as above,
// with `job_file` set; a syntax error names the faulty line. A file that exists but cannot be read
// reads as empty, and the failure's step says why.
result<pack_job> read_pack_job_file(const std::string& path);

}  // namespace ldr
