// The program itself: main turns how a command ended into the exit status, and the program does
// not start without its cipher module.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace ldr::test {
namespace {

struct program_run {
  int status;
  std::string out;
};

// Runs the built program through the shell with `args` (already quoted) and standard error
// discarded; returns its exit status and standard output.
program_run run_program(const std::string& args, const std::string& environment = "") {
  const std::string command = environment + " '" LDRMUX_EXE "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Program, ExitStatusIsTwoForUsageErrorsAndOneOnlyForInfosFailedChecks) {
  const struct {
    const char* args;
    int status;
    const char* first_line;
  } cases[] = {
      {"", 0, "ldrmux is a tool for generating qvloader and extracting sources from qvloader"},
      {"pack --version", 0, "ldrmux pack v1.32"},
      {"unpack --loader /nonexistent/x.img --output /tmp", 0, "unpacking loader start..."},  // a failure message
      {"--rc4", 2, ""},
      {"change_ver --version", 2, ""},
      {"unpack --output", 2, ""},
      {"info --loader /nonexistent/x.img", 1, "loader=/nonexistent/x.img"},  // info says a failed check
      {"info --loader /nonexistent/x.img --json", 1, "{"},
      {"info --json", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = run_program(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') == std::string::npos ? 0 : result.out.find('\n')), c.first_line);
  }
  EXPECT_NE(run_program("unpack --loader /nonexistent/x.img --output /tmp").out.find("/nonexistent/x.img is not existed"),
            std::string::npos);
}

TEST(Program, DoesNotStartWithoutItsCipherModule) {
  // A copy of the program beside no module: the run path finds nothing, and neither may the loader.
  temp_dir dir;
  fs::create_directory(dir / "bin");
  fs::copy_file(LDRMUX_EXE, dir / "bin" / "ldrmux");
  const std::string command = "'" + (dir / "bin" / "ldrmux").string() + "' >/dev/null 2>&1";
  const int status = std::system(("env -u LD_LIBRARY_PATH " + command).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 127);
}

}  // namespace
}  // namespace ldr::test
