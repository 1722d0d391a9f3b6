// Saving on a disk that refuses: a small file-size limit or a read-only parameter directory fails
// the save with a reason, and the parameter file keeps every byte; an ordinary user saves a file
// of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "temp_dir.h"
#include "parameter_file.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;
using qv::test::child_limits;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SaveFault : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "board");
    fs::permissions(root_, fs::perms(0755));
    std::ofstream(Parameter(), std::ios::binary) << original_;
    fs::permissions(Parameter(), fs::perms(0644));
  }
  fs::path Parameter() const { return root_ / "board" / "parameter.txt"; }

  // Saves in a child under `limits`; returns "ok" or the failure's reason.
  std::string SaveInChild(const child_limits& limits) {
    const auto table = LoadParameterFile(Parameter());
    EXPECT_TRUE(table.has_value());
    auto rows = RecordsToRows(table->records);
    rows[0].columns[COLUMN_NAME] = "renamed";  // a save that changes the text
    return qv::test::run_in_child(
        [&] {
          const auto saved = SaveParameterFile(Parameter(), rows);
          return saved ? std::string("ok") : saved.error().full_text();
        },
        limits);
  }

  qv::test::temp_dir dir_;
  const fs::path& root_ = dir_.path();
  // Long enough that the rewritten file exceeds the file-size limit below.
  const std::string original_ = "# board settings\n" + std::string(3000, '#') +
                                "\nCMDLINE:mtdparts=dev:0x800@0x800(uboot),-@0x1000(userdata)\n";
};

TEST_F(SaveFault, FailedSavesLeaveTheParameterFile) {
  const struct {
    const char* name;
    child_limits limits;
    fs::path read_only;
  } cases[] = {
      {"file-size limit", {.file_size_limit = 1000}, {}},
      {"read-only parameter directory", {.unprivileged = true}, root_ / "board"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.read_only.empty()) fs::permissions(c.read_only, fs::perms(0555));
    const std::string result = SaveInChild(c.limits);
    EXPECT_NE(result, "ok");
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(ReadText(Parameter()), original_);
    EXPECT_EQ(fs::status(Parameter()).permissions(), fs::perms(0644));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "board"), fs::directory_iterator()), 1) << "a temporary file was left";
    if (!c.read_only.empty()) fs::permissions(c.read_only, fs::perms(0755));
  }
  // Unrestricted, the same save goes through.
  EXPECT_EQ(SaveInChild({}), "ok");
  EXPECT_NE(ReadText(Parameter()).find("(renamed)"), std::string::npos);
}

// The work file goes beside the parameter file, where its owner may write, whoever owns the
// program's directory.
TEST_F(SaveFault, AnOrdinaryUserSavesAFileOfTheirOwn) {
  if (::geteuid() == 0) {  // the child runs as nobody: the parameter file and its directory are theirs
    ASSERT_EQ(::chown((root_ / "board").c_str(), qv::test::NOBODY, qv::test::NOBODY), 0);
    ASSERT_EQ(::chown(Parameter().c_str(), qv::test::NOBODY, qv::test::NOBODY), 0);
  }
  EXPECT_EQ(SaveInChild({.unprivileged = true}), "ok");
  EXPECT_NE(ReadText(Parameter()).find("(renamed)"), std::string::npos);
  EXPECT_EQ(fs::status(Parameter()).permissions(), fs::perms(0644));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "board"), fs::directory_iterator()), 1) << "a temporary file was left";
}

}  // namespace
}  // namespace zonewright
