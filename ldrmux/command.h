#pragma once
// What every command shares: its arguments, its output streams and how it ended.
#include <ostream>
#include <span>
#include <string>

namespace ldr {

// How a command ended. Failures of the work itself are messages and still `finished`; the option
// parser's own errors are `bad_usage`; `check_failed` is info's report of an image that failed a
// check. main turns them into the exit status.
enum class command_status { finished, check_failed, bad_usage };

struct command_io {
  std::ostream& out;  // every message of the command
  std::ostream& err;  // the option parser's errors
};

using command_args = std::span<const std::string>;

command_status run_pack(command_args args, command_io io);
command_status run_unpack(command_args args, command_io io);
command_status run_change_ver(command_args args, command_io io);
command_status run_ins_cert(command_args args, command_io io);
command_status run_del_cert(command_args args, command_io io);
command_status run_info(command_args args, command_io io);

// The dispatcher: picks the command from the first argument (the program name is not included).
command_status run_ldrmux(command_args args, command_io io);

}  // namespace ldr
