// On Windows the window's pictures are resources of the program (the toolkit there reads no PNG):
// they show with no picture file anywhere beside the program.
#include <gtest/gtest.h>

#include <string>

#include <wx/image.h>
#include <wx/toolbar.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

wxImage ToolPicture(TestFrame& frame, wxMenuItem* item) {
  const wxToolBarToolBase* tool = frame.GetToolBar()->FindById(item->GetId());
  return tool == nullptr ? wxImage() : tool->GetNormalBitmap().ConvertToImage();
}

// The number of pixels that differ in colour where both pictures are opaque, or in whether they
// are; -1 when the sizes differ.
int DifferentPixels(const wxImage& shown, const wxImage& drawn) {
  if (!shown.IsOk() || !drawn.IsOk() || shown.GetSize() != drawn.GetSize() || !shown.HasAlpha() || !drawn.HasAlpha()) {
    return -1;
  }
  int different = 0;
  for (int y = 0; y < drawn.GetHeight(); ++y) {
    for (int x = 0; x < drawn.GetWidth(); ++x) {
      const bool opaque = drawn.GetAlpha(x, y) == 255;
      if (opaque != (shown.GetAlpha(x, y) == 255) ||
          (opaque && (shown.GetRed(x, y) != drawn.GetRed(x, y) || shown.GetGreen(x, y) != drawn.GetGreen(x, y) ||
                      shown.GetBlue(x, y) != drawn.GetBlue(x, y)))) {
        ++different;
      }
    }
  }
  return different;
}

TEST_F(FrameTest, ToolPicturesAndTheWindowIconAreTheProgramsOwn) {
  TestFrame& frame = StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "eng"})");
  ASSERT_FALSE(fs::exists(program_dir_ / "icon"));
  const struct {
    wxMenuItem* item;
    std::string picture;
  } tools[] = {{frame.m_mm_ins_forward, "insert_forward"},
               {frame.m_mm_ins_backward, "insert_backward"},
               {frame.m_mm_hide, "hide"},
               {frame.m_mm_show, "show"}};
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.picture);
    const wxImage drawn(FileNameText(ResourceDir() / "windows" / ("tool_" + tool.picture + ".ico")), wxBITMAP_TYPE_ICO);
    ASSERT_TRUE(drawn.IsOk());
    EXPECT_EQ(DifferentPixels(ToolPicture(frame, tool.item), drawn), 0);
  }
  EXPECT_EQ(frame.GetIcons().GetIconCount(), 9u) << "window icon in every size of main.ico, 16 to 256 pixels";
}

}  // namespace
}  // namespace zonewright_test
