#pragma once
// Printing message lines: every message of a command is one line on its output stream.
#include <ostream>
#include <string>

#include "message_text.h"

namespace ldr {

// printf-style formatting of a fixed message text.
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void say(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

// A text from outside (an argument, a path from a job file, a stage name from an image) made safe
// to print on one line: control characters are escaped.
inline std::string escaped(const std::string& text) { return qv::escape_for_message(text); }

}  // namespace ldr
