// The map without a mouse: a Tab stop whose keys move the selection block by block, with the
// list following; Shift+F10 and the Menu key open the pop-up menu; the status line reads the
// block the keyboard is on. Read-only blocks are marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "screen_capture.h"

namespace zonewright_test {
namespace {

// uboot 4MB at 4 MB, misc 4MB at 8 MB read-only, userdata growing from 12 MB.
const std::string THREE =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc)ro,-@0x00006000(userdata)\n";

class MapKeysTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    map_ = frame_->m_map_partition;
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, THREE);
    Load(file);
    frame_->Raise();
    Settle();
  }

  std::string StatusLine() const { return Utf8(frame_->m_status_line->GetLabelText()); }

  PartitionMap* map_ = nullptr;
};

TEST_F(MapKeysTest, TheMapIsATabStopBeforeTheList) {
  PressKey(frame_->m_listCtrl_partition, WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(wxWindow::FindFocus(), map_);
  EXPECT_EQ(StatusLine(), "Device size unknown, used: 12 MB and the rest of the device") << "no block selected yet";
}

TEST_F(MapKeysTest, KeysMoveTheSelectionAndTheStatusLineReadsTheBlock) {
  const std::string uboot = "uboot, 4 MB at 0x400000";
  const std::string misc = "misc, 4 MB at 0x800000, read-only";
  const std::string userdata = "userdata:grow, the rest of the device from 0xC00000";
  const struct {
    int key;
    long row;
    std::string line;
  } steps[] = {
      {WXK_RIGHT, 0, uboot},    // from no selection: the first block
      {WXK_RIGHT, 1, misc},     {WXK_RIGHT, 2, userdata}, {WXK_RIGHT, 2, userdata},  // stays at the end
      {WXK_LEFT, 1, misc},      {WXK_HOME, 0, uboot},     {WXK_LEFT, 0, uboot},
      {WXK_END, 2, userdata},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    PressKey(map_, step.key);
    EXPECT_EQ(SelectedRow(), step.row) << "the list follows";
    EXPECT_EQ(map_->Selected(), std::optional<std::size_t>(static_cast<std::size_t>(step.row)));
    EXPECT_EQ(StatusLine(), step.line);
    EXPECT_EQ(Utf8(frame_->m_text_name->GetValue()), step.line.substr(0, step.line.find(',')))
        << "the fields show the row, as for a click";
  }
  // Back in the list, the line tells of the device again.
  PressKey(frame_->m_listCtrl_partition, WXK_UP);
  EXPECT_EQ(StatusLine(), "Device size unknown, used: 12 MB and the rest of the device");
}

TEST_F(MapKeysTest, ShiftF10AndTheMenuKeyOpenThePopUpMenu) {
  PressKey(map_, WXK_RIGHT);
  PressKey(map_, WXK_F10, wxMOD_SHIFT);
  ASSERT_EQ(frame_->popups.size(), 1u);
  EXPECT_EQ(frame_->popups[0], frame_->m_pop_menu);
  PressKey(map_, WXK_MENU);
  EXPECT_EQ(frame_->popups.size(), 2u);
  // The menu then acts on the block's row.
  RunMenu(frame_->m_mm_delete);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].substr(0, 5), "misc|");
}

// A dark corner at the top left of misc's block, which has ro, and none on uboot's.
TEST_F(MapKeysTest, ReadOnlyBlocksAreMarked) {
  const wxImage map = CaptureClientArea(map_);
  const auto dark_corner = [&map, this](std::size_t row) {
    const wxRect block = map_->BlockRect(row);
    int dark = 0;
    for (const auto& [colour, count] : ColoursIn(map, wxRect(block.x + 1, block.y + 1, 5, 5))) {
      if (colour.Red() < 70 && colour.Green() < 70 && colour.Blue() < 70) dark += count;
    }
    return dark;
  };
  EXPECT_GT(dark_corner(1), 10);
  EXPECT_EQ(dark_corner(0), 0);
  EXPECT_NE(Utf8(map_->TooltipText(1)).find("Read-only (ro)"), std::string::npos);
}

}  // namespace
}  // namespace zonewright_test
