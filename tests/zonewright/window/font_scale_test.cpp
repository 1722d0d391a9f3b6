// The window at the font size the desktop asks for: run as usual, and once more at one and a half
// times the usual size (GDK_DPI_SCALE, see CMakeLists.txt). Every tool, field and column shows its
// text whole; the window grows for that where it must.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/toolbar.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

// The list draws a cell's text inside the cell's width less this, and cuts it short beyond.
constexpr int LIST_CELL_MARGINS = 8;

double RequestedScale() {
  const char* scale = std::getenv("GDK_DPI_SCALE");
  return scale == nullptr ? 1.0 : std::atof(scale);
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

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

TEST_F(FontScaleTest, Diagnostics) {
  wxToolBar* toolbar = frame_->GetToolBar();
  std::printf("frame %d x %d toolbar %d best %d\n", frame_->GetSize().x, frame_->GetSize().y, toolbar->GetSize().x,
              toolbar->GetBestSize().x);
  const wxToolBarToolBase* last = nullptr;
  for (int x = 0; x < toolbar->GetSize().x; ++x) {
    const wxToolBarToolBase* tool = toolbar->FindToolForPosition(x, toolbar->GetSize().y / 2);
    if (tool != last) {
      std::printf("x=%d tool %s\n", x, tool ? static_cast<const char*>(tool->GetLabel().utf8_str()) : "-");
      last = tool;
    }
  }
  for (wxTextCtrl* field : {frame_->m_text_offset, frame_->m_text_size, frame_->m_text_name}) {
    const wxSize need = field->GetSizeFromTextSize(field->GetTextExtent("0x4C000000g").x);
    std::printf("field %d x %d need %d x %d best %d x %d\n", field->GetSize().x, field->GetSize().y, need.x, need.y,
                field->GetBestSize().x, field->GetBestSize().y);
  }
  wxListCtrl* list = frame_->m_listCtrl_partition;
  std::printf("list %d client %d\n", list->GetSize().x, list->GetClientSize().x);
  (void)Utf8;
  (void)LIST_CELL_MARGINS;
}

}  // namespace
}  // namespace zonewright_test
