#pragma once
// Printing message lines: every message of a command is one line on its output stream.
#include <ostream>
#include <string>

#include "ldr_types.h"
#include "message_format.h"

namespace ldr {

inline void say(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

// A line sink that prints each line on `out`.
inline line_sink printing_to(std::ostream& out) {
  return [&out](const std::string& line) { say(out, line); };
}

}  // namespace ldr
