/*
 * Drives a command from its file_command record: an argument error returns before the start line
 * is printed, and a failed body is reported in place of the ok line.
 */
#include "file_command.h"

#include "report.h"

namespace ldr {

command_status run_file_command(const file_command& command, command_args args, command_io io) {
  auto options = parse_options(command.parser, args, io);
  if (!options) return options.error();
  say(io.out, command.start_line);
  const auto done = command.body(*options, printing_to(io.out), warning_to(io.err, command.word));
  if (!done) {
    report_failure(io, command.word, done.error());
    return command_status::failed;
  }
  say(io.out, command.ok_line);
  return command_status::finished;
}

}  // namespace ldr
