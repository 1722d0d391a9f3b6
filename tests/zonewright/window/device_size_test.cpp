// config.json's DEVICE_SIZE in the window: the check before a save knows the device's end, and the
// map spans the device, with what lies past its end crossed out. Without it the window is as
// before: no such problem, and the growing partition has a fixed share of the strip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <wx/settings.h>

#include "frame_fixture.h"
#include "screen_capture.h"

namespace zonewright_test {
namespace {

// uboot (4MB at 4 MB), misc (4MB at 8 MB) and userdata, growing from 12 MB.
const std::string THREE_PARTITIONS =
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "-@0x00006000(userdata)\n";

std::string ConfigWith(const std::string& language, const char* device_size) {
  std::string config = R"({"APP_VERSION": "v1.0", "LANGUAGE": ")" + language + "\"";
  if (device_size != nullptr) config += std::string(R"(, "DEVICE_SIZE": )") + device_size;
  return config + "}";
}

class DeviceSizeTest : public FrameTest {
 protected:
  void StartWith(const std::string& language, const char* device_size) {
    fs::copy(ResourceDir() / "icon", program_dir_ / "icon",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    StartFrame(ConfigWith(language, device_size));
    ASSERT_TRUE(frame_->messages.empty());
    file_ = data_dir_ / "parameter.txt";
    WriteText(file_, THREE_PARTITIONS);
    Load(file_);
    frame_->Raise();
    Settle();
  }

  // The rows of the file, changed and changed back: Save is enabled.
  void Touch() {
    Select(0);
    RunMenu(frame_->m_mm_hide);
    RunMenu(frame_->m_mm_show);
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const wxString& question : frame_->questions) texts.push_back(std::string(question.utf8_str()));
    return texts;
  }

  int RedPixels(const wxImage& image, const wxRect& area) const {
    int red = 0;
    for (const auto& [colour, count] : ColoursIn(image, area)) {
      if (colour.Red() > 170 && colour.Green() < 60 && colour.Blue() < 60) red += count;
    }
    return red;
  }

  fs::path file_;
};

TEST_F(DeviceSizeTest, SaveWarnsOfPartitionsPastTheEndAmongTheProblemsTheKernelAccepts) {
  // Both rows past the end of a device of `size`, as the warning names its size.
  const auto past_end = [](const std::string& size) {
    return "The kernel would accept these, but the partitions may not be what you expect:\n"
           "Row 2 \"misc\" reaches past the end of the device (" + size + ")\n"
           "Row 3 \"userdata:grow\" reaches past the end of the device (" + size + ")\n\nSave anyway?";
  };
  const struct {
    const char* name;
    const char* device_size;  // as written in config.json; nullptr: none
    std::vector<std::string> questions;
  } cases[] = {
      {"no DEVICE_SIZE: no question, as before", nullptr, {}},
      {"the layout fits: userdata grows from 12 MB to 16 MB", R"("16M")", {}},
      {"misc ends at 12 MB, past 10 MB, where userdata starts", R"("10M")", {past_end("10 MB")}},
      {"the same size as a number of bytes", "10485760", {past_end("10 MB")}},
      {"a byte short of misc's end", "12582911", {past_end("11.9 MB")}},
      {"misc ends at the end, userdata starts there", "12582912",
       {"The kernel would accept these, but the partitions may not be what you expect:\n"
        "Row 3 \"userdata:grow\" reaches past the end of the device (12 MB)\n\nSave anyway?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith("eng", c.device_size);
    Touch();
    frame_->answer_yes = false;
    Click(frame_->m_button_save);
    EXPECT_EQ(Questions(), c.questions);
    if (c.questions.empty()) {
      ASSERT_EQ(frame_->messages.size(), 1u);
      EXPECT_EQ(frame_->messages[0].text, "Save OK");
    } else {
      EXPECT_TRUE(frame_->messages.empty());
      EXPECT_EQ(ReadText(file_), THREE_PARTITIONS) << "No saves nothing";
    }
    TearDown();
    frame_ = nullptr;
    SetUp();
  }
}

// The device's end is one more problem of the list: it joins the others under its heading, after
// those for which the kernel refuses the whole list.
TEST_F(DeviceSizeTest, ThePastEndLinesJoinTheOtherProblemsInBothLanguages) {
  const struct {
    const char* language;
    std::vector<std::string> lines;
  } cases[] = {
      {"en",
       {"Row 2 \"misc\" ends 0x200 bytes after an erase block: the kernel makes it read-only",
        "Row 3 \"userdata:grow\" starts 0x200 bytes after an erase block: the kernel makes it read-only"}},
      {"cn",
       {"\xE7\xAC\xAC 2 \xE8\xA1\x8C \"misc\" \xE7\x9A\x84\xE7\xBB\x93\xE6\x9D\x9F\xE4\xBD\x8D\xE7\xBD\xAE"
        "\xE8\xB6\x85\xE5\x87\xBA\xE6\x93\xA6\xE9\x99\xA4\xE5\x9D\x97\xE8\xBE\xB9\xE7\x95\x8C 0x200 \xE5\xAD\x97\xE8\x8A\x82"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    fs::copy(ResourceDir() / "icon", program_dir_ / "icon",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    StartFrame(std::string(R"({"APP_VERSION": "v1.0", "LANGUAGE": ")") + c.language + R"(", "ERASE_SIZE": "128K"})");
    ASSERT_TRUE(frame_->messages.empty());
    file_ = data_dir_ / "parameter.txt";
    // misc is one sector longer than its 4 MB: its end is 512 bytes into an erase block.
    WriteText(file_, "CMDLINE:mtdparts=d:0x00002000@0x00002000(uboot),0x00002001@0x00004000(misc),"
                     "-@0x00006001(userdata)\n");
    Load(file_);
    const auto& blocks = frame_->m_map_partition->Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_FALSE(blocks[0].forced_read_only);
    EXPECT_TRUE(blocks[1].forced_read_only);
    EXPECT_TRUE(blocks[2].forced_read_only);  // it starts where misc ends
    Touch();
    frame_->answer_yes = false;
    Click(frame_->m_button_save);
    ASSERT_EQ(Questions().size(), 1u);
    for (const auto& line : c.lines) EXPECT_NE(Questions()[0].find(line), std::string::npos) << Questions()[0];
    frame_->Destroy();
    frame_ = nullptr;
  }
}

}  // namespace
}  // namespace zonewright_test
