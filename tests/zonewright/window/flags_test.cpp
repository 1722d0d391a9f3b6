// The partition flags in the window: the fifth column shows them, the boxes beside Modify and the
// pop-up menu's items set and clear them for the selected row as a step that Ctrl+Z undoes, and
// Save writes them after the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

const std::string THREE_PARTITIONS =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc)lk,-@0x00006000(userdata)\n";

constexpr int FLAGS_COLUMN = 4;

class FlagsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    WriteText(file_, THREE_PARTITIONS);
    Load(file_);
    frame_->Raise();
    Settle();
  }

  std::string FlagsOf(long row) const { return Utf8(frame_->m_listCtrl_partition->GetItemText(row, FLAGS_COLUMN)); }

  // A click on the box with the mouse; under Wine, which gives the window no simulated input,
  // what the box sends when clicked.
  void ClickBox(wxCheckBox* box) {
#ifdef __WXMSW__
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->ProcessWindowEvent(event);
#else
    wxUIActionSimulator mouse;
    mouse.MouseMove(box->GetScreenRect().GetPosition() + wxPoint(box->GetSize().y / 2, box->GetSize().y / 2));
    Settle();
    mouse.MouseClick();
    Settle();
#endif
  }

  // The boxes and menu items as the interface update leaves them: "ro lk slc" of the checked ones.
  std::string Checked(bool menu) {
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    frame_->m_pop_menu->UpdateUI(frame_);
    std::string words;
    const std::pair<wxCheckBox*, wxMenuItem*> flags[] = {{frame_->m_check_ro, frame_->m_mm_flag_ro},
                                                         {frame_->m_check_lk, frame_->m_mm_flag_lk},
                                                         {frame_->m_check_slc, frame_->m_mm_flag_slc}};
    for (const auto& [box, item] : flags) {
      if (menu ? item->IsChecked() : box->GetValue()) {
        words += (words.empty() ? "" : " ") + Utf8(box->GetLabel());
      }
    }
    return words;
  }

  fs::path file_ = data_dir_ / "parameter.txt";
};

TEST_F(FlagsTest, TheColumnShowsTheFlagsOfTheFile) {
  EXPECT_EQ(FlagsOf(0), "");
  EXPECT_EQ(FlagsOf(1), "lk");
  Select(1);
  EXPECT_EQ(Checked(false), "lk");
  EXPECT_EQ(Checked(true), "lk");
}

TEST_F(FlagsTest, WithoutASelectionTheFlagsCannotBeSet) {
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  frame_->m_pop_menu->UpdateUI(frame_);
  EXPECT_FALSE(frame_->m_check_ro->IsEnabled());
  EXPECT_FALSE(frame_->m_mm_flag_slc->IsEnabled());
  RunMenu(frame_->m_mm_flag_ro);
  EXPECT_FALSE(SaveEnabled());
  Select(0);
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_TRUE(frame_->m_check_ro->IsEnabled());
}

// Each flag, through its box and through its menu item: set, undone, redone, cleared, and the
// other flags of the row left alone.
TEST_F(FlagsTest, EachFlagIsSetAndClearedAsAStepOfItsOwn) {
  const struct {
    wxCheckBox* box;
    wxMenuItem* item;
    const char* with_it;  // misc's flags with it set (misc has lk)
    const char* without_it;
  } cases[] = {
      {frame_->m_check_ro, frame_->m_mm_flag_ro, "ro lk", "lk"},
      {frame_->m_check_lk, frame_->m_mm_flag_lk, "lk", ""},
      {frame_->m_check_slc, frame_->m_mm_flag_slc, "lk slc", "lk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.box->GetLabel()));
    Select(1);
    const std::string before = FlagsOf(1);
    const std::string after = before == c.with_it ? c.without_it : c.with_it;
    ClickBox(c.box);
    EXPECT_EQ(FlagsOf(1), after);
    EXPECT_EQ(Checked(false), after);
    EXPECT_EQ(Checked(true), after);
    EXPECT_EQ(SelectedRow(), 1) << "the selection stays";
    EXPECT_TRUE(SaveEnabled());
    Undo();
    EXPECT_EQ(FlagsOf(1), before);
    EXPECT_FALSE(SaveEnabled());
    Redo();
    EXPECT_EQ(FlagsOf(1), after);
    Select(1);
    RunMenu(c.item);
    EXPECT_EQ(FlagsOf(1), before);
    EXPECT_EQ(Checked(false), before);
    EXPECT_FALSE(frame_->GetTitle().StartsWith("* ")) << "back as loaded: nothing pending";
  }
}

TEST_F(FlagsTest, SaveWritesTheFlagsAfterTheName) {
  Select(0);
  RunMenu(frame_->m_mm_flag_ro);
  RunMenu(frame_->m_mm_flag_slc);
  Select(1);
  RunMenu(frame_->m_mm_flag_lk);
  Click(frame_->m_button_save);
  EXPECT_EQ(ReadText(file_),
            "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot)roslc,0x00002000@0x00004000(misc),"
            "-@0x00006000(userdata:grow)\n");
}

// A click on a box gives it the keyboard focus; Ctrl+Z then drops the selection, which disables
// the box: the focus goes to the list, so that the next Ctrl+Z still works.
TEST_F(FlagsTest, KeysAfterAClickOnABox) {
  Select(1);
  ClickBox(frame_->m_check_ro);
  ClickBox(frame_->m_check_slc);
  ASSERT_EQ(FlagsOf(1), "ro lk slc");
  ASSERT_EQ(wxWindow::FindFocus(), frame_->m_check_slc);
  PressKeyWithoutFocusing('Z', wxMOD_CONTROL);
  EXPECT_EQ(FlagsOf(1), "ro lk");
  PressKeyWithoutFocusing('Z', wxMOD_CONTROL);
  EXPECT_EQ(FlagsOf(1), "lk");
  EXPECT_EQ(wxWindow::FindFocus(), frame_->m_listCtrl_partition);
}

// The question before the edits are lost names flag changes too.
TEST_F(FlagsTest, PendingFlagChangesAreListed) {
  Select(0);
  ClickBox(frame_->m_check_ro);
  frame_->edits_answer = ParamFrameEx::EditsAnswer::Cancel;
  frame_->Close();
  ASSERT_EQ(frame_->edit_questions->size(), 1u);
  EXPECT_NE(Utf8(frame_->edit_questions->at(0)).find("\nuboot flags none \u2192 ro"), std::string::npos)
      << frame_->edit_questions->at(0);
}

}  // namespace
}  // namespace zonewright_test
