#pragma once
// What every command shares: its arguments, its output streams, how it ended, and the shape of the
// commands that work on files named by their options.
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

struct parser_def;
class parsed_options;

// A command as a row of the command table. A command that works on the files its options name
// runs in one shape: its options parsed, its start line, the check that every needed option was
// given ("missing option --X") and that something exists at every path it must read ("X is not
// existed"), its body (which says its lines on standard output and its warnings on standard
// error), and then the body's failure or the ok line. Pack and info read their input
// in ways of their own (a job file; a usage error for a missing loader) and have a `run` instead.
struct command_row {
  const char* word;  // compared with the first argument in lower case
  command_status (*run)(command_args args, command_io io);  // the whole command, when it has a shape of its own
  const parser_def* parser;
  const char* start_line;
  std::span<const char* const> needed;    // options without which nothing is done
  std::span<const char* const> existing;  // options that name paths where something must exist
  result<void> (*body)(const parsed_options& options, const line_sink& say, const line_sink& warn);
  const char* ok_line;
};

extern const command_row pack_command;
extern const command_row unpack_command;
extern const command_row change_ver_command;
extern const command_row ins_cert_command;
extern const command_row del_cert_command;
extern const command_row info_command;

// Runs one command with the arguments after its word.
command_status run_command(const command_row& command, command_args args, command_io io);


// The dispatcher: picks the command from the first argument (the program name is not included).
command_status run_ldrmux(command_args args, command_io io);

}  // namespace ldr
