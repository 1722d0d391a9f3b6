#pragma once
// What every command shares: its arguments, its output streams, how it ended, and its row in the
// command table.
#include <ostream>
#include <span>
#include <string>

#include "ldr_types.h"

namespace ldr {

// How a command ended, which main turns into the exit status: `finished` (0) when the work was
// done whole; `failed` (1) when the command ended with a failure message, or did its work but
// could not do all of it (an ID block digest that could not be computed), or, for info, when an
// image failed a check; `bad_usage` (2) for the command line itself (the option parser's errors,
// an unknown command word).
enum class command_status { finished, failed, bad_usage };

struct command_io {
  std::ostream& out;  // every message of the command
  std::ostream& err;  // the option parser's errors
};

using command_args = std::span<const std::string>;

// A command as a row of the command table: its word and the whole command, from its arguments
// (after the word) to its status.
struct command_row {
  const char* word;  // compared with the first argument in any letter case
  command_status (*run)(command_args args, command_io io);
};

extern const command_row pack_command;
extern const command_row unpack_command;
extern const command_row change_ver_command;
extern const command_row ins_cert_command;
extern const command_row del_cert_command;
extern const command_row info_command;

// The dispatcher: picks the command from the first argument (the program name is not included).
command_status run_ldrmux(command_args args, command_io io);

}  // namespace ldr
