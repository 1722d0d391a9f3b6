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
  const std::string past_end =
      "The kernel would accept these, but the partitions may not be what you expect:\n"
      "Row 2 \"misc\" reaches past the end of the device\n"
      "Row 3 \"userdata:grow\" reaches past the end of the device\n\nSave anyway?";
  const struct {
    const char* name;
    const char* device_size;  // as written in config.json; nullptr: none
    std::vector<std::string> questions;
  } cases[] = {
      {"no DEVICE_SIZE: no question, as before", nullptr, {}},
      {"the layout fits: userdata grows from 12 MB to 16 MB", R"("16M")", {}},
      {"misc ends at 12 MB, past 10 MB, where userdata starts", R"("10M")", {past_end}},
      {"the same size as a number of bytes", "10485760", {past_end}},
      {"a byte short of misc's end", "12582911", {past_end}},
      {"misc ends at the end, userdata starts there", "12582912",
       {"The kernel would accept these, but the partitions may not be what you expect:\n"
        "Row 3 \"userdata:grow\" reaches past the end of the device\n\nSave anyway?"}},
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
    const char* warning;
  } cases[] = {
      {"eng",
       "The kernel would refuse the whole partition list, and the board would start with no partitions:\n"
       "Row 1 \"No_Name\" has size 0\n\n"
       "The kernel would accept these, but the partitions may not be what you expect:\n"
       "Rows 1 and 2 are both named \"No_Name\"\n"
       "Row 4 \"userdata:grow\" reaches past the end of the device\n\nSave anyway?"},
      {"cn",
       "内核将拒绝整个分区表, 开发板启动后将没有任何分区:\n第 1 行 \"No_Name\" 的大小为 0\n\n"
       "内核会接受以下问题, 但分区可能与预期不同:\n第 1 行与第 2 行同名 \"No_Name\"\n"
       "第 4 行 \"userdata:grow\" 超出设备末尾\n\n仍然保存吗?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    StartWith(c.language, R"("12M")");
    Select(0);
    Modify("4", "No_Name");           // the same size: a rename
    RunMenu(frame_->m_mm_ins_forward);  // a partition of size 0 before it
    frame_->answer_yes = false;
    Click(frame_->m_button_save);
    EXPECT_EQ(Questions(), std::vector<std::string>{c.warning});
    TearDown();
    frame_ = nullptr;
    SetUp();
  }
}

// On a device of 64 MB the strip spans it: 4 MB before uboot stay empty, uboot and misc take a
// sixteenth each, and userdata the rest, 52 MB.
TEST_F(DeviceSizeTest, TheMapSpansTheDevice) {
  StartWith("eng", R"("64M")");
  PartitionMap* map = frame_->m_map_partition;
  const auto& blocks = map->Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  const double strip = map->GetClientSize().x;
  EXPECT_NEAR(blocks[0].x, strip * 4 / 64, 1) << "room for the 4 MB before uboot";
  EXPECT_NEAR(blocks[0].width, strip * 4 / 64, 1);
  EXPECT_NEAR(blocks[1].width, strip * 4 / 64, 1);
  EXPECT_NEAR(blocks[2].width, strip * 52 / 64, 1) << "userdata takes the rest of the device";
  EXPECT_EQ(blocks[2].x + blocks[2].width, map->GetClientSize().x);
  for (const auto& block : blocks) EXPECT_EQ(block.past_end, 0) << block.name;

  // The growing partition's end is known: it closes with an edge instead of fading out.
  const wxImage image = CaptureClientArea(map);
  const wxRect userdata = map->BlockRect(2);
  const wxColour strip_colour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  EXPECT_GT(ContrastRatio(PixelAt(image, wxPoint(userdata.GetRight(), userdata.y + userdata.height / 2)), strip_colour),
            3.0);
  EXPECT_EQ(RedPixels(image, wxRect(0, 0, map->GetClientSize().x, map->GetClientSize().y)), 0);

  // Without DEVICE_SIZE the same rows give userdata its fixed fifth of the strip.
  TearDown();
  frame_ = nullptr;
  SetUp();
  StartWith("eng", nullptr);
  const auto& usual = frame_->m_map_partition->Blocks();
  ASSERT_EQ(usual.size(), 3u);
  EXPECT_EQ(usual[0].x, 0);
  EXPECT_NEAR(usual[2].width, frame_->m_map_partition->GetClientSize().x / 5, 1);
}

// On a device of 10 MB misc ends 2 MB past the end and userdata starts past it: the map crosses
// out half of misc and all of userdata in red, and says so when the pointer rests there.
TEST_F(DeviceSizeTest, WhatLiesPastTheEndOfTheDeviceIsCrossedOut) {
  StartWith("eng", R"("10M")");
  PartitionMap* map = frame_->m_map_partition;
  const auto& blocks = map->Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].past_end, 0);
  EXPECT_NEAR(blocks[1].past_end, blocks[1].width / 2, 1);
  EXPECT_EQ(blocks[2].past_end, blocks[2].width);

  const wxImage image = CaptureClientArea(map);
  const wxRect misc = map->BlockRect(1);
  const wxRect misc_inside(misc.x + 2, misc.y, misc.width / 2 - 4, misc.height);
  const wxRect misc_past(misc.x + misc.width / 2 + 2, misc.y, misc.width / 2 - 4, misc.height);
  EXPECT_EQ(RedPixels(image, map->BlockRect(0)), 0) << "uboot lies inside the device";
  EXPECT_EQ(RedPixels(image, misc_inside), 0) << "misc's first half lies inside";
  EXPECT_GE(RedPixels(image, misc_past), misc_past.height) << "misc's second half is crossed out";
  EXPECT_GE(RedPixels(image, map->BlockRect(2)), map->BlockRect(2).height);
  // The line where the device ends runs the full height of the strip.
  const int device_end = misc.GetRight() + 1 - blocks[1].past_end;
  EXPECT_GE(RedPixels(image, wxRect(device_end, misc.y, 2, misc.height)), misc.height);

  EXPECT_EQ(map->TooltipText(0), "uboot\nSize: 4MB (0x400000)\nOffset: 0x400000\nEnd: 0x800000");
  EXPECT_EQ(map->TooltipText(1),
            "misc\nSize: 4MB (0x400000)\nOffset: 0x800000\nEnd: 0xC00000\nReaches past the end of the device");
  EXPECT_EQ(map->TooltipText(2), "userdata:grow\nSize: -\nOffset: 0xC00000\nReaches past the end of the device");
}

TEST_F(FrameTest, TheMapsPastEndTooltipSpeaksChinese) {
  StartFrame(ConfigWith("cn", R"("10M")"));
  const fs::path file = data_dir_ / "parameter.txt";
  WriteText(file, THREE_PARTITIONS);
  Load(file);
  EXPECT_EQ(frame_->m_map_partition->TooltipText(2),
            wxString::FromUTF8("userdata:grow\n大小: -\n偏移: 0xC00000\n超出设备末尾"));
}

}  // namespace
}  // namespace zonewright_test
