#pragma once
// The one shape of the commands that work on the image files their options name (unpack,
// change_ver, ins_cert, del_cert): the options parsed, the start line, the body, and then the
// body's failure or the ok line. The body reads its options once into a record of its own,
// failing with "missing option --X" for a needed one that was not given, checks that its inputs
// exist, says its lines on standard output and its warnings on standard error.
#include "command.h"
#include "ldr_types.h"
#include "options.h"

namespace ldr {

struct file_command {
  const char* word;
  const parser_def& parser;
  const char* start_line;
  result<void> (*body)(const parsed_options& options, const line_sink& say, const line_sink& warn);
  const char* ok_line;
};

command_status run_file_command(const file_command& command, command_args args, command_io io);

}  // namespace ldr
