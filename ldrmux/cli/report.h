#pragma once
// Printing message lines: every message of a command is one line on its output stream.
#include <ostream>
#include <string>

#include "command.h"
#include "ldr_types.h"
#include "message_format.h"

namespace ldr {

inline void say(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

// A line sink that prints each line on `out`.
inline line_sink printing_to(std::ostream& out) {
  return [&out](const std::string& line) { say(out, line); };
}

// A line sink for a command's warnings: each line on `err` as "ldrmux WORD: warning: LINE", where
// scripts reading the command's messages on standard output do not see it.
inline line_sink warning_to(std::ostream& err, const char* word) {
  return [&err, word](const std::string& line) { say(err, std::string("ldrmux ") + word + ": warning: " + line); };
}

// A failure of a command: its message is the command's last line on `out`, exactly as fixed;
// the steps it was found in go to `err` as one line, "ldrmux WORD: while STEP: STEP", so that
// it can be traced without changing what scripts read on `out`.
inline void report_failure(command_io io, const char* word, const failure& found) {
  say(io.out, found.message);
  if (found.steps.empty()) return;
  say(io.err, std::string("ldrmux ") + word + ": while " + found.steps_text());
}

}  // namespace ldr
