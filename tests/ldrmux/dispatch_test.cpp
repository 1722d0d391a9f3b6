// The dispatcher: usage text, command words, the inserted "pack", and the option parser's conventions.
#include <gtest/gtest.h>

#include "messages.h"
#include "test_support.h"

namespace ldr::test {
namespace {

TEST(Dispatch, NoArgumentsPrintsExactlyTheSixUsageLines) {
  const auto result = run({});
  EXPECT_EQ(result.status, command_status::finished);
  ASSERT_EQ(result.lines().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(result.lines()[i], msg::USAGE[i]);
  // Spelled out here because the loop compares against msg::USAGE itself and would follow an
  // unwanted change to that table.
  EXPECT_EQ(result.lines()[0], "ldrmux is a tool for generating qvloader and extracting sources from qvloader");
}

// One command line and what it must give. An empty expectation is itself checked: that stream must
// then have stayed empty.
struct dispatch_case {
  std::vector<std::string> args;
  command_status status;
  std::string first_out_line;  // empty: no output expected on stdout
  std::string err_contains;    // empty: nothing expected on stderr
};

// Arguments that don't start with a command word go to pack: {"--version"} prints the same line as
// {"pack", "--version"}, and {"foo"} is refused in the name of "ldrmux pack".
TEST(Dispatch, CommandWordsAndTheInsertedPack) {
  const dispatch_case cases[] = {
      {{"pack", "--version"}, command_status::finished, "ldrmux pack v1.32", ""},
      {{"unpack", "--version"}, command_status::finished, "ldrmux unpack v1.32", ""},
      {{"UNPACK", "--version"}, command_status::finished, "ldrmux unpack v1.32", ""},
      {{"--version"}, command_status::finished, "ldrmux pack v1.32", ""},
      {{"--help"}, command_status::finished, "usage: ldrmux pack [-h] [--version] [--chip CHIP]", ""},
      {{"-h"}, command_status::finished, "usage: ldrmux pack [-h] [--version] [--chip CHIP]", ""},
      {{"change_ver", "--version"}, command_status::bad_usage, "", "unrecognized arguments: --version"},
      {{"ins_cert", "--version"}, command_status::bad_usage, "", "unrecognized arguments: --version"},
      {{"del_cert", "--version"}, command_status::bad_usage, "", "unrecognized arguments: --version"},
      {{"foo"}, command_status::bad_usage, "", "ldrmux pack: error: unrecognized arguments: foo"},
      {{"build.ini"}, command_status::bad_usage, "", "unrecognized arguments: build.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    if (c.first_out_line.empty()) {
      EXPECT_EQ(result.out, "");
    } else {
      ASSERT_FALSE(result.lines().empty());
      // Only the start of the line is compared, since the usage line goes on with further options
      // after --chip.
      EXPECT_EQ(result.lines()[0].substr(0, c.first_out_line.size()), c.first_out_line);
    }
    if (c.err_contains.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err_contains), std::string::npos) << result.err;
      // With position 0, rfind can match only at the very start, so this is a prefix test.
      EXPECT_EQ(result.err.rfind("usage: ", 0), 0u) << "a parser error starts with a usage line";
    }
  }
}

// The texts are searched one by one, so their order and columns are free, but a help text wrapped
// over two lines would no longer be found.
TEST(Dispatch, HelpListsEveryOptionWithItsHelpText) {
  const auto pack = run({"pack", "--help"}).out;
  for (const char* text : {"pack qv loader tool", "chip id like as QV7085", "version like as xx.xx",
                           "usually ddr init code", "usually usbplug", "usually flashdata flashboot flashhead",
                           "create head for new idb", "close loader rc4", "close 471 rc4", "keep cert reserved",
                           "hash for new idb", "loader filepath", "--hash_type {sha256,sha512}"}) {
    EXPECT_NE(pack.find(text), std::string::npos) << text;
  }
  const auto unpack = run({"unpack", "-h"}).out;
  for (const char* text : {"unpack qv loader", "qv loader to extract", "output directory"}) {
    EXPECT_NE(unpack.find(text), std::string::npos) << text;
  }
  EXPECT_NE(run({"change_ver", "-h"}).out.find("change loader version"), std::string::npos);
  EXPECT_NE(run({"ins_cert", "-h"}).out.find("insert cert into qvloader"), std::string::npos);
  EXPECT_NE(run({"del_cert", "-h"}).out.find("delete cert from qvloader"), std::string::npos);
}

}  // namespace
}  // namespace ldr::test
