// The program itself does not start without its cipher module. (Its exit statuses are pinned by
// the command-line cases of tests/cli.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace ldr::test {
namespace {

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
