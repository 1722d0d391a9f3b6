// Readability in the desktop theme the tests run under: the default theme, and once more
// Adwaita's dark variant (see CMakeLists.txt). Checked on the pixels of the real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/settings.h>
#include <wx/toolbar.h>

#include "frame_fixture.h"
#include "screen_capture.h"

namespace zonewright_test {
namespace {

// Text stands out when it reaches WCAG's level for normal text, drawn in more than a few pixels.
constexpr double READABLE = 4.5;
// The selected row keeps the theme's own colours; Adwaita's white on blue reaches 3.8.
constexpr double READABLE_SELECTION = 3.0;
constexpr int LETTER_PIXELS = 20;
// A tool's picture reads as enabled when a good part of it stands out from the toolbar by WCAG's
// level for graphics (3:1). The theme's pale arrows reach a tenth on a light toolbar.
constexpr double GRAPHICS_CONTRAST = 3.0;
constexpr double PICTURE_SHARE_STANDING_OUT = 1.0 / 3;

bool DarkThemeRequested() {
  const char* theme = std::getenv("GTK_THEME");
  return theme != nullptr && std::string(theme).ends_with(":dark");
}

class ThemeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    // A hidden gap between misc and kernel, and a growing partition at the end.
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file,
              "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
              "0x00020000@0x00008000(system),-@0x00028000(userdata)\n");
    Load(file);
    frame_->Raise();
    Settle();
  }

  // The offset cell of `row` on screen, inside the lines between the columns.
  TextContrast OffsetCellContrast(const wxImage& list_image, long row) {
    wxRect cell;
    frame_->m_listCtrl_partition->GetSubItemRect(row, 1, cell);
    return ContrastOfText(list_image, cell.Deflate(3, 1));
  }
};

TEST_F(ThemeTest, TheRequestedThemeIsInEffect) {
  // Without this, a dark run that silently fell back to the light theme would prove nothing.
  EXPECT_EQ(wxSystemSettings::GetAppearance().IsUsingDarkBackground(), DarkThemeRequested());
}

TEST_F(ThemeTest, EveryRowOfTheListStandsOutFromItsBackground) {
  wxListCtrl* list = frame_->m_listCtrl_partition;
  ASSERT_EQ(Rows().size(), 5u);
  const long selected = 3;
  Select(selected);
  const wxImage image = CaptureClientArea(list);
  for (long row = 0; row < list->GetItemCount(); ++row) {
    SCOPED_TRACE(Rows()[static_cast<std::size_t>(row)]);
    const TextContrast text = OffsetCellContrast(image, row);
    EXPECT_GE(text.ratio, row == selected ? READABLE_SELECTION : READABLE) << "text " << text.ink.GetAsString(wxC2S_HTML_SYNTAX) << " on "
                                    << text.background.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_GE(text.ink_pixels, LETTER_PIXELS);
  }
  const wxColour hidden = OffsetCellContrast(image, 2).background;
  for (const long visible : {0L, 1L, 4L}) {
    EXPECT_GT(ContrastRatio(OffsetCellContrast(image, visible).background, hidden), 1.5)
        << "the hidden row looks like visible row " << visible;
  }
}

// The check itself sees the fault it guards against: in the dark theme, the theme's own text
// colour on a white row is all but invisible. Run only in the dark theme.
using DarkThemeTest = ThemeTest;

TEST_F(DarkThemeTest, TheThemesTextColourOnAWhiteRowIsCaught) {
  if (!DarkThemeRequested()) GTEST_SKIP() << "only the dark theme draws light text";
  wxListCtrl* list = frame_->m_listCtrl_partition;
  list->SetItemTextColour(0, list->GetForegroundColour());
  const TextContrast text = OffsetCellContrast(CaptureClientArea(list), 0);
  EXPECT_LT(text.ratio, 2.0) << "text " << text.ink.GetAsString(wxC2S_HTML_SYNTAX) << " on "
                             << text.background.GetAsString(wxC2S_HTML_SYNTAX);
}

// The share of the picture's visible pixels that stand out from `background` once drawn on it.
double ShareStandingOut(const wxImage& picture, const wxColour& background) {
  int visible = 0;
  int standing_out = 0;
  for (int y = 0; y < picture.GetHeight(); ++y) {
    for (int x = 0; x < picture.GetWidth(); ++x) {
      const int alpha = picture.HasAlpha() ? picture.GetAlpha(x, y) : 255;
      if (alpha < 128) continue;
      ++visible;
      const auto over = [&](unsigned char channel, unsigned char under) {
        return static_cast<unsigned char>((channel * alpha + under * (255 - alpha)) / 255);
      };
      const wxColour drawn(over(picture.GetRed(x, y), background.Red()), over(picture.GetGreen(x, y), background.Green()),
                           over(picture.GetBlue(x, y), background.Blue()));
      if (ContrastRatio(drawn, background) >= GRAPHICS_CONTRAST) ++standing_out;
    }
  }
  return visible == 0 ? 0.0 : static_cast<double>(standing_out) / visible;
}

TEST_F(ThemeTest, EveryToolLooksEnabled) {
  wxToolBar* toolbar = frame_->GetToolBar();
  const wxColour background = ColoursIn(CaptureClientArea(toolbar), wxRect(toolbar->GetClientSize())).front().first;
  for (std::size_t position = 0; position < toolbar->GetToolsCount(); ++position) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(position));
    SCOPED_TRACE(std::string(tool->GetLabel().utf8_str()));
    ASSERT_TRUE(tool->IsEnabled());
    EXPECT_GE(ShareStandingOut(tool->GetNormalBitmap().ConvertToImage(), background), PICTURE_SHARE_STANDING_OUT)
        << "on " << background.GetAsString(wxC2S_HTML_SYNTAX);
  }
}

TEST_F(ThemeTest, TheNamesOnTheMapStandOutFromTheirBlocks) {
  PartitionMap* map = frame_->m_map_partition;
  const wxImage image = CaptureClientArea(map);
  int labelled = 0;
  for (const auto& block : map->Blocks()) {
    // Blocks wide enough for their name; the small ones show it in the tooltip only.
    if (block.width < 110) continue;
    SCOPED_TRACE(block.name);
    ++labelled;
    const TextContrast text = ContrastOfText(image, map->BlockRect(block.row).Deflate(4, 4));
    EXPECT_GE(text.ratio, READABLE) << "text " << text.ink.GetAsString(wxC2S_HTML_SYNTAX) << " on "
                                    << text.background.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_GE(text.ink_pixels, LETTER_PIXELS);
  }
  EXPECT_EQ(labelled, 2) << "system and userdata:grow";
}

}  // namespace
}  // namespace zonewright_test
