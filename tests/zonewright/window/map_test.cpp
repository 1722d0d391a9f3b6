// The map of the partitions in the real window: where it sits, its blocks' order and widths, the
// selection in both directions, the pop-up menu, how hidden rows, overlaps and the growing
// partition look on screen, its tooltips, and how it follows every change of the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/settings.h>
#include <wx/uiaction.h>

#include "frame_fixture.h"
#include "screen_capture.h"

namespace zonewright_test {
namespace {

using zonewright::MapBlock;

// boot 16MB, recovery 32MB, cache 64MB, tiny 1MB, userdata growing.
const std::string SIZES =
    "CMDLINE:mtdparts=qv-emmc:0x00008000@0x00002000(boot),0x00010000@0x0000A000(recovery),"
    "0x00020000@0x0001A000(cache),0x00000800@0x0003A000(tiny),-@0x0003A800(userdata)\n";
// uboot 4MB at 4 MB, a gap of 4MB, misc 8MB at 12 MB overlapping kernel 8MB at 16 MB, userdata
// growing from 24 MB.
const std::string MARKS =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00004000@0x00006000(misc),"
    "0x00004000@0x00008000(kernel),-@0x0000C000(userdata)\n";
// uboot 4MB at 4 MB, misc 4MB at 8 MB, userdata growing from 12 MB.
const std::string THREE =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),-@0x00006000(userdata)\n";

bool SameColour(const wxColour& a, const wxColour& b, int tolerance = 8) {
  return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
         std::abs(a.Blue() - b.Blue()) <= tolerance;
}

int RedPixels(const wxImage& image, const wxRect& area) {
  int red = 0;
  for (const auto& [colour, count] : ColoursIn(image, area)) {
    if (colour.Red() > 170 && colour.Green() < 60 && colour.Blue() < 60) red += count;
  }
  return red;
}

class MapTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    map_ = frame_->m_map_partition;
  }

  void LoadText(const std::string& text) {
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, text);
    Load(file);
    frame_->Raise();
    Settle();
  }

  // The band of a block's fill between its edge and its label.
  wxRect FillBand(std::size_t row) const {
    const wxRect block = map_->BlockRect(row);
    return wxRect(block.x + 5, block.y + 4, std::max(1, block.width * 2 / 3 - 10), 4);
  }

  void ClickBlock(std::size_t row, wxMouseButton button) {
    const wxRect block = map_->BlockRect(row);
    wxUIActionSimulator mouse;
    mouse.MouseMove(map_->ClientToScreen(wxPoint(block.x + block.width / 2, block.y + block.height / 2)));
    Settle();
    mouse.MouseClick(button);
    Settle();
  }

  void RunCommand(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
  }

  // The map shows exactly the rows of the list: one block each, in order, with its name, offset
  // and hidden state.
  void ExpectMapShowsTheList() {
    const wxListCtrl* list = frame_->m_listCtrl_partition;
    const auto& blocks = map_->Blocks();
    ASSERT_EQ(static_cast<long>(blocks.size()), list->GetItemCount());
    for (long row = 0; row < list->GetItemCount(); ++row) {
      SCOPED_TRACE(row);
      const MapBlock& block = blocks[static_cast<std::size_t>(row)];
      EXPECT_EQ(wxString::FromUTF8(block.name), list->GetItemText(row, 0));
      ASSERT_TRUE(block.record.has_value());
      EXPECT_EQ(wxString(zonewright::HexText(block.record->offset)), list->GetItemText(row, 1));
      EXPECT_EQ(block.hidden, list->GetItemData(row) == 255);
    }
    const long selected = SelectedRow();
    EXPECT_EQ(map_->Selected(), selected < 0 ? std::nullopt : std::optional<std::size_t>(selected));
  }

  std::vector<int> Widths() const {
    std::vector<int> widths;
    for (const MapBlock& block : map_->Blocks()) widths.push_back(block.width);
    return widths;
  }

  PartitionMap* map_ = nullptr;
};

TEST_F(MapTest, TheStripSitsBetweenThePickerAndTheListAndTheWindowKeepsItsSize) {
  // As high as ever; as wide as the list's five columns need.
  EXPECT_EQ(frame_->GetSize().y, 768);
  EXPECT_GE(frame_->GetSize().x, 680);
  const wxRect picker = frame_->m_filepicker_param->GetRect();
  const wxRect map = map_->GetRect();
  const wxRect list = frame_->m_listCtrl_partition->GetRect();
  EXPECT_GT(map.y, picker.GetBottom());
  EXPECT_GT(list.y, map.GetBottom());
  EXPECT_EQ(map.x, list.x);
  EXPECT_EQ(map.width, list.width);
  EXPECT_GE(map.height, map_->GetCharHeight() + 8) << "a name fits inside a block";
  // The list still has room for more than a dozen rows.
  EXPECT_GT(list.height, 300);
}

TEST_F(MapTest, BlocksFollowTheRowsInOrderWithWidthsThatFollowTheSizes) {
  LoadText(SIZES);
  ExpectMapShowsTheList();
  const auto& blocks = map_->Blocks();
  ASSERT_EQ(blocks.size(), 5u);
  const int strip = map_->GetClientSize().x;
  EXPECT_EQ(blocks.front().x, 0);
  EXPECT_EQ(blocks.back().x + blocks.back().width, strip);
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].x, blocks[i - 1].x + blocks[i - 1].width) << i;
  }
  const int boot = blocks[0].width;
  EXPECT_NEAR(blocks[1].width, 2 * boot, 2) << "recovery is twice as large as boot";
  EXPECT_NEAR(blocks[2].width, 4 * boot, 3) << "cache four times";
  EXPECT_EQ(blocks[3].width, PartitionMap::MIN_BLOCK_WIDTH) << "1MB would be 4 pixels wide";
  EXPECT_NEAR(blocks[4].width, strip / 5, 1) << "userdata grows to the end of the device";
}

TEST_F(MapTest, ClickingABlockSelectsItsRowAndSelectingARowHighlightsItsBlock) {
  LoadText(SIZES);
  ClickBlock(2, wxMOUSE_BTN_LEFT);
  EXPECT_EQ(SelectedRow(), 2);
  EXPECT_EQ(frame_->m_text_name->GetValue(), "cache") << "the list's selection handling ran";
  EXPECT_EQ(frame_->m_text_size->GetValue(), "64");
  EXPECT_EQ(map_->Selected(), 2u);

  Select(0);
  EXPECT_EQ(map_->Selected(), 0u);
  const wxImage image = CaptureClientArea(map_);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const auto frame_pixel = [&](std::size_t row) {
    const wxRect block = map_->BlockRect(row);
    return PixelAt(image, wxPoint(block.x + 2, block.y + block.height / 2));
  };
  EXPECT_TRUE(SameColour(frame_pixel(0), highlight)) << frame_pixel(0).GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_FALSE(SameColour(frame_pixel(2), highlight)) << "the block selected before lost its frame";

  // The menu acts on the block that was right-clicked.
  frame_->popups.clear();
  ClickBlock(1, wxMOUSE_BTN_RIGHT);
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_EQ(frame_->m_text_name->GetValue(), "recovery");
  ASSERT_EQ(frame_->popups.size(), 1u);
  EXPECT_EQ(frame_->popups[0], frame_->m_pop_menu);
  RunMenu(frame_->m_mm_delete);  // as if chosen from that menu
  EXPECT_EQ(Rows()[1], "cache|0x1400000|0xA000|64MB");
  ExpectMapShowsTheList();
}

// The list's own deselection (a Ctrl+click on the selected row) reaches the map too.
TEST_F(MapTest, DeselectingTheRowInTheListClearsTheMapsSelection) {
  LoadText(SIZES);
  Select(2);
  EXPECT_EQ(map_->Selected(), 2u);
  frame_->m_listCtrl_partition->SetItemState(2, 0, wxLIST_STATE_SELECTED);
  EXPECT_EQ(SelectedRow(), -1);
  EXPECT_EQ(map_->Selected(), std::nullopt);
}

TEST_F(MapTest, HiddenRowsOverlapsAndTheGrowingPartitionAreDrawnDistinctly) {
  LoadText(MARKS);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"uboot|0x400000|0x2000|4MB", "|0x800000|0x4000|4MB hidden",
                                              "misc|0xC00000|0x6000|8MB", "kernel|0x1000000|0x8000|8MB",
                                              "userdata:grow|0x1800000|0xC000|-"}));
  const auto& blocks = map_->Blocks();
  EXPECT_TRUE(blocks[1].gap);
  EXPECT_TRUE(blocks[2].overlaps);
  EXPECT_TRUE(blocks[3].overlaps);
  const wxImage image = CaptureClientArea(map_);

  // A plain partition: one fill, no red.
  const auto plain = ColoursIn(image, FillBand(0));
  EXPECT_EQ(plain.size(), 1u);
  EXPECT_EQ(RedPixels(image, map_->BlockRect(0)), 0);
  // The gap: grey, crossed by hatching.
  const auto gap = ColoursIn(image, FillBand(1));
  ASSERT_GE(gap.size(), 2u);
  EXPECT_EQ(gap[0].first.Red(), gap[0].first.Green());
  EXPECT_EQ(gap[0].first.Green(), gap[0].first.Blue());
  EXPECT_GE(gap[1].second, 3) << "hatching";
  EXPECT_GT(ContrastRatio(gap[0].first, plain[0].first), 1.1);
  // The overlapping pair: red edges all round.
  for (const std::size_t row : {2u, 3u}) {
    SCOPED_TRACE(blocks[row].name);
    EXPECT_GE(RedPixels(image, map_->BlockRect(row)), 2 * map_->BlockRect(row).height);
  }
  // The growing partition: its end fades into the strip, where the others have an edge.
  const wxColour strip = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const auto right_end = [&](std::size_t row) {
    const wxRect block = map_->BlockRect(row);
    return PixelAt(image, wxPoint(block.GetRight(), block.y + block.height / 2));
  };
  EXPECT_TRUE(SameColour(right_end(4), strip, 24)) << right_end(4).GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_GT(ContrastRatio(right_end(0), PixelAt(image, wxPoint(map_->BlockRect(0).x + 5, FillBand(0).y))), 3.0)
      << "a closed block has a dark edge on its right";

  EXPECT_EQ(map_->TooltipText(3), "kernel\nSize: 8MB (0x800000)\nOffset: 0x1000000\nEnd: 0x1800000\n"
                                  "Overlaps another partition");
  EXPECT_EQ(map_->TooltipText(1), "Size: 4MB (0x400000)\nOffset: 0x800000\nEnd: 0xC00000");
  EXPECT_EQ(map_->TooltipText(4), "userdata:grow\nSize: -\nOffset: 0x1800000");
}

TEST_F(MapTest, TheTooltipFollowsThePointer) {
  LoadText(THREE);
  const auto hover = [&](std::size_t row) {
    const wxRect block = map_->BlockRect(row);
    wxUIActionSimulator mouse;
    mouse.MouseMove(map_->ClientToScreen(wxPoint(block.x + block.width / 2, block.y + block.height / 2)));
    Settle();
    return map_->GetToolTipText();
  };
  EXPECT_EQ(hover(1), "misc\nSize: 4MB (0x400000)\nOffset: 0x800000\nEnd: 0xC00000");
  EXPECT_EQ(hover(0), "uboot\nSize: 4MB (0x400000)\nOffset: 0x400000\nEnd: 0x800000");
}

TEST_F(FrameTest, TheMapsTooltipSpeaksTheWindowsLanguage) {
  StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "cn"})");
  const fs::path file = data_dir_ / "parameter.txt";
  WriteText(file, MARKS);
  Load(file);
  EXPECT_EQ(frame_->m_map_partition->TooltipText(2), wxString::FromUTF8("misc\n大小: 8MB (0x800000)\n偏移: 0xC00000\n结束: 0x1400000\n"
                                                     "与其他分区重叠"));
}

TEST_F(MapTest, TheMapFollowsEveryEditUndoAndRevoke) {
  LoadText(THREE);
  ExpectMapShowsTheList();
  const std::vector<int> loaded = Widths();
  EXPECT_EQ(loaded[0], loaded[1]) << "uboot and misc are both 4MB";

  Select(1);
  Modify("8", "misc");  // 8MB: userdata moves to 16 MB
  ExpectMapShowsTheList();
  EXPECT_NEAR(Widths()[1], 2 * Widths()[0], 1);

  Select(0);
  RunMenu(frame_->m_mm_hide);
  ExpectMapShowsTheList();
  EXPECT_TRUE(map_->Blocks()[0].hidden);
  const auto hidden_fill = ColoursIn(CaptureClientArea(map_), FillBand(0));
  ASSERT_GE(hidden_fill.size(), 2u) << "redrawn hatched";

  RunMenu(frame_->m_mm_ins_forward);
  ExpectMapShowsTheList();
  EXPECT_EQ(map_->Blocks().size(), 4u);
  EXPECT_EQ(map_->Selected(), 1u) << "the selection stays on uboot, now one row down";

  RunCommand(wxID_UNDO);
  ExpectMapShowsTheList();
  EXPECT_EQ(map_->Blocks().size(), 3u);
  RunCommand(wxID_UNDO);
  ExpectMapShowsTheList();
  EXPECT_FALSE(map_->Blocks()[0].hidden);
  RunCommand(wxID_REDO);
  ExpectMapShowsTheList();
  EXPECT_TRUE(map_->Blocks()[0].hidden);

  Select(1);
  RunMenu(frame_->m_mm_delete);
  ExpectMapShowsTheList();
  EXPECT_EQ(map_->Blocks().size(), 2u);
  EXPECT_EQ(map_->Selected(), std::nullopt);

  Click(frame_->m_button_revoke);
  ExpectMapShowsTheList();
  EXPECT_EQ(Widths(), loaded);
  EXPECT_FALSE(map_->Blocks()[0].hidden);
}

}  // namespace
}  // namespace zonewright_test
