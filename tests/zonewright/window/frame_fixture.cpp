/*
 * Starts a frame on a config.json in a temporary program directory, drives it with synthesized
 * events or simulated keys, and reads results back from its controls. StartFrame must run before
 * the helpers that use frame_. Commands and clicks go straight to the handlers and are finished on
 * return, while key presses pass through the windowing system and need Settle around them.
 * frame_alive_ tracks the frame's lifetime, since a closed frame can be deleted while frame_ still
 * points at it.
 */
#include "frame_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

namespace zonewright_test {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path ResourceDir() { return ZONEWRIGHT_RESOURCE_DIR; }

int NoModalDialogs::Enter(wxDialog* dialog) {
  ADD_FAILURE() << "a modal dialog would block: " << dialog->GetTitle().utf8_str();
  // Any result but wxID_NONE keeps the dialog from opening, so its caller carries on as if the
  // user had cancelled.
  return wxID_CANCEL;
}

void FrameTest::SetUp() { no_modal_.Register(); }

void FrameTest::TearDown() {
  // The hook stays registered until the frame is gone, so a dialog opened during destruction still
  // fails the test.
  DestroyFrame();
  no_modal_.Unregister();
}

void FrameTest::DestroyFrame() {
  if (TestFrame* frame = frame_alive_.get()) {
    frame->Destroy();
    wxTheApp->ProcessIdle();  // deletes the frame
  }
  frame_ = nullptr;
}

TestFrame& FrameTest::StartFrame(const std::string& config_json) {
  WriteText(program_dir_ / "config.json", config_json);
  DestroyFrame();
  frame_ = new TestFrame(FileNameText(program_dir_.path()));
  frame_alive_ = frame_;
  // A failed start is recorded without ending the test, and the caller still gets the frame.
  EXPECT_TRUE(frame_->Start());
  frame_->Show();
  return *frame_;
}

TestFrame& FrameTest::StartEnglishFrame() {
  // Throws when the files are already there, so call this once per test.
  fs::copy(ResourceDir() / "icon", program_dir_ / "icon", fs::copy_options::recursive);
  return StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "eng"})");
}

void FrameTest::Click(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->ProcessWindowEvent(event);
}

void FrameTest::ClickRadio(wxRadioButton* radio) {
  // SetValue sends no event, so the handlers run only through the one built below.
  radio->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
  event.SetEventObject(radio);
  event.SetInt(1);
  radio->ProcessWindowEvent(event);
}

void FrameTest::RunMenu(wxMenuItem* item) {
  wxCommandEvent event(wxEVT_MENU, item->GetId());
  event.SetEventObject(frame_);
  frame_->ProcessWindowEvent(event);
}

void FrameTest::Command(int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame_);
  frame_->ProcessWindowEvent(event);
}

void FrameTest::Select(long row) {
  // Unlike ChangeValue below, this makes the list send its selection event, so the window's
  // handling runs.
  frame_->m_listCtrl_partition->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void FrameTest::TypeSize(const wxString& text) { frame_->m_text_size->ChangeValue(text); }

void FrameTest::TypeName(const wxString& text) { frame_->m_text_name->ChangeValue(text); }

void FrameTest::Load(const fs::path& file) { frame_->OpenParameterFile(FileNameText(file)); }

void FrameTest::Modify(const wxString& size, const wxString& name) {
  TypeSize(size);
  TypeName(name);
  Click(frame_->m_button_modify);
}

void FrameTest::ChooseInPicker(const fs::path& file) {
  wxFilePickerCtrl* picker = frame_->m_filepicker_param;
  picker->SetPath(FileNameText(file));
  wxFileDirPickerEvent chosen(wxEVT_FILEPICKER_CHANGED, picker, picker->GetId(), picker->GetPath());
  picker->ProcessWindowEvent(chosen);
}

void FrameTest::PressKey(wxWindow* target, int key, int modifiers) {
  frame_->Raise();
  wxUIActionSimulator keyboard;
  keyboard.MouseMove(target->GetScreenRect().GetPosition() + wxPoint(10, 10));
  target->SetFocus();
  // The focus change must be delivered before the key is sent.
  Settle();
  keyboard.Char(key, modifiers);
  Settle();
}

void FrameTest::PressKeyWithoutFocusing(int key, int modifiers) {
  wxUIActionSimulator keyboard;
  keyboard.MouseMove(frame_->m_listCtrl_partition->GetScreenRect().GetPosition() + wxPoint(10, 10));
  Settle();
  keyboard.Char(key, modifiers);
  Settle();
}

void FrameTest::PressShortcut(int key, int modifiers, int command) {
#ifdef __WXMSW__
  (void)key;
  (void)modifiers;
  Command(command);
#else
  (void)command;
  PressKey(frame_->m_listCtrl_partition, key, modifiers);
#endif
}

void FrameTest::Settle() {
  // Ten rounds with 10 ms pauses, at least 100 ms, give events still on their way time to arrive.
  for (int i = 0; i < 10; ++i) {
    wxTheApp->Yield(true);
    usleep(10000);
  }
}

bool FrameTest::RevokeEnabled() {
  // Update events normally wait for idle time; sending them now keeps the button's state from
  // being stale.
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  return frame_->m_button_revoke->IsEnabled();
}

bool FrameTest::SaveEnabled() {
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  return frame_->m_button_save->IsEnabled();
}

long FrameTest::SelectedRow() const {
  // Gives -1 when no row is selected.
  return frame_->m_listCtrl_partition->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

std::vector<std::string> FrameTest::Rows() const {
  const wxListCtrl* list = frame_->m_listCtrl_partition;
  std::vector<std::string> rows;
  for (long row = 0; row < list->GetItemCount(); ++row) {
    std::string text;
    for (int column = 0; column < 4; ++column) {
      text += (column == 0 ? "" : "|") + std::string(list->GetItemText(row, column).utf8_str());
    }
    // Item data 255 marks a hidden row; a nameless one reads "|0x800000|0x4000|4MB hidden".
    if (list->GetItemData(row) == 255) {
      text += " hidden";
    }
    rows.push_back(text);
  }
  return rows;
}

}  // namespace zonewright_test
