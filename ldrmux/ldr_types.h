#pragma once
// The result and byte types of ldrmux and the file helpers it uses, from the shared helpers.
#include "file_io.h"
#include "path_text.h"
#include "result.h"

namespace ldr {
using qv::atomic_file;
using qv::byte_vector;
using qv::fail;
using qv::input_file;
using qv::path_from_utf8;
using qv::read_file;
using qv::read_file_prefix;
using qv::result;
using qv::utf8_from_path;
using qv::write_file_atomic;
}  // namespace ldr
