#pragma once
// The pack job from an INI-style job file.
#include <string>

#include "command.h"
#include "ldr_types.h"
#include "pack_job.h"

namespace ldr {

// True when the arguments after the command word name a job file: exactly one argument, a file
// or directory exists at that path, and its last component ends with ".ini" in any letter case.
bool is_job_file_invocation(command_args args);

// Reads the job file at `path` into a pack job (input_from_ini set). On failure the error is the
// reader's text naming the missing section or key or the faulty line; the caller wraps it in
// "read ini exception,%s!". A file that exists but cannot be opened reads as empty.
result<pack_job> read_pack_job_file(const std::string& path);

}  // namespace ldr
