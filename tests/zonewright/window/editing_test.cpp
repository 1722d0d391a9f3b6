// The editing operations on a real window: load, select, unit conversion, modify, delete, insert,
// hide and show, revoke and save, and the enabling of Revoke and Save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

using RowTexts = std::vector<std::string>;

// uboot (4MB at 4 MB), misc (4MB at 8 MB) and userdata, growing from 12 MB.
const std::string THREE_PARTITIONS =
    "# board parameters\n"
    "MACHINE_MODEL: QV3288\n"
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "-@0x00006000(userdata)\n";
// Each row reads name, byte offset, sector offset, size. The file counts in sectors of 512 bytes:
// uboot's 0x2000 sectors are 0x2000 * 512 = 0x400000 bytes, 4MB. The growing partition has no
// size, so it shows "-", and its name gains ":grow" although the file does not spell it.
const RowTexts THREE_ROWS{"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|4MB", "userdata:grow|0xC00000|0x6000|-"};

// Starts each test with a fresh English frame and nothing loaded, so a test must load a file
// itself before it can select rows.
class EditingTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    StartEnglishFrame();
  }

  // The name is the same on each call, so a second call in one test overwrites the file of the
  // first.
  fs::path WriteParameter(const std::string& text) {
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, text);
    return file;
  }

  // Checks the rows as well, so that a test built on them does not blame its own operation for a
  // wrong load.
  void LoadThree() {
    Load(WriteParameter(THREE_PARTITIONS));
    ASSERT_EQ(Rows(), THREE_ROWS);
  }

  // The messages shown since the last call.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const Message& m : frame_->messages) {
      texts.push_back(std::string(m.text.utf8_str()));
    }
    // Emptied here so that a later check in the same test sees only the messages of its own step.
    frame_->messages.clear();
    return texts;
  }

  // The text is turned into UTF-8 so that it compares byte for byte with the literals in the
  // tests.
  std::string Field(wxTextCtrl* field) const { return std::string(field->GetValue().utf8_str()); }
};

TEST_F(EditingTest, LoadingShowsThePartitionsAndTheGapsBetweenThem) {
  // a ends at sector 0x800 + 0x400 = 0xC00 and b starts at 0x1000. The 0x400 sectors between them
  // are 512KB and get a nameless hidden row of their own.
  Load(WriteParameter("CMDLINE:mtdparts=dev:0x400@0x800(a),0x400@0x1000(b)\n"));
  EXPECT_EQ(Rows(), (RowTexts{"a|0x100000|0x800|512KB", "|0x180000|0xC00|512KB hidden", "b|0x200000|0x1000|512KB"}));
  EXPECT_EQ(frame_->m_listCtrl_partition->GetItemBackgroundColour(1), wxColour("GREY"));
  EXPECT_EQ(frame_->m_listCtrl_partition->GetItemBackgroundColour(0), wxColour("WHITE"));
  EXPECT_EQ(std::string(frame_->m_filepicker_param->GetPath().utf8_str()), (data_dir_ / "parameter.txt").string());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(EditingTest, AFileChosenInThePickerIsLoaded) {
  const fs::path file = WriteParameter(THREE_PARTITIONS);
  // Takes the route through the file picker where the other tests call Load; the result must be
  // the same rows with nothing pending.
  ChooseInPicker(file);
  EXPECT_EQ(Rows(), THREE_ROWS);
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(EditingTest, SelectingARowFillsTheFields) {
  LoadThree();
  // The offset field holds bytes, and the size field a bare number whose unit is told by the radio
  // buttons alone. A growing row leaves the size empty.
  const struct {
    long row;
    const char* name;
    const char* offset;
    const char* size;
    bool megabytes;
  } cases[] = {
      {1, "misc", "0x800000", "4", true},
      {2, "userdata:grow", "0xC00000", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.row);
    EXPECT_EQ(Field(frame_->m_text_name), c.name);
    EXPECT_EQ(Field(frame_->m_text_offset), c.offset);
    EXPECT_EQ(Field(frame_->m_text_size), c.size);
    EXPECT_EQ(frame_->m_radio_size_mb->GetValue(), c.megabytes);
  }
  // 0x400 sectors are 512KB, less than one megabyte, so the row must switch the unit to KB after
  // the megabyte rows above.
  Load(WriteParameter("CMDLINE:mtdparts=dev:0x400@0x800(small)\n"));
  Select(0);
  EXPECT_EQ(Field(frame_->m_text_size), "512");
  EXPECT_TRUE(frame_->m_radio_size_kb->GetValue());
  EXPECT_FALSE(RevokeEnabled()) << "selecting changes nothing";
}

TEST_F(EditingTest, UnitButtonsConvertTheSizeField) {
  // small ends at 0x800 + 0x400 = 0xC00, just where big starts. No gap row comes between them, so
  // big is row 1.
  Load(WriteParameter("CMDLINE:mtdparts=dev:0x400@0x800(small),0x2000@0xC00(big)\n"));
  // A first click before any unit was chosen keeps the value, only written in decimal.
  TypeSize("0x10");
  ClickRadio(frame_->m_radio_size_mb);
  EXPECT_EQ(Field(frame_->m_text_size), "16");

  // The steps build on each other and must stay in this order. 12 KB round up to 1 MB, and going
  // back gives 1024, not 12, because the conversion works on the text in the field and not on the
  // row's size.
  const struct {
    const char* name;
    long select;  // -1: keep the unit of the step before
    const char* typed;  // nullptr: the field as the step before left it
    // A pointer to member lets the table name a button; it is resolved on frame_ when the step
    // runs.
    wxRadioButton* TestFrame::*click;
    const char* expected;
  } steps[] = {
      {"KB row, 12 to MB rounds up", 0, "12", &TestFrame::m_radio_size_mb, "1"},
      {"back to KB", -1, nullptr, &TestFrame::m_radio_size_kb, "1024"},
      {"MB row, 3 to KB", 1, "3", &TestFrame::m_radio_size_kb, "3072"},
      {"not a number stays", -1, "abc", &TestFrame::m_radio_size_mb, "abc"},
      {"the unit followed the click even so", -1, "2", &TestFrame::m_radio_size_kb, "2048"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Selecting comes before typing because it fills the size field and would overwrite the typed
    // text. It also sets the unit that the click converts from.
    if (step.select >= 0) {
      Select(step.select);
    }
    if (step.typed != nullptr) {
      TypeSize(step.typed);
    }
    // With "abc" there is nothing to convert, yet the unit still becomes MB. That is why the next
    // step reads its 2 as megabytes and gets 2 * 1024 = 2048.
    ClickRadio(frame_->*step.click);
    EXPECT_EQ(Field(frame_->m_text_size), step.expected);
  }
  EXPECT_FALSE(RevokeEnabled()) << "converting the field changes no row";
}

TEST_F(EditingTest, Modify) {
  // Modify has two paths. If the size text differs from what Select filled in, the row is resized,
  // the rows after it move, and the selection is dropped. If the text is the same, only the name
  // changes and the selection stays. Example: misc at 0x800000 grown to 8MB ends at 0x1000000, so
  // userdata moves there, to sector 0x8000.
  const struct {
    const char* name;
    long row;
    // Compared as text: "0x4" means the same as misc's "4" but still takes the resize path. An
    // unchanged "4" is not read again, even with the KB button set.
    const char* size;  // typed into the size field
    const char* new_name;
    wxRadioButton* TestFrame::*unit;  // the unit button chosen (set, not clicked)
    RowTexts rows;
    // Tells whether an edit is pending afterwards, not whether the rows differ: the "0x4" case
    // ends with the same rows and still counts as a change.
    bool changed;
    long selected_after;
  } cases[] = {
      {"resize misc to 8MB moves userdata", 1, "8", "misc", &TestFrame::m_radio_size_mb,
       {"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|8MB", "userdata:grow|0x1000000|0x8000|-"}, true, -1},
      {"KB sizes", 0, "2048", "uboot", &TestFrame::m_radio_size_kb,
       {"uboot|0x400000|0x2000|2MB", "misc|0x600000|0x3000|4MB", "userdata:grow|0xA00000|0x5000|-"}, true, -1},
      {"the last row stays a grow row", 2, "100", "data", &TestFrame::m_radio_size_mb,
       {"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|4MB", "data:grow|0xC00000|0x6000|-"}, true, -1},
      {"0x4 takes the resize path", 1, "0x4", "misc", &TestFrame::m_radio_size_mb, THREE_ROWS, true, -1},
      {"same size text renames only", 1, "4", "settings", &TestFrame::m_radio_size_kb,
       {"uboot|0x400000|0x2000|4MB", "settings|0x800000|0x4000|4MB", "userdata:grow|0xC00000|0x6000|-"}, true, 1},
      {"renaming the grow row adds nothing", 2, "", "data", &TestFrame::m_radio_size_mb,
       {"uboot|0x400000|0x2000|4MB", "misc|0x800000|0x4000|4MB", "data|0xC00000|0x6000|-"}, true, 2},
      {"nothing changed", 1, "4", "misc", &TestFrame::m_radio_size_mb, THREE_ROWS, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading again undoes the case before: the rows return and Revoke and Save are disabled,
    // which the "nothing changed" case relies on.
    LoadThree();
    // The row must be selected before the unit is set, since selecting chooses a unit itself.
    // SetValue sends no click event, so the number in the size field is not converted.
    Select(c.row);
    (frame_->*c.unit)->SetValue(true);
    Modify(c.size, c.new_name);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(RevokeEnabled(), c.changed);
    EXPECT_EQ(SaveEnabled(), c.changed);
    EXPECT_EQ(SelectedRow(), c.selected_after);
    EXPECT_TRUE(TakeMessages().empty());
  }
}

// A refused edit gives exactly one message and leaves the rows and the change flag alone. Commas
// and parentheses are refused in names because they delimit the entries of the partition list; the
// check also covers the path that only renames.
TEST_F(EditingTest, ModifyRefusesWhatItCannotUse) {
  const struct {
    const char* name;
    long row;  // -1: no selection
    const char* size;
    const char* new_name;
    std::string message;
  } cases[] = {
      {"no selection", -1, "8", "misc", "No selected item to modify"},
      {"size not a number", 1, "8x", "misc", "Invalid Size"},
      {"size below zero", 1, "-1", "misc", "Invalid Size"},
      {"name that breaks the list", 1, "8", "a,b", "Invalid Name"},
      {"renamed only, but breaks the list", 1, "4", "mi(sc)", "Invalid Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThree();
    if (c.row >= 0) {
      Select(c.row);
    }
    frame_->m_radio_size_mb->SetValue(true);
    Modify(c.size, c.new_name);
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Only the start of the message is compared, so any text after it may change freely.
    EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
    EXPECT_EQ(Rows(), THREE_ROWS);
    EXPECT_FALSE(RevokeEnabled());
  }
}

TEST_F(EditingTest, DeleteLaysOutTheRowsAfterIt) {
  LoadThree();
  RunMenu(frame_->m_mm_delete);
  EXPECT_EQ(Rows(), THREE_ROWS) << "nothing happens without a selection";
  EXPECT_FALSE(RevokeEnabled());

  Select(1);
  RunMenu(frame_->m_mm_delete);
  // userdata closes up to misc's old offset, 0x800000. No gap row is left where misc was.
  EXPECT_EQ(Rows(), (RowTexts{"uboot|0x400000|0x2000|4MB", "userdata:grow|0x800000|0x4000|-"}));
  EXPECT_TRUE(RevokeEnabled());

  Select(0);
  RunMenu(frame_->m_mm_delete);
  // The remaining row takes the offset the deleted first row had, 0x400000; the layout does not
  // slide down to zero.
  EXPECT_EQ(Rows(), (RowTexts{"userdata:grow|0x400000|0x2000|-"}));
}

TEST_F(EditingTest, InsertAddsANamelessRowAndMovesNothing) {
  // Forward inserts before the selected row and takes its offset. Backward inserts after it and
  // takes the offset of the row that follows, or the last row's own offset at the end of the list.
  // Without a selection both put the row at the top with offset 0.
  const struct {
    const char* name;
    wxMenuItem* TestFrame::*item;
    long row;  // -1: no selection
    std::size_t at;
    std::string inserted;
    // The selection stays with its partition, not its index: inserting before misc moves it from
    // row 1 to row 2.
    long selected_after;
  } cases[] = {
      {"forward on misc", &TestFrame::m_mm_ins_forward, 1, 1, "No_Name|0x800000|0x4000|0MB", 2},
      {"forward without selection", &TestFrame::m_mm_ins_forward, -1, 0, "No_Name|0x0|0x0|0MB", -1},
      {"backward on uboot", &TestFrame::m_mm_ins_backward, 0, 1, "No_Name|0x800000|0x4000|0MB", 0},
      {"backward on the last row", &TestFrame::m_mm_ins_backward, 2, 3, "No_Name|0xC00000|0x6000|-", 2},
      {"backward without selection", &TestFrame::m_mm_ins_backward, -1, 0, "No_Name|0x0|0x0|0MB", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThree();
    if (c.row >= 0) {
      Select(c.row);
    }
    RunMenu(frame_->*c.item);
    // Built from the untouched rows plus one, so the comparison also proves that no other offset
    // or size moved.
    RowTexts expected = THREE_ROWS;
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at), c.inserted);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(SelectedRow(), c.selected_after);
    EXPECT_TRUE(RevokeEnabled());
  }
}

TEST_F(EditingTest, ToolsRunTheSameOperationsAsTheMenu) {
  LoadThree();
  Select(1);
  // A tool carries the id of its menu item. The event is sent from the toolbar and travels up to
  // the frame, as a click on the tool would.
  wxCommandEvent tool(wxEVT_TOOL, frame_->m_mm_hide->GetId());
  tool.SetEventObject(frame_->GetToolBar());
  frame_->GetToolBar()->ProcessWindowEvent(tool);
  EXPECT_EQ(Rows()[1], "misc|0x800000|0x4000|4MB hidden");
}

TEST_F(EditingTest, HiddenRowsAreNotSavedButKeptAndRevoked) {
  const fs::path file = WriteParameter(THREE_PARTITIONS);
  Load(file);
  RunMenu(frame_->m_mm_hide);
  EXPECT_FALSE(RevokeEnabled()) << "hide without a selection does nothing";
  Select(1);
  RunMenu(frame_->m_mm_show);
  EXPECT_FALSE(RevokeEnabled()) << "showing a shown row does nothing";

  RunMenu(frame_->m_mm_hide);
  EXPECT_EQ(Rows()[1], "misc|0x800000|0x4000|4MB hidden");
  EXPECT_EQ(frame_->m_listCtrl_partition->GetItemBackgroundColour(1), wxColour("GREY"));
  EXPECT_TRUE(SaveEnabled());

  Click(frame_->m_button_save);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Save OK"});
  EXPECT_FALSE(SaveEnabled());
  EXPECT_FALSE(RevokeEnabled());
  // misc is missing from the file, but userdata keeps sector 0x6000: hiding a row does not move
  // the ones after it.
  EXPECT_EQ(ReadText(file),
            "# board parameters\n"
            "MACHINE_MODEL: QV3288\n"
            "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),-@0x00006000(userdata:grow)\n");
  EXPECT_EQ(Rows()[1], "misc|0x800000|0x4000|4MB hidden") << "the row stays in the list";

  // The snapshot kept the hidden row too: after an edit, Revoke brings it back hidden.
  Select(0);
  RunMenu(frame_->m_mm_delete);
  Click(frame_->m_button_revoke);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Revoke OK"});
  EXPECT_EQ(Rows(), (RowTexts{THREE_ROWS[0], "misc|0x800000|0x4000|4MB hidden", THREE_ROWS[2]}));
  EXPECT_FALSE(RevokeEnabled());

  Select(1);
  RunMenu(frame_->m_mm_show);
  EXPECT_EQ(Rows(), THREE_ROWS);
  EXPECT_EQ(frame_->m_listCtrl_partition->GetItemBackgroundColour(1), wxColour("WHITE"));
  EXPECT_TRUE(RevokeEnabled());
}

TEST_F(EditingTest, RevokeBringsBackTheRowsOfTheLastLoadGapsIncluded) {
  Load(WriteParameter("CMDLINE:mtdparts=dev:0x400@0x800(a),0x400@0x1000(b)\n"));
  const RowTexts loaded = Rows();
  // The gap between a and b is row 1, so b is row 2.
  Select(2);
  RunMenu(frame_->m_mm_delete);
  Select(0);
  Modify("2", "renamed");
  ASSERT_NE(Rows(), loaded);
  Click(frame_->m_button_revoke);
  EXPECT_EQ(Rows(), loaded);
  EXPECT_FALSE(SaveEnabled());
}

TEST_F(EditingTest, SaveWritesTheVisibleRowsIntoTheFile) {
  // Blanks around the lines, a tab and CRLF endings are there on purpose: saving trims each line
  // and writes plain LF.
  const std::string original =
      "  ; comment  \r\n"
      "CMDLINE:mtdparts=dev:0x800@0x800(uboot),0x400@0x1000(misc),-@0x1800(userdata)\r\n"
      "\tOTHER: 1\r\n";
  const fs::path file = WriteParameter(original);
  Load(file);
  ASSERT_EQ(Rows(), (RowTexts{"uboot|0x100000|0x800|1MB", "misc|0x200000|0x1000|512KB",
                              "|0x280000|0x1400|512KB hidden", "userdata:grow|0x300000|0x1800|-"}));
  // Selecting misc, 512KB, chooses KB, so MB must be set afterwards for the 3 to mean 3MB.
  Select(1);
  frame_->m_radio_size_mb->SetValue(true);
  // 3MB are 0x1800 sectors, so misc now ends at 0x1000 + 0x1800 = 0x2800. The hidden gap moves
  // along with its 0x400 sectors, which puts userdata at 0x2C00.
  Modify("3", "misc");
  Select(0);
  RunMenu(frame_->m_mm_ins_backward);
  ASSERT_TRUE(SaveEnabled());

  Click(frame_->m_button_save);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Save OK"});
  // The hidden gap is not written and shows only as the distance between misc's end and userdata.
  // The empty No_Name row is visible, so it is written, with size 0 and misc's offset.
  EXPECT_EQ(ReadText(file),
            "; comment\n"
            "CMDLINE:mtdparts=dev:0x00000800@0x00000800(uboot),0x00000000@0x00001000(No_Name),"
            "0x00001800@0x00001000(misc),-@0x00002C00(userdata:grow)\n"
            "OTHER: 1\n");
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    // rfind with position 0 gives 0 only when the name starts with the prefix, so anything else
    // passes.
    EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << "the work file stays: " << entry.path();
  }

  // Read back, the file gives the same partitions; the hidden gap comes back from the offsets.
  Load(file);
  EXPECT_EQ(Rows(), (RowTexts{"uboot|0x100000|0x800|1MB", "No_Name|0x200000|0x1000|0KB", "misc|0x200000|0x1000|3MB",
                              "|0x500000|0x2800|512KB hidden", "userdata:grow|0x580000|0x2C00|-"}));
}

// Names reach the file contract as the system spells them: on Windows a drive letter, backslashes
// and UTF-16, which an 8-bit code page would mangle.
TEST_F(EditingTest, LoadAndSaveReachAFolderWithBlanksAndLettersBeyondAscii) {
  // The u8 literal is decoded as UTF-8 whatever the system's code page is.
  const fs::path file = data_dir_.path() / fs::path(u8"分区 für Tests") / "parameter.txt";
  WriteText(file, THREE_PARTITIONS);
  Load(file);
  ASSERT_EQ(Rows(), THREE_ROWS);
  EXPECT_EQ(frame_->m_filepicker_param->GetPath(), FileNameText(file));
  // Hiding a row makes an edit pending; straight after a load Save is disabled.
  Select(1);
  RunMenu(frame_->m_mm_hide);
  Click(frame_->m_button_save);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Save OK"});
  EXPECT_EQ(ReadText(file),
            "# board parameters\n"
            "MACHINE_MODEL: QV3288\n"
            "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),-@0x00006000(userdata:grow)\n");
}

TEST_F(EditingTest, FailedLoadsAndSavesAreReportedAndChangeNothing) {
  LoadThree();
  Load(data_dir_ / "missing.txt");
  auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // Only the fixed first line is checked; the reason that follows the line break is left open.
  EXPECT_EQ(messages[0].rfind("Loading the parameter file failed\n", 0), 0u) << messages[0];
  EXPECT_EQ(Rows(), THREE_ROWS);

  // The parameter file vanishes before the save: the edit stays pending.
  Select(1);
  RunMenu(frame_->m_mm_delete);
  fs::remove(data_dir_ / "parameter.txt");
  Click(frame_->m_button_save);
  messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Saving the parameter file failed\n", 0), 0u) << messages[0];
  EXPECT_TRUE(SaveEnabled());
  // The failed save must not create the file anew either.
  EXPECT_FALSE(fs::exists(data_dir_ / "parameter.txt"));
}

TEST_F(EditingTest, SaveBeforeAnyLoadIsRefused) {
  // Inserting works on an empty list and enables Save, so the click gets as far as the refusal.
  RunMenu(frame_->m_mm_ins_forward);
  Click(frame_->m_button_save);
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Saving the parameter file failed\n", 0), 0u) << messages[0];
  EXPECT_TRUE(SaveEnabled());
}

TEST_F(EditingTest, AFileWithoutPartitionsLeavesTheRowsButEmptiesTheSnapshot) {
  LoadThree();
  Select(1);
  RunMenu(frame_->m_mm_delete);
  const RowTexts edited = Rows();
  // The command line has no partition list at all, so there is nothing to show in place of the
  // edited rows.
  Load(WriteParameter("CMDLINE:console=ttyS2\n"));
  EXPECT_EQ(Rows(), edited);
  EXPECT_TRUE(RevokeEnabled()) << "the change flag stays";
  Click(frame_->m_button_revoke);
  // Revoke restores the snapshot, which that load emptied, and not the three rows loaded first.
  EXPECT_TRUE(Rows().empty());
}

TEST_F(EditingTest, LoadingReplacesPendingEditsAndWarnsOfPiecesASaveWouldDrop) {
  LoadThree();
  Select(1);
  RunMenu(frame_->m_mm_delete);
  ASSERT_TRUE(RevokeEnabled());
  // "oops" and "@3" are no partitions. uboot ends at 0x800 + 0x800 = 0x1000, where userdata
  // starts, so the dropped pieces leave neither a row nor a gap.
  Load(WriteParameter("CMDLINE:mtdparts=dev:0x800@0x800(uboot),oops,-@0x1000(userdata),@3\n"));
  EXPECT_EQ(Rows(), (RowTexts{"uboot|0x100000|0x800|1MB", "userdata:grow|0x200000|0x1000|-"}));
  EXPECT_FALSE(RevokeEnabled());
  // One message lists all the dropped pieces, in the order of the file.
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{
                "These pieces of the partition list are not partitions and will be dropped on save:\noops\n@3"});
}

// Showing new rows rewrites only what differs from the rows on screen; whatever the old and new
// tables share (a first row, a row count, a row that turns from a hidden gap into a partition),
// the list ends up exactly as the new table, colours included, with no row selected.
TEST_F(EditingTest, EachLoadShowsExactlyItsRowsOverWhateverWasShown) {
  // The order of the tables matters, since each is loaded over the rows of the one before.
  const struct {
    const char* name;
    std::string list;
    RowTexts rows;
  } tables[] = {
      {"a gap between a and b", "0x400@0x800(a),0x400@0x1000(b),0x400@0x1400(c)",
       {"a|0x100000|0x800|512KB", "|0x180000|0xC00|512KB hidden", "b|0x200000|0x1000|512KB",
        "c|0x280000|0x1400|512KB"}},
      {"the gap becomes a partition", "0x400@0x800(a),0x400@0xC00(x),0x400@0x1000(b),0x400@0x1400(c)",
       {"a|0x100000|0x800|512KB", "x|0x180000|0xC00|512KB", "b|0x200000|0x1000|512KB", "c|0x280000|0x1400|512KB"}},
      {"and a gap again", "0x400@0x800(a),0x400@0x1000(b),0x400@0x1400(c)",
       {"a|0x100000|0x800|512KB", "|0x180000|0xC00|512KB hidden", "b|0x200000|0x1000|512KB",
        "c|0x280000|0x1400|512KB"}},
      {"fewer rows after the first", "0x400@0x800(a),0x800@0xC00(b)",
       {"a|0x100000|0x800|512KB", "b|0x180000|0xC00|1MB"}},
      {"more rows after the first", "0x400@0x800(a),0x400@0x1000(b),0x400@0x1400(c)",
       {"a|0x100000|0x800|512KB", "|0x180000|0xC00|512KB hidden", "b|0x200000|0x1000|512KB",
        "c|0x280000|0x1400|512KB"}},
      {"one row, nothing shared", "-@0x0(all)", {"all:grow|0x0|0x0|-"}},
      {"from one row to several", "0x400@0x800(a),0x400@0x1000(b)",
       {"a|0x100000|0x800|512KB", "|0x180000|0xC00|512KB hidden", "b|0x200000|0x1000|512KB"}},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    // A row is selected first so that the check for no selection at the end proves something.
    // Before the first table the list is empty and has no row to select.
    if (frame_->m_listCtrl_partition->GetItemCount() > 0) {
      Select(frame_->m_listCtrl_partition->GetItemCount() - 1);
    }
    Load(WriteParameter("CMDLINE:mtdparts=dev:" + table.list + "\n"));
    EXPECT_EQ(Rows(), table.rows);
    for (long row = 0; row < frame_->m_listCtrl_partition->GetItemCount(); ++row) {
      // The expected colour follows from the row's text, so a row that kept the grey of an earlier
      // gap is caught.
      const bool hidden = table.rows[static_cast<std::size_t>(row)].ends_with(" hidden");
      EXPECT_EQ(frame_->m_listCtrl_partition->GetItemBackgroundColour(row), wxColour(hidden ? "GREY" : "WHITE"))
          << "row " << row;
    }
    EXPECT_EQ(SelectedRow(), -1);
  }
}

// A real right click on a row opens the menu and leaves the selection where it was.
TEST_F(EditingTest, RightClickOnAnotherRowKeepsTheSelection) {
  LoadThree();
  Select(0);
  // The simulated mouse acts on whatever window lies at that point of the screen, so the frame has
  // to be in front.
  frame_->Raise();
  wxListCtrl* list = frame_->m_listCtrl_partition;
  wxRect row_rect;
  ASSERT_TRUE(list->GetItemRect(2, row_rect));
  Settle();
  wxUIActionSimulator mouse;
  // The item's rectangle is relative to the list while the mouse needs screen coordinates. The
  // point lies 20 pixels in from the row's left edge and halfway down it.
  mouse.MouseMove(list->ClientToScreen(row_rect.GetPosition() + wxPoint(20, row_rect.height / 2)));
  mouse.MouseClick(wxMOUSE_BTN_RIGHT);
  Settle();
  EXPECT_EQ(frame_->popups.size(), 1u);
  // The click landed on row 2, so a selection that followed the mouse would show here as 2.
  EXPECT_EQ(SelectedRow(), 0);
}

}  // namespace
}  // namespace zonewright_test
