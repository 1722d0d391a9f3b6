#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "command.h"
#include "messages.h"
#include "report.h"

namespace ldr {
namespace {

struct command_entry {
  const char* word;
  command_status (*run)(command_args, command_io);
};

constexpr command_entry commands[] = {
    {"pack", run_pack},         {"unpack", run_unpack},     {"change_ver", run_change_ver},
    {"ins_cert", run_ins_cert}, {"del_cert", run_del_cert}, {"info", run_info},
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

command_status dispatch(command_args args, command_io io) {
  if (args.empty()) {
    for (const char* line : msg::USAGE) say(io.out, line);
    return command_status::finished;
  }
  const std::string word = lower(args.front());
  for (const auto& command : commands) {
    if (word == command.word) return command.run(args.subspan(1), io);
  }
  // Any other first argument is the start of a pack: a job file or pack options.
  return run_pack(args, io);
}

}  // namespace

// Every input is checked by its size before it is read, so running out of memory is not expected;
// should it happen all the same, the command still ends with a message line.
command_status run_ldrmux(command_args args, command_io io) {
  try {
    return dispatch(args, io);
  } catch (const std::exception& error) {
    say(io.out, format_message(msg::UNEXPECTED_FAILURE, error.what()));
    return command_status::finished;
  }
}

}  // namespace ldr
