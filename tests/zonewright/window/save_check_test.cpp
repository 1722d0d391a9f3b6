// The check before a save: a layout with problems is written only when the user answers Yes; the
// warning puts first what makes the kernel refuse the whole list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

// A button label as the native message box holds it: GTK marks the access key with "_" where
// Windows, like the toolkit's own labels, marks it with "&".
std::string AccessKeyAsHeld(std::string label) {
#ifdef __WXGTK__
  // Going byte by byte is enough for UTF-8, where the bytes of a Chinese character are all 0x80 or
  // above and never equal "&": "是(&Y)" becomes "是(_Y)".
  for (auto& c : label) {
    if (c == '&') c = '_';
  }
#endif
  return label;
}

// uboot (4MB at 4 MB), misc (4MB at 8 MB) and userdata, growing from 12 MB.
const std::string THREE_PARTITIONS =
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "-@0x00006000(userdata)\n";

// Questions and Messages return what the frame has collected since it started or was last cleared,
// so the counts add up over several clicks.
class SaveCheckTest : public FrameTest {
 protected:
  fs::path LoadThree() {
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, THREE_PARTITIONS);
    Load(file);
    return file;
  }

  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const wxString& question : frame_->questions) {
      texts.push_back(std::string(question.utf8_str()));
    }
    return texts;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const Message& message : frame_->messages) {
      texts.push_back(std::string(message.text.utf8_str()));
    }
    return texts;
  }
};

TEST_F(SaveCheckTest, NoSavesNothingAndLeavesEveryStateYesSaves) {
  StartEnglishFrame();
  const fs::path file = LoadThree();
  // Backward inserts below the selected row and forward above it, so the rows become No_Name (size
  // 0), uboot, misc, userdata:grow and No_Name (growing).
  Select(2);
  RunMenu(frame_->m_mm_ins_backward);  // a second grow partition, at the same offset
  Select(0);
  RunMenu(frame_->m_mm_ins_forward);   // a partition of size 0
  const std::vector<std::string> edited = Rows();

  frame_->answer_yes = false;
  Click(frame_->m_button_save);
  // The warning counts rows from 1, while Select and SelectedRow count from 0. Rows 1 and 2 both
  // start at 0x2000, yet no overlap is reported, because a size of 0 covers nothing.
  const std::string warning =
      "The kernel would refuse the whole partition list, and the board would start with no partitions:\n"
      "Row 1 \"No_Name\" has size 0\n"
      "Row 4 \"userdata:grow\" takes the rest of the device but is not the last visible partition\n"
      "\n"
      "The kernel would accept these, but the partitions may not be what you expect:\n"
      "Rows 4 \"userdata:grow\" and 5 \"No_Name\" overlap\n"
      "Rows 1 and 5 are both named \"No_Name\"\n"
      "\n"
      "Save anyway?";
  EXPECT_EQ(Questions(), std::vector<std::string>{warning});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadText(file), THREE_PARTITIONS);
  EXPECT_EQ(Rows(), edited);
  EXPECT_TRUE(SaveEnabled());
  EXPECT_TRUE(RevokeEnabled());
  // Row 0 was selected when the new row went in above it, so the selection is still on uboot, now
  // at index 1.
  EXPECT_EQ(SelectedRow(), 1) << "the selection stays too";

  frame_->answer_yes = true;
  Click(frame_->m_button_save);
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save OK"});
  EXPECT_EQ(ReadText(file),
            "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00000000@0x00002000(No_Name),0x00002000@0x00002000(uboot),"
            "0x00002000@0x00004000(misc),-@0x00006000(userdata:grow),-@0x00006000(No_Name)\n");
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(SaveCheckTest, ALayoutWithoutProblemsIsSavedWithoutAsking) {
  StartEnglishFrame();
  const fs::path file = LoadThree();
  // Hiding misc gives an edit to save and leaves a gap from 8 to 12 MB. A gap raises no question,
  // and userdata is still the last visible partition.
  Select(1);
  RunMenu(frame_->m_mm_hide);
  Click(frame_->m_button_save);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save OK"});
}

TEST_F(SaveCheckTest, TheWarningSpeaksChinese) {
  fs::copy(ResourceDir() / "icon", program_dir_ / "icon", fs::copy_options::recursive);
  StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "cn"})");
  const fs::path file = LoadThree();
  // A hidden row keeps its index, so the loop reaches all three, and the empty list is the only
  // problem reported.
  for (long row = 0; row < 3; ++row) {
    Select(row);
    RunMenu(frame_->m_mm_hide);
  }
  frame_->answer_yes = false;
  Click(frame_->m_button_save);
  EXPECT_EQ(Questions(), std::vector<std::string>{"内核将拒绝整个分区表, 开发板启动后将没有任何分区:\n"
                                                  "没有可见的分区: 分区表将为空\n\n仍然保存吗?"});
  EXPECT_EQ(ReadText(file), THREE_PARTITIONS);
}

TEST_F(SaveCheckTest, ProblemsForWhichTheKernelRefusesTheListComeFirst) {
  const std::string refused =
      "The kernel would refuse the whole partition list, and the board would start with no partitions:\n";
  const std::string accepted = "The kernel would accept these, but the partitions may not be what you expect:\n";
  // In the second case a runs from 0x800 to 0x1000 and b starts at 0xC00, so they share 0x400
  // sectors. In the third, row 1 ends at 0x1000, just where rows 2 and 3 begin, so only those two
  // overlap, while the repeated name concerns rows 1 and 3.
  const struct {
    const char* name;
    const char* partitions;
    std::string warning;
  } cases[] = {
      {"refused only", "0x0@0x800(a),0x800@0x800(b)", refused + "Row 1 \"a\" has size 0\n\nSave anyway?"},
      {"accepted only", "0x800@0x800(a),0x800@0xC00(b)",
       accepted + "Rows 1 \"a\" and 2 \"b\" overlap\n\nSave anyway?"},
      // A name the kernel ends early is checked after the kinds it accepts, and still leads.
      {"both", "0x800@0x800(a),0x800@0x1000(my data),0x800@0x1000(a)",
       refused + "Row 2 \"my data\": the name contains white space or \")\"\n\n" + accepted +
           "Rows 2 \"my data\" and 3 \"a\" overlap\nRows 1 and 3 are both named \"a\"\n\nSave anyway?"},
  };
  StartEnglishFrame();
  frame_->answer_yes = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = data_dir_ / "parameter.txt";
    const std::string text = std::string("CMDLINE:mtdparts=qv-emmc:") + c.partitions + "\n";
    WriteText(file, text);
    Load(file);
    Select(0);
    RunMenu(frame_->m_mm_hide);
    RunMenu(frame_->m_mm_show);  // changed, with the rows of the file
    // One frame serves all the cases, so the question of the case before has to go.
    frame_->questions.clear();
    Click(frame_->m_button_save);
    EXPECT_EQ(Questions(), std::vector<std::string>{c.warning});
    EXPECT_EQ(ReadText(file), text);
  }
}

// Records the toolkit's question boxes and answers No.
class QuestionRecorder : public wxModalDialogHook {
 public:
  struct Question {
    wxString text;
    long style;
    wxString yes;
    wxString no;
  };
  std::vector<Question> questions;

 protected:
  // Runs before a dialog is shown. Any result but wxID_NONE keeps the dialog from opening and
  // becomes what ShowModal returns, so the frame gets No without a button being pressed.
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box == nullptr) {
      // Left to open, another dialog would wait for input and hang the run, so it is reported and
      // cancelled.
      ADD_FAILURE() << "an unexpected modal dialog: " << dialog->GetTitle().utf8_str();
      return wxID_CANCEL;
    }
    // Copied while the dialog still exists; the test reads the texts after the save handler has
    // returned.
    questions.push_back({box->GetMessage(), box->GetMessageDialogStyle(), box->GetYesLabel(), box->GetNoLabel()});
    return wxID_NO;
  }
  void Exit(wxDialog*) override {}
};

// The toolkit's own question box, as the program shows it.
class RealQuestionFrame : public TestFrame {
 public:
  using TestFrame::TestFrame;

 protected:
  // Goes past TestFrame's recorded answers, so that a real wxMessageDialog is made and reaches the
  // hook.
  bool AskYesNo(const wxString& text) override { return ParamFrameEx::AskYesNo(text); }
};

TEST_F(SaveCheckTest, TheQuestionsButtonsSpeakTheWindowsLanguage) {
  const struct {
    const char* language;
    const char* warning;
    const char* yes;  // "&" marks the access key, as the toolkit is given it
    const char* no;
  } cases[] = {
      {"eng",
       "The kernel would refuse the whole partition list, and the board would start with no partitions:\n"
       "Row 1 \"No_Name\" has size 0\n\nSave anyway?",
       "&Yes", "&No"},
      {"cn", "内核将拒绝整个分区表, 开发板启动后将没有任何分区:\n第 1 行 \"No_Name\" 的大小为 0\n\n仍然保存吗?", "是(&Y)",
       "否(&N)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is read from config.json in the program directory when the frame starts, so
    // each case needs a directory and a frame of its own.
    TempDir program;
    WriteText(program / "config.json", std::string(R"({"APP_VERSION": "v1.0", "LANGUAGE": ")") + c.language + "\"}");
    // This is not the fixture's frame_, which Questions and Messages read, so the test works on
    // the frame directly and sends the events itself.
    auto* frame = new RealQuestionFrame(wxString(program.path().string()));
    ASSERT_TRUE(frame->Start());
    frame->Show();
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, THREE_PARTITIONS);
    frame->OpenParameterFile(wxString(file.string()));
    frame->m_listCtrl_partition->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxCommandEvent insert(wxEVT_MENU, frame->m_mm_ins_forward->GetId());
    frame->ProcessWindowEvent(insert);  // a partition of size 0

    QuestionRecorder recorder;
    // Registered only around the click, because the hook sees every modal dialog of the
    // application. The save handler runs inside ProcessWindowEvent, so the question is already
    // recorded when that returns.
    recorder.Register();
    wxCommandEvent save(wxEVT_BUTTON, frame->m_button_save->GetId());
    save.SetEventObject(frame->m_button_save);
    frame->m_button_save->ProcessWindowEvent(save);
    recorder.Unregister();

    ASSERT_EQ(recorder.questions.size(), 1u);
    const auto& question = recorder.questions[0];
    EXPECT_EQ(std::string(question.text.utf8_str()), c.warning);
    EXPECT_EQ(std::string(question.yes.utf8_str()), AccessKeyAsHeld(c.yes));
    EXPECT_EQ(std::string(question.no.utf8_str()), AccessKeyAsHeld(c.no));
    EXPECT_TRUE(question.style & wxYES_NO);
    // No is the default button, so pressing Enter at once does not write the layout.
    EXPECT_TRUE(question.style & wxNO_DEFAULT);
    EXPECT_TRUE(question.style & wxICON_WARNING);
    EXPECT_EQ(ReadText(file), THREE_PARTITIONS) << "No saves nothing";
    EXPECT_TRUE(frame->messages.empty());
    // Destroy only schedules a top-level window for deletion; ProcessIdle carries it out before
    // the temporary program directory goes at the end of the pass.
    frame->Destroy();
    wxTheApp->ProcessIdle();
  }
}

// Save keeps everything the kernel reads: the entry before a blank and a ",", where the kernel's
// argument ends, and a quoted value's last entry, its closing quote and what follows it.
TEST_F(SaveCheckTest, SaveLosesNothingTheKernelReads) {
  // Entries that became rows are written anew with eight hex digits, and the text after them is
  // kept as it stood: in the first case 0x2000 becomes 0x00002000, but boot and data, after the
  // blank, stay 0x4000@0x6000 and -@0xa000. A row gives its offset in bytes and in 512-byte
  // sectors: 0x2000 sectors are 0x400000 bytes.
  const struct {
    const char* name;
    const char* line;
    std::vector<std::string> rows;
    const char* saved;
  } cases[] = {
      {"a blank before a comma",
       "CMDLINE:mtdparts=d:0x2000@0x2000(uboot),0x2000@0x4000(misc) ,0x4000@0x6000(boot),-@0xa000(data)",
       {"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|4MB"},
       "CMDLINE:mtdparts=d:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc) ,0x4000@0x6000(boot),"
       "-@0xa000(data)\n"},
      {"a quoted value",
       "CMDLINE:mtdparts=\"d:0x800@0x2000(a),-@0x2800(b)\" rootwait",
       {"a|0x400000|0x2000|1MB", "b:grow|0x500000|0x2800|-"},
       "CMDLINE:mtdparts=\"d:0x00000800@0x00002000(a),-@0x00002800(b:grow)\" rootwait\n"},
  };
  StartEnglishFrame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, std::string(c.line) + "\n");
    Load(file);
    EXPECT_EQ(Rows(), c.rows);
    // Hide and then show counts as an edit but leaves the rows as loaded, so differences in the
    // file come from the save alone.
    Select(0);
    RunMenu(frame_->m_mm_hide);
    RunMenu(frame_->m_mm_show);
    frame_->questions.clear();
    frame_->messages.clear();
    Click(frame_->m_button_save);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Save OK"});
    EXPECT_EQ(ReadText(file), c.saved);
  }
}

}  // namespace
}  // namespace zonewright_test
