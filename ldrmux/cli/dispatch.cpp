#include <algorithm>
#include <cctype>

#include "command.h"
#include "command_checks.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

const command_row* const commands[] = {&pack_command,     &unpack_command,   &change_ver_command,
                                       &ins_cert_command, &del_cert_command, &info_command};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

command_status run_command(const command_row& command, command_args args, command_io io) {
  if (command.run != nullptr) return command.run(args, io);
  auto options = parse_options(*command.parser, args, io);
  if (!options) return options.error();
  say(io.out, command.start_line);
  const auto done = [&]() -> result<void> {
    QV_TRY(check_needed_options(*options, command.needed));
    QV_TRY(check_paths_exist(*options, command.existing));
    return command.body(*options, printing_to(io.out), warning_to(io.err, command.word));
  }();
  if (done) {
    say(io.out, command.ok_line);
  } else {
    report_failure(io, command.word, done.error());
  }
  return command_status::finished;
}

command_status run_ldrmux(command_args args, command_io io) {
  if (args.empty()) {
    for (const char* line : msg::USAGE) say(io.out, line);
    return command_status::finished;
  }
  const std::string word = lower(args.front());
  for (const auto* command : commands) {
    if (word == command->word) return run_command(*command, args.subspan(1), io);
  }
  // Any other first argument is the start of a pack: a job file or pack options.
  return run_command(pack_command, args, io);
}

}  // namespace ldr
