// Saving a parameter file that is a symlink, a hard link, another user's file or being saved by
// another instance: the link stays and the file it points to changes, every hard link sees the new
// text, the owner is kept, and a save while another holds the file fails at once with a reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "file_io.h"
#include "parameter_file.h"
#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SaveContract : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "board");
    std::ofstream(root_ / "board" / "real.txt", std::ios::binary) << original_;
  }

  // Loads `shown` and saves it with its first partition renamed.
  qv::result<std::vector<PartitionRecord>> SaveRenamed(const fs::path& shown) {
    const auto table = LoadParameterFile(shown);
    EXPECT_TRUE(table.has_value());
    auto rows = RecordsToRows(table->records);
    rows[0].columns[COLUMN_NAME] = "renamed";
    return SaveParameterFile(shown, rows);
  }

  qv::test::temp_dir dir_;
  const fs::path& root_ = dir_.path();
  const fs::path real_ = root_ / "board" / "real.txt";
  const std::string original_ = "CMDLINE:mtdparts=dev:0x800@0x800(uboot),-@0x1000(userdata)\n";
};

TEST_F(SaveContract, LinksAndOwnersAreKept) {
  fs::create_symlink("board/real.txt", root_ / "link.txt");
  fs::create_hard_link(real_, root_ / "board" / "second.txt");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real_.c_str(), qv::test::NOBODY, qv::test::NOBODY), 0);
  }
  ASSERT_EQ(::chmod(real_.c_str(), 02664), 0);

  ASSERT_TRUE(SaveRenamed(root_ / "link.txt").has_value());
  EXPECT_EQ(fs::symlink_status(root_ / "link.txt").type(), fs::file_type::symlink);
  EXPECT_NE(ReadText(real_).find("(renamed)"), std::string::npos);
  EXPECT_EQ(ReadText(root_ / "board" / "second.txt"), ReadText(real_)) << "every hard link sees the new text";
  struct stat st {};
  ASSERT_EQ(::stat(real_.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "setgid is never carried";
  if (root) {
    EXPECT_EQ(st.st_uid, qv::test::NOBODY);
    EXPECT_EQ(st.st_gid, qv::test::NOBODY);
  }
}

TEST_F(SaveContract, ASaveWhileAnotherHoldsTheFileFailsAtOnce) {
  // Another instance's lock, taken on its own open file as another process would.
  auto held = qv::input_file::open(real_, qv::edit_lock::wait);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  const auto saved = SaveRenamed(real_);
  { const auto let_go = std::move(*held); }
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, real_.string() + " is being changed by another program");
  EXPECT_EQ(ReadText(real_), original_);
  EXPECT_TRUE(SaveRenamed(real_).has_value());
}

}  // namespace
}  // namespace zonewright
