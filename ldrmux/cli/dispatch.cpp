#include <optional>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "command.h"
#include "command_words.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

const command_row* const commands[] = {&pack_command,     &unpack_command,   &change_ver_command,
                                       &ins_cert_command, &del_cert_command, &info_command};

const command_row* command_named(std::string_view word) {
  for (const auto* command : commands) {
    if (qv::equals_ignoring_case(word, command->word)) return command;
  }
  return nullptr;
}

// "'unpack'" or "'info' or 'ins_cert'".
std::string quoted_alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "'" : "' or '") + words[i];
  return text + "'";
}

// A first argument that is neither a command nor the start of a pack, but what a user types when
// looking for a command: "help", or a command word with a typo. Pack would only answer that it
// does not know the argument.
std::optional<command_status> answer_lost_user(const std::string& first, command_io io) {
  if (first.starts_with('-')) return std::nullopt;
  if (qv::equals_ignoring_case(first, "help")) {
    say(io.out, msg::COMMAND_LIST);  // asked for, like --help: an answer, not a fault
    return command_status::finished;
  }
  std::vector<const char*> words;
  for (const auto* command : commands) words.push_back(command->word);
  const auto meant = nearest_words(first, words);
  if (meant.empty()) return std::nullopt;
  say(io.err, format_message(msg::DID_YOU_MEAN, escaped(first).c_str(), quoted_alternatives(meant).c_str()));
  return command_status::bad_usage;
}

}  // namespace

command_status run_ldrmux(command_args args, command_io io) {
  if (args.empty()) {
    for (const char* line : msg::USAGE) say(io.out, line);
    return command_status::finished;
  }
  if (const auto* command = command_named(args.front())) return command->run(args.subspan(1), io);
  if (const auto answered = answer_lost_user(args.front(), io)) return *answered;
  // Any other first argument is the start of a pack: a job file or pack options.
  return pack_command.run(args, io);
}

}  // namespace ldr
