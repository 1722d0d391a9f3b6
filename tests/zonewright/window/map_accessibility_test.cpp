// What the map tells accessibility tools on Windows: one list item per block, named as its
// tooltip, placed where it is drawn, selected with the row, and selecting it as a click does.
#include <gtest/gtest.h>

#include <string>

#include <wx/access.h>
#include <wx/variant.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

const std::string THREE =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc)ro,-@0x00006000(userdata)\n";

class MapAccessibilityTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, THREE);
    Load(file);
    map_ = frame_->m_map_partition;
    ASSERT_NE(map_->GetAccessible(), nullptr);
    access_ = map_->GetAccessible();
  }

  PartitionMap* map_ = nullptr;
  wxAccessible* access_ = nullptr;
};

TEST_F(MapAccessibilityTest, EachBlockIsAListItem) {
  int count = 0;
  ASSERT_EQ(access_->GetChildCount(&count), wxACC_OK);
  EXPECT_EQ(count, 3);
  wxString name;
  ASSERT_EQ(access_->GetName(wxACC_SELF, &name), wxACC_OK);
  EXPECT_EQ(Utf8(name), "Partitions");
  ASSERT_EQ(access_->GetName(2, &name), wxACC_OK);
  EXPECT_EQ(Utf8(name), "misc, Size: 4MB (0x400000), Offset: 0x800000, End: 0xC00000, Read-only (ro)");
  EXPECT_EQ(access_->GetName(4, &name), wxACC_INVALID_ARG);
  wxAccRole role = wxROLE_NONE;
  ASSERT_EQ(access_->GetRole(wxACC_SELF, &role), wxACC_OK);
  EXPECT_EQ(role, wxROLE_SYSTEM_LIST);
  ASSERT_EQ(access_->GetRole(1, &role), wxACC_OK);
  EXPECT_EQ(role, wxROLE_SYSTEM_LISTITEM);

  wxRect rect;
  ASSERT_EQ(access_->GetLocation(rect, 2), wxACC_OK);
  wxRect drawn = map_->BlockRect(1);
  drawn.SetPosition(map_->ClientToScreen(drawn.GetPosition()));
  EXPECT_EQ(rect, drawn);
  int child = 0;
  wxAccessible* object = nullptr;
  ASSERT_EQ(access_->HitTest(rect.GetPosition() + wxPoint(1, 1), &child, &object), wxACC_OK);
  EXPECT_EQ(child, 2);
}

TEST_F(MapAccessibilityTest, SelectionBothWays) {
  wxVariant selections;
  EXPECT_EQ(access_->GetSelections(&selections), wxACC_FALSE);
  Select(2);
  ASSERT_EQ(access_->GetSelections(&selections), wxACC_OK);
  EXPECT_EQ(selections.GetLong(), 3);
  long state = 0;
  ASSERT_EQ(access_->GetState(3, &state), wxACC_OK);
  EXPECT_TRUE(state & wxACC_STATE_SYSTEM_SELECTED);
  ASSERT_EQ(access_->GetState(1, &state), wxACC_OK);
  EXPECT_FALSE(state & wxACC_STATE_SYSTEM_SELECTED);

  // The tool's default action selects the row in the list, and the fields show it.
  ASSERT_EQ(access_->DoDefaultAction(1), wxACC_OK);
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(Utf8(frame_->m_text_name->GetValue()), "uboot");
}

}  // namespace
}  // namespace zonewright_test
