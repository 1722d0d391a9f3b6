#pragma once
// A declarative option table on top of getopt_long: unique prefixes of long options, "--opt value"
// and "--opt=value", options that take one or more values, the last occurrence winning, and
// generated help. Parser errors print a usage line and the error on the error stream.
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command.h"

namespace ldr {

enum class arity { flag, one, one_or_more };

struct option_def {
  const char* name;  // without the leading dashes
  arity kind;
  const char* help;
  std::span<const char* const> choices = {};  // allowed values; empty: any
};

struct parser_def {
  const char* prog;         // "ldrmux pack"
  const char* description;  // "pack qv loader tool"
  bool has_version;         // offers --version
  std::span<const option_def> options;
  const char* epilog = nullptr;  // a last line of the help, if any
};

class parsed_options {
 public:
  bool has(const std::string& name) const { return values_.contains(name); }
  // The value of a one-value option, if given.
  std::optional<std::string> value(const std::string& name) const;
  // The values of a one-or-more option (empty when absent).
  std::vector<std::string> values(const std::string& name) const;
  // The value or values of an option without which the command does nothing: "missing option
  // --NAME" when it was not given. A command reads its needed options in the order it names them.
  result<std::string> required(const std::string& name) const;
  result<std::vector<std::string>> required_values(const std::string& name) const;

 private:
  friend std::expected<parsed_options, command_status> parse_options(const parser_def&, command_args,
                                                                      command_io);
  std::map<std::string, std::vector<std::string>> values_;
};

// Parses `args`. When the parser ends the command itself (help, version or an error) the result
// holds the status to end with; the text has already been printed.
std::expected<parsed_options, command_status> parse_options(const parser_def& parser, command_args args,
                                                            command_io io);

// Prints the parser's usage line and `message` as a usage error on the error stream; returns bad_usage.
command_status usage_error(const parser_def& parser, command_io io, const std::string& message);

// The version string of a command: its program name, a blank and the tool version.
std::string app_version(const char* prog);

}  // namespace ldr
