// The option parser's conventions: unique prefixes, "=", one-or-more values, last occurrence wins,
// choices, and what ends the run with a usage error.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"

namespace ldr {
namespace {

// Runs parse_options over a small option table and checks both what it returns and what it prints.
// The tests go through parse, which gives the parser two new string streams and hands back the
// result together with both texts. An accepted command line gives the parsed options. A rejected
// one, and a request for help or the version, gives a command_status instead, so those tests look
// at the status and at which stream was written.
constexpr const char* hash_choices[] = {"sha256", "sha512"};
// The names overlap, and the prefix cases depend on it: "rc4" and "entry" each begin two names,
// while "loader" begins only loader_ver, since entry_loader has it at the end. A name added here
// can make a prefix used below ambiguous.
constexpr option_def test_options[] = {
    {"loader_ver", arity::one, "version"},
    {"entry_loader", arity::one_or_more, "loader stages"},
    {"entry_471", arity::one_or_more, "471 stages"},
    {"rc4_off", arity::flag, "close loader rc4"},
    {"rc4_471_off", arity::flag, "close 471 rc4"},
    {"hash_type", arity::one, "hash", hash_choices},
    {"output", arity::one, "output"},
};
constexpr parser_def test_parser{"ldrmux test", "a test parser", true, test_options};

struct parse_outcome {
  // Holds a status in place of options when there is nothing left to run: bad_usage after an
  // error, finished after help or version.
  std::expected<parsed_options, command_status> parsed;
  std::string out;
  std::string err;
};

parse_outcome parse(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = parse_options(test_parser, args, {out, err});
  return {std::move(parsed), out.str(), err.str()};
}

TEST(Options, AcceptedForms) {
  struct accepted_case {
    std::vector<std::string> args;
    std::string option;
    std::vector<std::string> values;
  };
  const accepted_case cases[] = {
      {{"--loader", "1.32"}, "loader_ver", {"1.32"}},                         // unique prefix
      {{"--loader_ver=1.32"}, "loader_ver", {"1.32"}},                        // "=" form
      {{"--lo=2.0"}, "loader_ver", {"2.0"}},                                  // prefix with "="
      {{"--entry_loader", "a", "b", "c", "--output", "x"}, "entry_loader", {"a", "b", "c"}},
      {{"--entry_loader", "a", "--entry_loader", "b"}, "entry_loader", {"b"}},  // last occurrence counts
      {{"--output", "x", "--output", "y"}, "output", {"y"}},
      {{"--entry_471", "a", "--rc4_off", "--entry_loader", "l"}, "entry_471", {"a"}},
      {{"--hash_type", "sha512"}, "hash_type", {"sha512"}},
      {{"--rc4_o"}, "rc4_off", {}},
      {{"--output=--x"}, "output", {"--x"}},  // a value given with "=" is taken as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = parse(c.args);
    ASSERT_TRUE(result.parsed.has_value()) << result.err;
    // Presence is checked apart from the values because a flag such as rc4_off is present with an
    // empty list.
    EXPECT_TRUE(result.parsed->has(c.option));
    EXPECT_EQ(result.parsed->values(c.option), c.values);
    EXPECT_EQ(result.err, "");
  }
}

TEST(Options, UsageErrorsPrintUsageAndTheReason) {
  struct rejected_case {
    std::vector<std::string> args;
    std::string reason;
  };
  const rejected_case cases[] = {
      {{"--rc4"}, "ambiguous option: --rc4 could match --rc4_off, --rc4_471_off"},
      {{"--entry", "a"}, "ambiguous option: --entry could match --entry_loader, --entry_471"},
      {{"--chip", "x"}, "unrecognized arguments: --chip"},
      {{"stray"}, "unrecognized arguments: stray"},
      {{"--output", "x", "stray"}, "unrecognized arguments: stray"},
      {{"--output"}, "argument --output: expected one argument"},
      {{"--output", "--rc4_off"}, "argument --output: expected one argument"},
      {{"--entry_loader", "--output", "x"}, "argument --entry_loader: expected at least one argument"},
      {{"--hash_type", "SHA512"}, "argument --hash_type: invalid choice: 'SHA512' (choose from {sha256,sha512})"},
      {{"--rc4_off=1"}, "argument --rc4_off: ignored explicit argument '1'"},
      {{"-x"}, "unrecognized arguments: -x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = parse(c.args);
    ASSERT_FALSE(result.parsed.has_value());
    EXPECT_EQ(result.parsed.error(), command_status::bad_usage);
    EXPECT_EQ(result.out, "");
    // Searching backwards from position 0 can match only at the very start, so the usage must come
    // before the reason. The options -h and --version stand in it although the table has neither:
    // the parser adds them.
    EXPECT_EQ(result.err.rfind("usage: ldrmux test [-h] [--version] [--loader_ver LOADER_VER]", 0), 0u) << result.err;
    // The newline belongs to the text searched for, so a reason that runs on, such as a longer
    // list of matching options, does not pass.
    EXPECT_NE(result.err.find("ldrmux test: error: " + c.reason + "\n"), std::string::npos) << result.err;
  }
}

TEST(Options, HelpAndVersionEndTheRunOnStandardOutput) {
  // Help ends the run even after a complete, valid option.
  const auto help = parse({"--output", "x", "-h"});
  ASSERT_FALSE(help.parsed.has_value());
  EXPECT_EQ(help.parsed.error(), command_status::finished);
  EXPECT_NE(help.out.find("a test parser"), std::string::npos);
  EXPECT_NE(help.out.find("  --hash_type {sha256,sha512}\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("loader stages"), std::string::npos);

  // A prefix works for the built-in --version too; loader_ver does not begin with "vers" and so
  // does not compete.
  const auto version = parse({"--vers"});
  ASSERT_FALSE(version.parsed.has_value());
  EXPECT_EQ(version.parsed.error(), command_status::finished);
  EXPECT_EQ(version.out, "ldrmux test v1.32\n");
}

TEST(Options, RepeatedParsesStartAfresh) {
  // getopt keeps its position in globals; every parse must begin at the first argument.
  ASSERT_TRUE(parse({"--output", "a"}).parsed.has_value());
  // The first parse used up two arguments. A position kept from it would lie past the end of this
  // equally long list, and --output would go unseen.
  const auto second = parse({"--output", "b"});
  ASSERT_TRUE(second.parsed.has_value());
  EXPECT_EQ(second.parsed->value("output"), "b");
}

}  // namespace
}  // namespace ldr
