#pragma once
// A real ParamFrameEx with its message boxes and pop-up menus recorded instead of shown, in a
// program directory of the test's own making.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/weakref.h>

#include "file_name.h"  // FileNameText: a path as the toolkit's text, as the window makes it
#include "param_frame_ex.h"
#include "temp_dir.h"

namespace zonewright_test {

namespace fs = std::filesystem;

using TempDir = qv::test::temp_dir;

void WriteText(const fs::path& path, const std::string& text);
std::string ReadText(const fs::path& path);
// The directory with the program's own config.json and pictures.
fs::path ResourceDir();
// A text of the toolkit as UTF-8, to compare with expected texts.
std::string Utf8(const wxString& text);

struct Message {
  wxString text;
  long icon;
};

class TestFrame : public ParamFrameEx {
 public:
  explicit TestFrame(const wxString& program_dir) : ParamFrameEx(nullptr, program_dir) {}

  using ParamFrameEx::m_button_modify;
  using ParamFrameEx::m_check_lk;
  using ParamFrameEx::m_check_ro;
  using ParamFrameEx::m_check_slc;
  using ParamFrameEx::m_mm_flag_lk;
  using ParamFrameEx::m_mm_flag_ro;
  using ParamFrameEx::m_mm_flag_slc;
  using ParamFrameEx::m_static_flags;
  using ParamFrameEx::m_status_line;
  using ParamFrameEx::m_button_revoke;
  using ParamFrameEx::m_button_save;
  using ParamFrameEx::m_filepicker_param;
  using ParamFrameEx::m_listCtrl_partition;
  using ParamFrameEx::m_map_partition;
  using ParamFrameEx::m_mm_delete;
  using ParamFrameEx::m_mm_hide;
  using ParamFrameEx::m_mm_ins_backward;
  using ParamFrameEx::m_mm_ins_forward;
  using ParamFrameEx::m_mm_show;
  using ParamFrameEx::m_pop_menu;
  using ParamFrameEx::m_radio_size_kb;
  using ParamFrameEx::m_radio_size_mb;
  using ParamFrameEx::m_static_name;
  using ParamFrameEx::m_static_offset;
  using ParamFrameEx::m_static_param;
  using ParamFrameEx::m_static_size;
  using ParamFrameEx::m_text_name;
  using ParamFrameEx::m_text_offset;
  using ParamFrameEx::m_text_size;

  std::vector<Message> messages;
  std::vector<wxMenu*> popups;
  // The questions asked, and the answer every one gets.
  std::vector<wxString> questions;
  bool answer_yes = true;
  // The questions before pending edits are lost, and the answer every one gets; the record
  // outlives a frame that closed.
  std::shared_ptr<std::vector<wxString>> edit_questions = std::make_shared<std::vector<wxString>>();
  EditsAnswer edits_answer = EditsAnswer::Cancel;
  // What the file dialog of Ctrl+O returns, and how often it opened.
  wxString chosen_file;
  int file_dialogs = 0;
  std::vector<wxAboutDialogInfo> about_boxes;

  // The window's own question, as a user gets it.
  EditsAnswer AskAboutPendingEditsInItsDialog(const wxString& text) { return ParamFrameEx::AskAboutPendingEdits(text); }

 protected:
  void ShowMessage(const wxString& text, long icon) override { messages.push_back({text, icon}); }
  bool AskYesNo(const wxString& text) override {
    questions.push_back(text);
    return answer_yes;
  }
  EditsAnswer AskAboutPendingEdits(const wxString& text) override {
    edit_questions->push_back(text);
    return edits_answer;
  }
  wxString ChooseParameterFile() override {
    ++file_dialogs;
    return chosen_file;
  }
  void ShowAbout(const wxAboutDialogInfo& info) override { about_boxes.push_back(info); }
  bool DoPopupMenu(wxMenu* menu, int, int) override {
    popups.push_back(menu);
    return true;
  }
};

// Fails the test instead of blocking when a real modal dialog would open.
class NoModalDialogs : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void DestroyFrame();

  // Writes config.json into the program directory and starts a frame there.
  TestFrame& StartFrame(const std::string& config_json);
  // Starts a frame with an English configuration and the program's pictures beside it.
  TestFrame& StartEnglishFrame();

  // Drives the window as the user would, through its events.
  void Click(wxButton* button);
  void ClickRadio(wxRadioButton* radio);
  void RunMenu(wxMenuItem* item);
  // A command of the window's keys, as the key sends it (Ctrl+Z and Ctrl+Y for the first two).
  void Command(int id);
  void Undo() { Command(wxID_UNDO); }
  void Redo() { Command(wxID_REDO); }
  void Select(long row);
  void TypeSize(const wxString& text);
  void TypeName(const wxString& text);
  void Load(const fs::path& file);
  void Modify(const wxString& size, const wxString& name);
  // What the file picker sends once the user chose `file` in its dialog.
  void ChooseInPicker(const fs::path& file);
  // Real key presses: the pointer over `target` (without a window manager the keyboard follows
  // it) and the keyboard focus on it.
  void PressKey(wxWindow* target, int key, int modifiers = wxMOD_NONE);
  // A real key press that goes wherever the keyboard focus is: the pointer over the list, as
  // above, but no control is given the focus.
  void PressKeyWithoutFocusing(int key, int modifiers = wxMOD_NONE);
  // A shortcut of the window pressed with the keyboard focus in the list. Under Wine, which gives
  // the window no simulated keys, the command that the window's key table gives the key instead.
  void PressShortcut(int key, int modifiers, int command);

  // Lets the X server and the toolkit deliver what is pending (after simulated mouse input).
  static void Settle();

  bool RevokeEnabled();
  bool SaveEnabled();
  long SelectedRow() const;
  // The rows as "name|offset|sector|size", with " hidden" appended to hidden rows.
  std::vector<std::string> Rows() const;

  TempDir program_dir_;
  TempDir data_dir_;
  TestFrame* frame_ = nullptr;
  // Empty once the frame is deleted (a frame that closed is deleted at the next idle time).
  wxWeakRef<TestFrame> frame_alive_;
  NoModalDialogs no_modal_;
};

}  // namespace zonewright_test
