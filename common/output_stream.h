#pragma once
// Writing a program's product to an output stream (standard output, a pipe, a file the shell
// opened): a write that did not arrive is a failure, never a status 0.
#include <ostream>
#include <string_view>

#include "result.h"

namespace qv {

// Writes `text` to `out` and flushes it. Fails with "cannot write NAME: REASON" when anything
// written to the stream so far did not arrive, with the system's reason for the write that failed
// when it was this one ("No space left on device" for a full disk or /dev/full).
result<void> write_and_flush(std::ostream& out, std::string_view text, std::string_view name);

}  // namespace qv
