#pragma once
// Printing message lines: every message of a command is one line on its output stream.
#include <ostream>
#include <string>

namespace ldr {

// printf-style formatting of a fixed message text.
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void say(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

// A text taken from a file (a stage name, a path) made safe to print on one line:
// control characters are shown as '?'.
std::string printable(const std::string& text);

}  // namespace ldr
