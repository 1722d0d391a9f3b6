// Undo and redo of every row edit, the change flag they leave, and the window's keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

using RowTexts = std::vector<std::string>;

// uboot (4MB at 4 MB), misc (4MB at 8 MB) and userdata, growing from 12 MB.
const std::string THREE_PARTITIONS =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),-@0x00006000(userdata)\n";
const RowTexts THREE_ROWS{"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|4MB", "userdata:grow|0xC00000|0x6000|-"};

class UndoTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
  }

  void LoadThree() {
    WriteText(file_, THREE_PARTITIONS);
    Load(file_);
    ASSERT_EQ(Rows(), THREE_ROWS);
  }

  // The flag as the user sees it: Save and Revoke are enabled together.
  bool Changed() {
    const bool save = SaveEnabled();
    EXPECT_EQ(RevokeEnabled(), save);
    return save;
  }

  // A real click on `button` after it was given the keyboard focus, as a click gives it.
  void ClickWithFocus(wxButton* button) {
    frame_->Raise();
    button->SetFocus();
    Settle();
    ASSERT_EQ(wxWindow::FindFocus(), button);
    wxUIActionSimulator mouse;
    mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    Settle();
    mouse.MouseClick();
    Settle();
  }

  fs::path file_ = data_dir_ / "parameter.txt";
};

TEST_F(UndoTest, EveryRowEditIsUndoneAndRedoneWithItsChangeFlag) {
  const RowTexts misc_hidden{THREE_ROWS[0], "misc|0x800000|0x4000|4MB hidden", THREE_ROWS[2]};
  const RowTexts misc_deleted{THREE_ROWS[0], "userdata:grow|0x800000|0x4000|-"};
  const struct {
    const char* name;
    std::function<void()> prepare;  // after the load, before the edit
    RowTexts before;
    std::function<void()> edit;
    RowTexts after;
    bool changed_after;       // after the edit, and again after its redo
    bool changed_after_undo;  // the rows are then those before the edit
  } cases[] = {
      {"modify: resize", [] {}, THREE_ROWS,
       [this] {
         Select(1);
         frame_->m_radio_size_mb->SetValue(true);
         Modify("8", "misc");
       },
       {THREE_ROWS[0], "misc|0x800000|0x4000|8MB", "userdata:grow|0x1000000|0x8000|-"}, true, false},
      {"modify: rename", [] {}, THREE_ROWS,
       [this] {
         Select(1);
         Modify("4", "settings");
       },
       {THREE_ROWS[0], "settings|0x800000|0x4000|4MB", THREE_ROWS[2]}, true, false},
      {"insert forward", [] {}, THREE_ROWS,
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_ins_forward);
       },
       {THREE_ROWS[0], "No_Name|0x800000|0x4000|0MB", THREE_ROWS[1], THREE_ROWS[2]}, true, false},
      {"insert backward", [] {}, THREE_ROWS,
       [this] {
         Select(2);
         RunMenu(frame_->m_mm_ins_backward);
       },
       {THREE_ROWS[0], THREE_ROWS[1], THREE_ROWS[2], "No_Name|0xC00000|0x6000|-"}, true, false},
      {"delete", [] {}, THREE_ROWS,
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_delete);
       },
       misc_deleted, true, false},
      {"hide", [] {}, THREE_ROWS,
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_hide);
       },
       misc_hidden, true, false},
      {"show of a row saved hidden",
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_hide);
         Click(frame_->m_button_save);
       },
       misc_hidden,
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_show);
       },
       THREE_ROWS, true, false},
      {"revoke",
       [this] {
         Select(1);
         RunMenu(frame_->m_mm_delete);
       },
       misc_deleted, [this] { Click(frame_->m_button_revoke); }, THREE_ROWS, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThree();
    c.prepare();
    ASSERT_EQ(Rows(), c.before);
    c.edit();
    ASSERT_EQ(Rows(), c.after);
    EXPECT_EQ(Changed(), c.changed_after);

    Undo();
    EXPECT_EQ(Rows(), c.before);
    EXPECT_EQ(Changed(), c.changed_after_undo);
    EXPECT_EQ(SelectedRow(), -1) << "the rows are shown again";

    Redo();
    EXPECT_EQ(Rows(), c.after);
    EXPECT_EQ(Changed(), c.changed_after);
    frame_->messages.clear();
  }
}

TEST_F(UndoTest, LoadStartsANewHistorySaveKeepsItAndConversionsAreNoSteps) {
  LoadThree();
  Select(1);
  RunMenu(frame_->m_mm_delete);
  Select(0);
  RunMenu(frame_->m_mm_hide);
  const RowTexts edited = Rows();

  // Two steps back reach the loaded rows: the flag is clear again.
  Undo();
  EXPECT_TRUE(Changed());
  Undo();
  EXPECT_EQ(Rows(), THREE_ROWS);
  EXPECT_FALSE(Changed());
  Undo();
  EXPECT_EQ(Rows(), THREE_ROWS) << "nothing before the load";

  Redo();
  Redo();
  EXPECT_EQ(Rows(), edited);
  Click(frame_->m_button_save);
  ASSERT_FALSE(Changed());
  Undo();
  EXPECT_EQ(Rows()[0], THREE_ROWS[0]) << "the history goes on past the save";
  EXPECT_TRUE(Changed());
  Redo();
  EXPECT_EQ(Rows(), edited);
  EXPECT_FALSE(Changed()) << "back at the saved rows";

  // Converting the size field changes no row and is no step: undo takes back the hide.
  Select(1);
  TypeSize("2");
  ClickRadio(frame_->m_radio_size_kb);
  ASSERT_EQ(std::string(frame_->m_text_size->GetValue().utf8_str()), "2048");
  Undo();
  EXPECT_EQ(Rows()[0], THREE_ROWS[0]);

  Load(file_);
  Undo();
  EXPECT_EQ(Rows(), (RowTexts{"userdata:grow|0x800000|0x4000|-"})) << "a load starts a new history";
  EXPECT_FALSE(Changed());
}

TEST_F(UndoTest, KeysUndoRedoSaveAndDelete) {
  LoadThree();
  wxListCtrl* list = frame_->m_listCtrl_partition;
  const RowTexts misc_deleted{THREE_ROWS[0], "userdata:grow|0x800000|0x4000|-"};

  Select(1);
  PressKey(list, WXK_DELETE);
  EXPECT_EQ(Rows(), misc_deleted);
  EXPECT_TRUE(Changed());

  PressKey(list, 'Z', wxMOD_CONTROL);
  EXPECT_EQ(Rows(), THREE_ROWS);
  EXPECT_FALSE(Changed());
  PressKey(list, 'Y', wxMOD_CONTROL);
  EXPECT_EQ(Rows(), misc_deleted);
  PressKey(list, 'Z', wxMOD_CONTROL);
  PressKey(list, 'Z', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(Rows(), misc_deleted);

  PressKey(list, 'S', wxMOD_CONTROL);
  EXPECT_EQ(ReadText(file_),
            "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),-@0x00004000(userdata:grow)\n");
  ASSERT_EQ(frame_->messages.size(), 1u);
  EXPECT_EQ(frame_->messages[0].text, "Save OK");
  EXPECT_FALSE(Changed());
  PressKey(list, 'S', wxMOD_CONTROL);
  EXPECT_EQ(frame_->messages.size(), 1u) << "nothing to save: the key does nothing, as the disabled button";

  // In a text field the Delete key edits the text, not the list.
  Select(0);
  PressKey(frame_->m_text_name, WXK_DELETE);
  EXPECT_EQ(Rows(), misc_deleted);
}

// Save and Revoke disable themselves: the button that had the keyboard focus hands it to the list,
// so the keys act at once rather than after a click or a Tab.
TEST_F(UndoTest, KeysActAtOnceAfterAButtonDisablesItself) {
  const RowTexts misc_deleted{THREE_ROWS[0], "userdata:grow|0x800000|0x4000|-"};
  const RowTexts uboot_hidden{"uboot|0x400000|0x2000|4MB hidden", "userdata:grow|0x800000|0x4000|-"};
  const RowTexts uboot_deleted{"userdata:grow|0x400000|0x2000|-"};
  const struct {
    const char* name;
    bool save;  // else Revoke
    RowTexts after_click;
    std::function<void()> prepare;  // runs through events that leave the focus alone
    int key;
    int modifiers;
    RowTexts after_key;
    std::vector<wxString> messages_after_key;
  } cases[] = {
      {"save, then Ctrl+Z", true, misc_deleted, [] {}, 'Z', wxMOD_CONTROL, THREE_ROWS, {}},
      {"revoke, then Ctrl+Z", false, THREE_ROWS, [] {}, 'Z', wxMOD_CONTROL, misc_deleted, {}},
      {"save, then Delete", true, misc_deleted, [this] { Select(0); }, WXK_DELETE, wxMOD_NONE, uboot_deleted, {}},
      {"revoke, then Delete", false, THREE_ROWS, [this] { Select(1); }, WXK_DELETE, wxMOD_NONE, misc_deleted, {}},
      {"save, then Ctrl+Y", true, misc_deleted,
       [this] {
         Select(0);
         RunMenu(frame_->m_mm_hide);
         Undo();
       },
       'Y', wxMOD_CONTROL, uboot_hidden, {}},
      {"save, then Ctrl+S", true, misc_deleted,
       [this] {
         Select(0);
         RunMenu(frame_->m_mm_hide);
       },
       'S', wxMOD_CONTROL, uboot_hidden, {"Save OK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThree();
    Select(1);
    RunMenu(frame_->m_mm_delete);
    frame_->messages.clear();

    ClickWithFocus(c.save ? frame_->m_button_save : frame_->m_button_revoke);
    ASSERT_EQ(frame_->messages.size(), 1u);
    EXPECT_EQ(frame_->messages[0].text, c.save ? "Save OK" : "Revoke OK");
    ASSERT_EQ(Rows(), c.after_click);
    ASSERT_FALSE(Changed());
    EXPECT_EQ(wxWindow::FindFocus(), frame_->m_listCtrl_partition);

    c.prepare();
    frame_->messages.clear();
    PressKeyWithoutFocusing(c.key, c.modifiers);
    EXPECT_EQ(Rows(), c.after_key);
    std::vector<wxString> messages;
    for (const Message& message : frame_->messages) messages.push_back(message.text);
    EXPECT_EQ(messages, c.messages_after_key);
  }
}

// A button that loses its use while it has the focus, here Save after Ctrl+Z went back to the
// saved rows, hands the focus on as well.
TEST_F(UndoTest, KeysActAfterAnUndoDisablesTheFocusedButton) {
  LoadThree();
  Select(1);
  RunMenu(frame_->m_mm_delete);
  frame_->Raise();
  frame_->m_button_save->SetFocus();
  Settle();
  ASSERT_EQ(wxWindow::FindFocus(), frame_->m_button_save);

  PressKeyWithoutFocusing('Z', wxMOD_CONTROL);
  ASSERT_EQ(Rows(), THREE_ROWS);
  EXPECT_FALSE(Changed());
  EXPECT_EQ(wxWindow::FindFocus(), frame_->m_listCtrl_partition);
  PressKeyWithoutFocusing('Y', wxMOD_CONTROL);
  EXPECT_EQ(Rows(), (RowTexts{THREE_ROWS[0], "userdata:grow|0x800000|0x4000|-"}));
}

}  // namespace
}  // namespace zonewright_test
