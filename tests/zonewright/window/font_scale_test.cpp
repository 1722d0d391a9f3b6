// The window at the font size the desktop asks for: run as usual, and once more at one and a half
// times the usual size (GDK_DPI_SCALE, see CMakeLists.txt). Every tool, field and column shows its
// text whole, as the pixels on the screen show; the window grows for that where it must.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/toolbar.h>

#include "frame_fixture.h"
#include "screen_capture.h"

namespace zonewright_test {
namespace {

// Drawn on the screen and on a picture of its own, the same text differs by antialiasing only.
constexpr int INK_TOLERANCE = 2;

double RequestedScale() {
  const char* scale = std::getenv("GDK_DPI_SCALE");
  return scale == nullptr ? 1.0 : std::atof(scale);
}

// Whether `text`, drawn in `font` inside `area` of `screen`, has all its ink there: a text cut
// short or clipped leaves a smaller box of ink than the whole text drawn on its own.
void ExpectWhole(const wxImage& screen, const wxRect& area, const wxString& text, const wxFont& font) {
  SCOPED_TRACE(Utf8(text));
  const wxImage whole = DrawnText(text, font);
  const wxRect expected = InkBounds(whole, wxRect(whole.GetSize()));
  const wxRect shown = InkBounds(screen, area);
  EXPECT_NEAR(shown.width, expected.width, INK_TOLERANCE);
  EXPECT_NEAR(shown.height, expected.height, INK_TOLERANCE);
}

class FontScaleTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file,
              "CMDLINE:mtdparts=qv-emmc:0x00000800@0x00002000(uboot),0x00000400@0x00002800(trust),"
              "0x00040000@0x00020000(cache),0x00200000@0x00060000(system),-@0x00260000(userdata)\n");
    Load(file);
    frame_->Raise();
    Settle();
  }
};

TEST_F(FontScaleTest, TheRequestedScaleIsInEffect) {
  // A line of text takes 1 to 1.5 times the font's em; the scale multiplies both.
  const double em = frame_->GetFont().GetFractionalPointSize() * wxGetDisplayPPI().y / 72.0;
  const double line_per_em = frame_->GetCharHeight() / em / RequestedScale();
  EXPECT_GE(line_per_em, 1.0) << frame_->GetCharHeight() << " pixels a line, " << em << " an em";
  EXPECT_LE(line_per_em, 1.5) << frame_->GetCharHeight() << " pixels a line, " << em << " an em";
}

// GTK moves the tools that do not fit into an overflow menu at the toolbar's end.
TEST_F(FontScaleTest, EveryToolHasItsPlaceInTheToolbar) {
  wxToolBar* toolbar = frame_->GetToolBar();
  EXPECT_GE(toolbar->GetSize().x, toolbar->GetBestSize().x);
  int labels_and_pictures = 0;
  for (std::size_t tool = 0; tool < toolbar->GetToolsCount(); ++tool) {
    const wxToolBarToolBase* item = toolbar->GetToolByPos(static_cast<int>(tool));
    labels_and_pictures += toolbar->GetTextExtent(item->GetLabel()).x + item->GetNormalBitmap().GetWidth();
  }
  EXPECT_LE(labels_and_pictures, toolbar->GetSize().x);
}

// One picture of the window for all three fields: the screen as captured stays as it was for
// later captures in the same test.
TEST_F(FontScaleTest, FieldsShowTheirTextsWhole) {
  Select(frame_->m_listCtrl_partition->FindItem(-1, "userdata:grow"));
  TypeSize("67108864");  // 64 GiB in KB
  const wxImage window = CaptureClientArea(frame_);
  for (wxTextCtrl* field : {frame_->m_text_offset, frame_->m_text_size, frame_->m_text_name}) {
    // Inside the field's frame.
    ExpectWhole(window, field->GetRect().Deflate(3), field->GetValue(), field->GetFont());
  }
  EXPECT_EQ(Utf8(frame_->m_text_offset->GetValue()), "0x4C000000");
  EXPECT_EQ(Utf8(frame_->m_text_name->GetValue()), "userdata:grow");
}

TEST_F(FontScaleTest, ColumnsShowTheirHeadingsAndTextsWhole) {
  wxListCtrl* list = frame_->m_listCtrl_partition;
  const wxImage screen = CaptureClientArea(list);
  int column_left = 0;
  for (int column = 0; column < list->GetColumnCount(); ++column) {
    SCOPED_TRACE(column);
    for (long row = 0; row < list->GetItemCount(); ++row) {
      const wxString text = list->GetItemText(row, column);
      if (text.empty()) continue;  // the name of a gap
      wxRect cell;
      list->GetSubItemRect(row, column, cell);
      // Inside the lines between the columns and clear of the rows around.
      ExpectWhole(screen, cell.Deflate(2, 1), text, list->GetFont());
    }
    wxRect first_row;
    list->GetSubItemRect(0, column, first_row);
    const wxRect heading(column_left, 0, list->GetColumnWidth(column), first_row.y);
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    ExpectWhole(screen, wxRect(heading).Deflate(2), item.GetText(), list->GetFont());
    column_left += list->GetColumnWidth(column);
  }
  EXPECT_LE(column_left, list->GetClientSize().x) << "every column in sight";
}

// Every block with room for a letter and an ellipsis shows its name, cut short where it must be;
// the screen shows the ink of that label inside the block. A narrower block names itself in its
// tooltip.
TEST_F(FontScaleTest, MapBlocksShowTheirNames) {
  PartitionMap* map = frame_->m_map_partition;
  const wxImage screen = CaptureClientArea(map);
  int labelled = 0;
  for (const auto& block : map->Blocks()) {
    SCOPED_TRACE(block.name);
    const wxString name = wxString::FromUTF8(block.name.c_str());
    const wxString label = map->LabelOf(block.row);
    const int room_for_a_letter = map->GetTextExtent(name.Left(1) + wxString::FromUTF8("\u2026")).x + 2 * map->GetCharWidth();
    if (block.width >= map->GetTextExtent(name).x + 2 * map->GetCharWidth()) {
      EXPECT_EQ(label, name) << "room for the whole name";
    } else if (block.width >= room_for_a_letter) {
      EXPECT_TRUE(label.StartsWith(name.Left(1))) << Utf8(label);
      EXPECT_LT(label.length(), name.length() + 1);
    } else {
      EXPECT_TRUE(label.empty());
    }
    EXPECT_TRUE(map->TooltipText(block.row).StartsWith(name));
    if (!label.empty()) {
      ++labelled;
      const wxRect inside = map->BlockRect(block.row).Deflate(2);
      ExpectWhole(screen, inside, label, map->GetFont());
    }
  }
  EXPECT_GE(labelled, 2) << "the file's large partitions are named";
}

}  // namespace
}  // namespace zonewright_test
