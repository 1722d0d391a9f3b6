// Saving as a user who cannot write the program's directory, as anyone but root runs an installed
// zonewright. save_as_user.sh prepares a root-owned program directory and a data directory of the
// user's own and runs this test as the user nobody; started any other way it is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

// The last name has no ":grow" although its size is "-"; the save adds it, as the expected text
// below shows.
const std::string PARAMETER =
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "-@0x00006000(userdata)\n";

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class SaveAsUserTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    const char* program = std::getenv("ZONEWRIGHT_TEST_PROGRAM_DIR");
    const char* data = std::getenv("ZONEWRIGHT_TEST_DATA_DIR");
    // Must come before the frame is made: GTEST_SKIP returns from SetUp, so frame_ is not built
    // here and the test body does not run.
    if (program == nullptr || data == nullptr) {
      GTEST_SKIP() << "run by save_as_user.sh as a normal user";
    }
    program_ = program;
    data_ = data;
    // Root passes permission checks whatever the mode bits say, so neither the program directory
    // nor the 0555 directory further down would stop a save.
    ASSERT_NE(::geteuid(), 0u) << "the test is about a user who is not root";
    ASSERT_NE(::access(program_.c_str(), W_OK), 0) << "the program directory must not be writable";
    // Built directly, so that it runs on the prepared directory and the config.json already in it.
    frame_ = new TestFrame(wxString(program_.string()));
    frame_alive_ = frame_;
    ASSERT_TRUE(frame_->Start()) << "the program directory's config.json";
    frame_->Show();
  }

  // Renames misc in `parameter` and saves; returns the messages shown.
  std::vector<std::string> RenameAndSave(const fs::path& parameter) {
    Load(parameter);
    Select(1);
    // misc has 0x2000 sectors of 512 bytes, which is 4 MB, so the size stays and only the name
    // changes.
    Modify("4", "system");
    frame_->messages.clear();
    Click(frame_->m_button_save);
    std::vector<std::string> texts;
    for (const Message& m : frame_->messages) texts.push_back(std::string(m.text.utf8_str()));
    return texts;
  }

  fs::path program_;
  fs::path data_;
};

TEST_F(SaveAsUserTest, SavesBesideTheParameterFileAndLeavesNothingBehind) {
  const auto program_entries = Entries(program_);
  const fs::path parameter = data_ / "parameter.txt";
  WriteText(parameter, PARAMETER);
  // A mode other than the usual 0644 shows whether the save carries it over to the written file.
  fs::permissions(parameter, fs::perms(0640));

  EXPECT_EQ(RenameAndSave(parameter), std::vector<std::string>{"Save OK"});
  EXPECT_EQ(ReadText(parameter),
            "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(system),"
            "-@0x00006000(userdata:grow)\n");
  EXPECT_EQ(fs::status(parameter).permissions(), fs::perms(0640));
  EXPECT_EQ(Entries(data_), std::set<std::string>{"parameter.txt"}) << "no work file stays beside the parameter file";
  EXPECT_EQ(Entries(program_), program_entries);
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(SaveAsUserTest, ADirectoryNobodyMayWriteFailsTheSaveAndKeepsTheFile) {
  const fs::path board = data_ / "read-only";
  const fs::path parameter = board / "parameter.txt";
  WriteText(parameter, PARAMETER);
  // The file keeps its own mode, so its owner may still write to it; what the directory refuses is
  // creating or renaming an entry, as a work file beside it needs.
  fs::permissions(board, fs::perms(0555));

  const auto messages = RenameAndSave(parameter);
  // Restored before the asserts: ASSERT_EQ leaves the test at once, and files in a directory
  // without write permission cannot be removed afterwards.
  fs::permissions(board, fs::perms(0755));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0], "Save OK");
  EXPECT_EQ(ReadText(parameter), PARAMETER);
  EXPECT_EQ(Entries(board), std::set<std::string>{"parameter.txt"});
  EXPECT_TRUE(SaveEnabled()) << "the edit is still unsaved";
}

}  // namespace
}  // namespace zonewright_test
