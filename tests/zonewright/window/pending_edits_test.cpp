// Pending edits are never lost without a question: closing the window (its close button, the
// window manager's key and Ctrl+Q all ask the window to close) and choosing another file ask
// first, listing the edits, and each answer does what it says. The title names the file and
// marks it while edits are pending. Ctrl+O, Ctrl+Q and F1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

using Answer = ParamFrameEx::EditsAnswer;

const std::string FOUR_PARTITIONS =
    "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00004000@0x00004000(boot),"
    "0x00002000@0x00008000(misc),-@0x0000A000(userdata)\n";
const std::string OTHER_FILE = "CMDLINE:mtdparts=qv-emmc:-@0x00002000(rootfs)\n";

class PendingEditsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
    WriteText(file_, FOUR_PARTITIONS);
    WriteText(other_, OTHER_FILE);
    Load(file_);
    questions_ = frame_->edit_questions;
  }

  void DeleteBoot() {
    Select(1);
    RunMenu(frame_->m_mm_delete);
  }

  // Closed: about to be deleted, or deleted already.
  bool Closed() const { return !frame_alive_ || wxPendingDelete.Member(frame_); }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const wxString& question : *questions_) texts.push_back(Utf8(question));
    return texts;
  }

  std::shared_ptr<std::vector<wxString>> questions_;

  fs::path file_ = data_dir_ / "parameter.txt";
  fs::path other_ = data_dir_ / "other.txt";
};

enum class WayOut { Close, CtrlQ, AnotherFile };

struct WayOutCase {
  const char* name;
  WayOut way;
  bool edited;
  Answer answer;
};

std::string CaseName(const testing::TestParamInfo<WayOutCase>& info) { return info.param.name; }

class WayOutTest : public PendingEditsTest, public testing::WithParamInterface<WayOutCase> {
 protected:
  void TakeWayOut(WayOut way) {
    switch (way) {
      case WayOut::Close: frame_->Close(); break;  // what the close button and Alt+F4 send
      case WayOut::CtrlQ: PressShortcut('Q', wxMOD_CONTROL, wxID_EXIT); break;
      case WayOut::AnotherFile: ChooseInPicker(other_); break;
    }
  }
};

const WayOutCase WAY_OUT_CASES[] = {
    {"CloseWithoutEdits", WayOut::Close, false, Answer::Cancel},
    {"CloseSave", WayOut::Close, true, Answer::Save},
    {"CloseDiscard", WayOut::Close, true, Answer::Discard},
    {"CloseCancel", WayOut::Close, true, Answer::Cancel},
    {"CtrlQWithoutEdits", WayOut::CtrlQ, false, Answer::Cancel},
    {"CtrlQSave", WayOut::CtrlQ, true, Answer::Save},
    {"CtrlQDiscard", WayOut::CtrlQ, true, Answer::Discard},
    {"CtrlQCancel", WayOut::CtrlQ, true, Answer::Cancel},
    {"AnotherFileWithoutEdits", WayOut::AnotherFile, false, Answer::Cancel},
    {"AnotherFileSave", WayOut::AnotherFile, true, Answer::Save},
    {"AnotherFileDiscard", WayOut::AnotherFile, true, Answer::Discard},
    {"AnotherFileCancel", WayOut::AnotherFile, true, Answer::Cancel},
};

TEST_P(WayOutTest, AsksOnlyWithEditsAndDoesWhatTheAnswerSays) {
  const WayOutCase& c = GetParam();
  if (c.edited) DeleteBoot();
  const std::vector<std::string> rows_before = Rows();
  frame_->edits_answer = c.answer;
  TakeWayOut(c.way);

  const std::string heading = c.way == WayOut::AnotherFile
                                  ? "Save the changes to \"parameter.txt\" before opening another file?"
                                  : "Save the changes to \"parameter.txt\" before closing?";
  EXPECT_EQ(Questions(), c.edited ? std::vector<std::string>{heading + "\n\ndeleted boot"} : std::vector<std::string>{});
  const bool saved = c.edited && c.answer == Answer::Save;
  const bool went_on = !c.edited || c.answer != Answer::Cancel;
  EXPECT_EQ(ReadText(file_).find("(boot)") == std::string::npos, saved) << "Save writes, the others leave the file";
  if (frame_alive_) {
    EXPECT_TRUE(frame_->messages.empty()) << "no Save OK box on the way out";
  }
  if (c.way == WayOut::AnotherFile) {
    EXPECT_FALSE(Closed());
    EXPECT_EQ(Rows(), went_on ? std::vector<std::string>{"rootfs:grow|0x400000|0x2000|-"} : rows_before);
    EXPECT_EQ(frame_->m_filepicker_param->GetPath(), FileNameText(went_on ? other_ : file_));
  } else {
    EXPECT_EQ(Closed(), went_on);
    if (!went_on) {
      EXPECT_EQ(Rows(), rows_before) << "Cancel keeps the edits";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachWayOut, WayOutTest, testing::ValuesIn(WAY_OUT_CASES), CaseName);

// A save that the layout check stops keeps the window open with its edits.
// The window's own dialog: its buttons in the window's language, each giving its answer.
class PressInTheQuestion : public wxExpectModalBase<wxMessageDialog, PressInTheQuestion> {
 public:
  PressInTheQuestion(int button, std::vector<std::string>& labels) : button_(button), labels_(&labels) {}

 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    // Without the mark of the mnemonic, which GTK keeps in its own form.
    const auto plain = [](wxString label) {
      label.Replace("&", "");
      label.Replace("_", "");
      return Utf8(label);
    };
    *labels_ = {plain(dialog->GetYesLabel()), plain(dialog->GetNoLabel()), plain(dialog->GetCancelLabel())};
    return button_;
  }

 private:
  int button_;
  std::vector<std::string>* labels_;
};

TEST_F(PendingEditsTest, TheQuestionsButtonsGiveTheirAnswers) {
  const std::pair<int, Answer> buttons[] = {
      {wxID_YES, Answer::Save}, {wxID_NO, Answer::Discard}, {wxID_CANCEL, Answer::Cancel}};
  for (const auto& [button, answer] : buttons) {
    std::vector<std::string> labels;
    Answer given = Answer::Cancel;
    wxTEST_DIALOG(given = frame_->AskAboutPendingEditsInItsDialog("Save?"), PressInTheQuestion(button, labels));
    EXPECT_EQ(given, answer) << button;
    EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
  }
}

TEST_F(PendingEditsTest, ASaveRefusedAtTheLayoutCheckKeepsTheWindowOpen) {
  Select(0);
  Modify("0", "uboot");  // a size of 0: the check asks
  frame_->edits_answer = Answer::Save;
  frame_->answer_yes = false;
  frame_->Close();
  EXPECT_EQ(frame_->questions.size(), 1u);
  EXPECT_FALSE(Closed());
  EXPECT_EQ(ReadText(file_), FOUR_PARTITIONS);
}

TEST_F(PendingEditsTest, TheQuestionListsTheEditsInWords) {
  Select(2);
  Modify("8", "misc");  // misc 4MB -> 8MB; the selection goes
  DeleteBoot();
  Select(1);  // misc
  RunMenu(frame_->m_mm_ins_backward);
  Select(0);
  Modify("4", "bootloader");
  frame_->edits_answer = Answer::Cancel;
  frame_->Close();
  EXPECT_EQ(Questions(), std::vector<std::string>{"Save the changes to \"parameter.txt\" before closing?\n\n"
                                                  "renamed uboot to bootloader\n"
                                                  "deleted boot\n"
                                                  "misc 4MB \u2192 8MB\n"
                                                  "inserted No_Name after misc"});
}

TEST_F(PendingEditsTest, TheQuestionInChinese) {
  StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "cn"})");
  Load(file_);
  questions_ = frame_->edit_questions;
  DeleteBoot();
  frame_->Close();
  EXPECT_EQ(Questions(), std::vector<std::string>{"关闭前是否保存对 \"parameter.txt\" 的修改?\n\n删除了 boot"});
}

// The mark goes with the pending edits however they come and go.
TEST_F(PendingEditsTest, TheTitleNamesTheFileAndMarksPendingEdits) {
  const std::string title = "parameter.txt \u2014 Zonewright for Quorvan v1.0";
  const struct {
    const char* name;
    std::function<void()> step;
    std::string title;
  } steps[] = {
      {"loaded", [] {}, title},
      {"an edit", [this] { DeleteBoot(); }, "* " + title},
      {"undone", [this] { PressShortcut('Z', wxMOD_CONTROL, wxID_UNDO); }, title},
      {"again", [this] { DeleteBoot(); }, "* " + title},
      {"saved", [this] { Click(frame_->m_button_save); }, title},
      {"another file", [this] { ChooseInPicker(other_); }, "other.txt \u2014 Zonewright for Quorvan v1.0"},
  };
  for (const auto& s : steps) {
    s.step();
    EXPECT_EQ(Utf8(frame_->GetTitle()), s.title) << s.name;
  }
}

// Ctrl+O puts the focus in the picker and opens its dialog; the file chosen there is loaded as
// from the picker, after the question when edits are pending.
TEST_F(PendingEditsTest, CtrlOOpensTheFileDialog) {
  DeleteBoot();
  frame_->chosen_file = FileNameText(other_);
  frame_->edits_answer = Answer::Discard;
  PressShortcut('O', wxMOD_CONTROL, wxID_OPEN);
  EXPECT_EQ(frame_->file_dialogs, 1);
  EXPECT_TRUE(frame_->m_filepicker_param->IsDescendant(wxWindow::FindFocus()) ||
              wxWindow::FindFocus() == frame_->m_filepicker_param);
  EXPECT_EQ(questions_->size(), 1u);
  EXPECT_EQ(Rows(), std::vector<std::string>{"rootfs:grow|0x400000|0x2000|-"});
  EXPECT_EQ(frame_->m_filepicker_param->GetPath(), FileNameText(other_));

  // Cancelled in the dialog: nothing happens.
  frame_->chosen_file.clear();
  PressShortcut('O', wxMOD_CONTROL, wxID_OPEN);
  EXPECT_EQ(frame_->file_dialogs, 2);
  EXPECT_EQ(Rows(), std::vector<std::string>{"rootfs:grow|0x400000|0x2000|-"});
}

TEST_F(PendingEditsTest, F1ShowsTheAboutBox) {
  PressShortcut(WXK_F1, wxMOD_NONE, wxID_ABOUT);
  ASSERT_EQ(frame_->about_boxes.size(), 1u);
  const wxAboutDialogInfo& about = frame_->about_boxes[0];
  EXPECT_EQ(Utf8(about.GetName()), "Zonewright for Quorvan");
  EXPECT_EQ(Utf8(about.GetVersion()), QV_PROJECT_VERSION);
  EXPECT_NE(Utf8(about.GetDescription()).find("Built with wxWidgets 3."), std::string::npos) << about.GetDescription();
  EXPECT_NE(Utf8(about.GetDescription()).find("nlohmann/json 3."), std::string::npos) << about.GetDescription();
  EXPECT_NE(Utf8(about.GetLicence()).find("All rights reserved"), std::string::npos);
}

}  // namespace
}  // namespace zonewright_test
