// The program itself: it does not start without its cipher module, and a pack that could not
// compute a digest ends with status 1. (Its other exit statuses are pinned by the command-line cases
// of tests/cli.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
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

// OpenSSL configured with nothing but its null provider has no digest to offer: the ID blocks are
// written without their digests, the image is packed, and the status tells the caller that the
// pack did not do all it was asked.
TEST(Program, APackWithoutItsDigestsEndsWithStatusOne) {
  temp_dir dir;
  write_bytes(dir / "ddr.bin", pattern(3000, 1));
  write_bytes(dir / "data.bin", pattern(5000, 2));
  std::ofstream(dir / "null.cnf") << "openssl_conf = init\n[init]\nproviders = providers\n"
                                     "[providers]\nnull = null\n[null]\nactivate = 1\n";
  const std::string command = "cd '" + dir.path().string() + "' && OPENSSL_CONF=null.cnf '" + LDRMUX_EXE +
                              "' pack --chip QV7085 --loader_ver 1.2 --entry_471 ddr.bin --entry_loader data.bin"
                              " --create_head --output loader.img >out.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::stringstream out;
  out << std::ifstream(dir / "out.txt").rdbuf();
  EXPECT_NE(out.str().find("\nerror:"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("pack loader ok.(loader.img)"), std::string::npos) << out.str();
  EXPECT_TRUE(fs::exists(dir / "loader.img"));
}

}  // namespace
}  // namespace ldr::test
