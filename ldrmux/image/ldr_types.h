#pragma once
// The result and byte types of ldrmux and the file helpers it uses, from the shared helpers; how a
// failure is passed up; where a step sends the lines it has to say on the way.
#include <functional>
#include <string>
#include <utility>

#include "file_io.h"
#include "path_text.h"
#include "result.h"

namespace ldr {
using qv::atomic_file;
using qv::byte_vector;
using qv::fail;
using qv::failure;
using qv::input_file;
using qv::path_from_utf8;
using qv::read_file;
using qv::result;
using qv::utf8_from_path;
using qv::write_file_atomic;

// Progress and notes of a step (the layers below the command line print nothing themselves): the
// command line prints them, or leaves the progress out for a job from a job file.
using line_sink = std::function<void(const std::string& line)>;
}  // namespace ldr
