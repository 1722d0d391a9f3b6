/*
 * Turns a command's option table into getopt_long's form, runs the scan and gathers the values by
 * option name; usage, help and error texts come from the same table. An option's code is its table
 * index plus FIRST_OPTION_CODE, so a code from the scan leads straight back to its definition.
 * Help, version and errors print their text and end the parse with a status; otherwise the caller
 * gets a parsed_options to query. The scan works on getopt's global variables, so two parses must
 * not run at the same time.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "ascii_case.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

constexpr int HELP_CODE = 'h';
constexpr int NON_OPTION_CODE = 1;  // getopt_long's code for an argument that is no option ("-" mode)
// Above every character value, so a table code cannot be mistaken for 'h', ':', '?' or
// NON_OPTION_CODE.
constexpr int FIRST_OPTION_CODE = 256;

// Choices a and b give "{a,b}"; without choices, the option "loader" gives "LOADER".
std::string metavar(const option_def& option) {
  if (!option.choices.empty()) {
    std::string text = "{";
    for (std::size_t i = 0; i < option.choices.size(); ++i) text += (i ? "," : "") + std::string(option.choices[i]);
    return text + "}";
  }
  return qv::ascii_upper(option.name);
}

std::string invocation(const option_def& option) {
  const std::string flag = std::string("--") + option.name;
  switch (option.kind) {
    case arity::flag: return flag;
    case arity::one: return flag + " " + metavar(option);
    case arity::one_or_more: return flag + " " + metavar(option) + " [" + metavar(option) + " ...]";
  }
  return flag;
}

void print_usage(const parser_def& parser, std::ostream& os) {
  os << "usage: " << parser.prog << " [-h]";
  if (parser.has_version) os << " [--version]";
  for (const auto& option : parser.options) os << " [" << invocation(option) << "]";
  os << '\n';
}

void print_help_line(std::ostream& os, const std::string& left, const std::string& help) {
  constexpr std::size_t column = 24;
  os << "  " << left;
  // Up to 20 characters fit beside the help text: 20 + 2 is below 23, and 2 blanks of padding
  // reach column 24. From 21 on, the help goes on its own line.
  if (left.size() + 2 < column - 1) {
    os << std::string(column - 2 - left.size(), ' ') << help << '\n';
  } else {
    os << '\n' << std::string(column, ' ') << help << '\n';
  }
}

void print_help(const parser_def& parser, std::ostream& os) {
  print_usage(parser, os);
  os << '\n' << parser.description << "\n\noptions:\n";
  print_help_line(os, "-h, --help", "show this help message and exit");
  if (parser.has_version) print_help_line(os, "--version", "show program's version number and exit");
  for (const auto& option : parser.options) print_help_line(os, invocation(option), option.help);
  if (parser.epilog != nullptr) os << '\n' << parser.epilog << '\n';
}

// getopt_long reports an unknown and an ambiguous option alike; say which it was.
std::string describe_rejected(const parser_def& parser, const std::string& arg) {
  if (arg.rfind("--", 0) != 0) return "unrecognized arguments: " + arg;
  // The name without dashes and value: in "--lo=a" the '=' is at 4, so 4 - 2 = 2 characters are
  // taken, "lo".
  const std::string word = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
  std::vector<std::string> matches;
  for (const auto& option : parser.options) {
    // Repeats getopt_long's prefix matching to find the candidates: "--load" fits both "loader"
    // and "loader_ver".
    if (std::string(option.name).rfind(word, 0) == 0) matches.push_back(std::string("--") + option.name);
  }
  if (matches.size() > 1) {
    std::string text = "ambiguous option: --" + word + " could match";
    for (std::size_t i = 0; i < matches.size(); ++i) text += (i ? ", " : " ") + matches[i];
    return text;
  }
  // A single match that was still rejected, with a '=' in it, is a flag that was handed a value.
  if (matches.size() == 1 && arg.find('=') != std::string::npos) {
    return "argument " + matches[0] + ": ignored explicit argument '" + arg.substr(arg.find('=') + 1) + "'";
  }
  return "unrecognized arguments: " + arg;
}

std::string expected_value(const option_def& option) {
  return std::string("argument --") + option.name +
         (option.kind == arity::one_or_more ? ": expected at least one argument" : ": expected one argument");
}

}  // namespace

// A flag that was given has an entry with an empty list, so this returns nullopt for it too; has()
// tells the two cases apart.
std::optional<std::string> parsed_options::value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<std::string> parsed_options::values(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

// For options that take a value only: the dereference relies on a stored list that is not empty,
// which a flag never has.
result<std::string> parsed_options::required(const std::string& name) const {
  if (!has(name)) return fail(format_message(msg::MISSING_OPTION, name.c_str()));
  return *value(name);
}

result<std::vector<std::string>> parsed_options::required_values(const std::string& name) const {
  if (!has(name)) return fail(format_message(msg::MISSING_OPTION, name.c_str()));
  return values(name);
}

command_status usage_error(const parser_def& parser, command_io io, const std::string& message) {
  print_usage(parser, io.err);
  io.err << parser.prog << ": error: " << message << '\n';
  return command_status::bad_usage;
}

std::string app_version(const char* prog) { return std::string(prog) + msg::VERSION_SUFFIX; }

std::expected<parsed_options, command_status> parse_options(const parser_def& parser, command_args args,
                                                            command_io io) {
  // getopt_long wants a mutable argv; "-" keeps arguments in order, ":" reports a missing value.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back(parser.prog);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once storage is complete, because growing it later could move the
  // strings and leave argv dangling.
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // One past the last table code: with two options they have 256 and 257, and version gets 258.
  const int version_code = FIRST_OPTION_CODE + static_cast<int>(parser.options.size());
  std::vector<::option> longopts;
  for (std::size_t i = 0; i < parser.options.size(); ++i) {
    const auto& option = parser.options[i];
    // A one-or-more option also asks getopt_long for one argument; its further values arrive as
    // non-options.
    longopts.push_back({option.name, option.kind == arity::flag ? no_argument : required_argument, nullptr,
                        FIRST_OPTION_CODE + static_cast<int>(i)});
  }
  longopts.push_back({"help", no_argument, nullptr, HELP_CODE});
  if (parser.has_version) longopts.push_back({"version", no_argument, nullptr, version_code});
  longopts.push_back({nullptr, 0, nullptr, 0});

  parsed_options parsed;
  const option_def* collecting = nullptr;  // a one-or-more option still taking values
  const int argc = static_cast<int>(storage.size());
  ::optind = 0;  // restart getopt's scan for every parse
  ::opterr = 0;
  for (;;) {
    const int code = ::getopt_long(argc, argv.data(), "-:h", longopts.data(), nullptr);
    // The scan also ends at a bare "--"; what follows it is caught after the loop.
    if (code == -1) break;
    if (code == HELP_CODE) {
      print_help(parser, io.out);
      return std::unexpected(command_status::finished);
    }
    if (parser.has_version && code == version_code) {
      io.out << app_version(parser.prog) << '\n';
      return std::unexpected(command_status::finished);
    }
    if (code == NON_OPTION_CODE) {
      // A bare word is accepted only while a one-or-more option is collecting.
      if (collecting == nullptr) return std::unexpected(usage_error(parser, io, std::string("unrecognized arguments: ") + ::optarg));
      parsed.values_[collecting->name].emplace_back(::optarg);
      continue;
    }
    if (code == ':') {
      // For a missing value optopt holds the option's code, so 257 leads to index 1.
      const auto& option = parser.options[static_cast<std::size_t>(::optopt - FIRST_OPTION_CODE)];
      return std::unexpected(usage_error(parser, io, expected_value(option)));
    }
    if (code == '?') {
      return std::unexpected(usage_error(parser, io, describe_rejected(parser, storage[static_cast<std::size_t>(::optind - 1)])));
    }
    const auto& option = parser.options[static_cast<std::size_t>(code - FIRST_OPTION_CODE)];
    // Whatever option comes next, even a flag, ends the previous one's list of values.
    collecting = nullptr;
    if (option.kind == arity::flag) {
      // The subscript creates the entry that has() looks for; a flag's list stays empty.
      parsed.values_[option.name].clear();
      continue;
    }
    // An argument that starts with "--" is the next option, never a value.
    const bool separate_value = ::optarg == argv[static_cast<std::size_t>(::optind - 1)];
    // The pointers are equal only when the value is an argument of its own. In "--loader=--x"
    // optarg points inside the argument, so "--x" is accepted there, while "--loader --x" is an
    // error.
    if (separate_value && std::string(::optarg).rfind("--", 0) == 0) {
      return std::unexpected(usage_error(parser, io, expected_value(option)));
    }
    if (!option.choices.empty() &&
        std::find_if(option.choices.begin(), option.choices.end(),
                     [](const char* choice) { return std::string(choice) == ::optarg; }) == option.choices.end()) {
      return std::unexpected(usage_error(parser, io, std::string("argument --") + option.name + ": invalid choice: '" +
                                                       ::optarg + "' (choose from " + metavar(option) + ")"));
    }
    // Assigning instead of appending makes the last occurrence win: "--loader a --loader b" leaves
    // just "b".
    parsed.values_[option.name] = {::optarg};
    if (option.kind == arity::one_or_more) collecting = &option;
  }
  // Words after a bare "--" are left over here, and the first of them is reported.
  if (::optind < argc) {
    return std::unexpected(usage_error(parser, io, "unrecognized arguments: " + storage[static_cast<std::size_t>(::optind)]));
  }
  return parsed;
}

}  // namespace ldr
