// The check before a save: a layout with problems is written only when the user answers Yes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

// uboot (4MB at 4 MB), misc (4MB at 8 MB) and userdata, growing from 12 MB.
const std::string THREE_PARTITIONS =
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "-@0x00006000(userdata)\n";

class SaveCheckTest : public FrameTest {
 protected:
  fs::path LoadThree() {
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, THREE_PARTITIONS);
    Load(file);
    return file;
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const wxString& question : frame_->questions) {
      texts.push_back(std::string(question.utf8_str()));
    }
    return texts;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const Message& message : frame_->messages) {
      texts.push_back(std::string(message.text.utf8_str()));
    }
    return texts;
  }
};

TEST_F(SaveCheckTest, NoSavesNothingAndLeavesEveryStateYesSaves) {
  StartEnglishFrame();
  const fs::path file = LoadThree();
  Select(2);
  RunMenu(frame_->m_mm_ins_backward);  // a second grow partition, at the same offset
  Select(0);
  RunMenu(frame_->m_mm_ins_forward);   // a partition of size 0
  const std::vector<std::string> edited = Rows();

  frame_->answer_yes = false;
  Click(frame_->m_button_save);
  const std::string warning =
      "The partition list has these problems:\n"
      "Row 1 \"No_Name\" has size 0\n"
      "Row 4 \"userdata:grow\" takes the rest of the device but is not the last visible partition\n"
      "Rows 4 \"userdata:grow\" and 5 \"No_Name\" overlap\n"
      "Rows 1 and 5 are both named \"No_Name\"\n"
      "\n"
      "Save anyway?";
  EXPECT_EQ(Questions(), std::vector<std::string>{warning});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadText(file), THREE_PARTITIONS);
  EXPECT_EQ(Rows(), edited);
  EXPECT_TRUE(SaveEnabled());
  EXPECT_TRUE(RevokeEnabled());
  EXPECT_EQ(SelectedRow(), 1) << "the selection stays too";

  frame_->answer_yes = true;
  Click(frame_->m_button_save);
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save OK"});
  EXPECT_EQ(ReadText(file),
            "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00000000@0x00002000(No_Name),0x00002000@0x00002000(uboot),"
            "0x00002000@0x00004000(misc),-@0x00006000(userdata:grow),-@0x00006000(No_Name)\n");
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(SaveCheckTest, ALayoutWithoutProblemsIsSavedWithoutAsking) {
  StartEnglishFrame();
  const fs::path file = LoadThree();
  Select(1);
  RunMenu(frame_->m_mm_hide);
  Click(frame_->m_button_save);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save OK"});
}

TEST_F(SaveCheckTest, TheWarningSpeaksChinese) {
  fs::copy(ResourceDir() / "icon", program_dir_ / "icon", fs::copy_options::recursive);
  StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "cn"})");
  const fs::path file = LoadThree();
  for (long row = 0; row < 3; ++row) {
    Select(row);
    RunMenu(frame_->m_mm_hide);
  }
  frame_->answer_yes = false;
  Click(frame_->m_button_save);
  EXPECT_EQ(Questions(), std::vector<std::string>{"分区表有以下问题:\n没有可见的分区: 分区表将为空\n\n仍然保存吗?"});
  EXPECT_EQ(ReadText(file), THREE_PARTITIONS);
}

}  // namespace
}  // namespace zonewright_test
