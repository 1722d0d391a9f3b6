// Start-up: the configuration, the texts of both languages, the toolbar and its pictures, and
// where a right click opens the pop-up menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "frame_fixture.h"
#include "working_directory.h"

namespace zonewright_test {
namespace {

// The texts a user reads in the window, in the order of the Texts table below.
struct Texts {
  // The vectors are compared whole, so TextsOf must fill them in the same order and number as
  // ENGLISH and CHINESE list them.
  std::string title;
  std::vector<std::string> columns;
  std::vector<std::string> labels;   // offset, size, name
  std::vector<std::string> buttons;  // modify, revoke, save
  std::vector<std::string> tools;    // menu items and tools: forward, backward, delete, hide, show
};

// Comparison is exact, down to spelling and colons, so a change to a text in the window has to be
// made here too. The v2.5 in the title is the APP_VERSION that LanguageChoosesTheTexts writes into
// its config.json.
const Texts ENGLISH{"Zonewright for Quorvan v2.5",
                    {"Name", "Offset", "Secotr Offset", "Size", "Flags"},
                    {"Offset:", "Size:", "Name:", "Flags:"},
                    {"Modify", "Revoke", "Save"},
                    {"Insert Forward", "Insert Backward", "Delete", "Hide", "Show"}};
const Texts CHINESE{"QuorvanZonewright v2.5",
                    {"名字", "偏移", "扇区偏移", "大小", "标志"},
                    {"偏移:", "大小:", "名字:", "标志:"},
                    {"修改", "撤销", "保存"},
                    {"向前插入", "向后插入", "删除", "隐藏", "显示"}};

// Reads the texts back from the live widgets, so the result is what the window holds and not what
// a table of translations says. Call it after a successful start: without one there is no toolbar
// to search.
Texts TextsOf(TestFrame& frame) {
  Texts texts;
  texts.title = Utf8(frame.GetTitle());
  wxListCtrl* list = frame.m_listCtrl_partition;
  for (int column = 0; column < list->GetColumnCount(); ++column) {
    wxListItem item;
    // The mask tells GetColumn which parts of the item to fill in; here the heading's text is the
    // one wanted.
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    texts.columns.push_back(Utf8(item.GetText()));
  }
  for (wxStaticText* label : {frame.m_static_offset, frame.m_static_size, frame.m_static_name, frame.m_static_flags}) {
    texts.labels.push_back(Utf8(label->GetLabel()));
  }
  for (wxButton* button : {frame.m_button_modify, frame.m_button_revoke, frame.m_button_save}) {
    texts.buttons.push_back(Utf8(button->GetLabel()));
  }
  wxToolBar* toolbar = frame.GetToolBar();
  // A menu item and its tool share one id, which is how the tool is found. A missing tool becomes
  // the text "<no tool>", so the check below fails with a readable message and the loop goes on
  // instead of dereferencing null.
  for (wxMenuItem* item :
       {frame.m_mm_ins_forward, frame.m_mm_ins_backward, frame.m_mm_delete, frame.m_mm_hide, frame.m_mm_show}) {
    const wxToolBarToolBase* tool = toolbar->FindById(item->GetId());
    const std::string tool_label = tool == nullptr ? "<no tool>" : Utf8(tool->GetLabel());
    // GetItemLabelText leaves out mnemonics and accelerators, so a shortcut shown in the menu does
    // not count as a difference.
    EXPECT_EQ(Utf8(item->GetItemLabelText()), tool_label) << "menu item and tool differ";
    texts.tools.push_back(tool_label);
  }
  return texts;
}

// The error box: its first line as it always was, then the file and what is wrong with it.
std::string ConfigErrorText(const fs::path& file, const std::string& reason) {
  std::string text = "Loading config.json failed\n" + reason;
  const std::string placeholder = "{file}";
  // `reason` must contain {file}: without it find returns npos and replace throws
  // std::out_of_range. Just the first occurrence is replaced.
  text.replace(text.find(placeholder), placeholder.size(), file.string());
  return text;
}

TEST(StartupTest, ConfigurationThatCannotBeUsedEndsInTheErrorBoxAlone) {
  // The columns count from 1 and point at the character where parsing stops. In the second line of
  // the two-line case, two spaces, the 13 characters of the quoted name, a colon and a space come
  // before the v, which puts it in column 18. The text cut short has 39 characters, so its error
  // lies one past them, at column 40.
  const struct {
    const char* name;
    const char* config;  // nullptr: no config.json at all
    const char* reason;  // {file}: the path of config.json
  } cases[] = {
      {"missing", nullptr, "cannot open {file}: No such file or directory"},
      {"empty file", "", "{file} is not JSON: line 1, column 1"},
      {"not JSON", "APP_VERSION = v1", "{file} is not JSON: line 1, column 1"},
      {"not JSON on the second line", "{\n  \"APP_VERSION\": v1\n}", "{file} is not JSON: line 2, column 18"},
      {"cut short", R"({"APP_VERSION": "v1", "LANGUAGE": "eng")", "{file} is not JSON: line 1, column 40"},
      {"top level is an array", R"([{"APP_VERSION": "v1", "LANGUAGE": "eng"}])", "{file} is not a JSON object"},
      {"top level is text", R"("v1")", "{file} is not a JSON object"},
      {"no APP_VERSION", R"({"LANGUAGE": "eng"})", "{file} has no APP_VERSION"},
      {"no LANGUAGE", R"({"APP_VERSION": "v1"})", "{file} has no LANGUAGE"},
      {"APP_VERSION is a number", R"({"APP_VERSION": 1, "LANGUAGE": "eng"})", "{file}: APP_VERSION is not text"},
      {"APP_VERSION is null", R"({"APP_VERSION": null, "LANGUAGE": "eng"})", "{file}: APP_VERSION is not text"},
      {"DEVICE_SIZE is not a size", R"({"APP_VERSION": "v1", "LANGUAGE": "eng", "DEVICE_SIZE": "8 GB"})",
       "{file}: DEVICE_SIZE is not a size in bytes"},
      {"DEVICE_SIZE is 0", R"({"APP_VERSION": "v1", "LANGUAGE": "eng", "DEVICE_SIZE": 0})",
       "{file}: DEVICE_SIZE is not a size in bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A null config leaves the directory empty, while "" writes an empty file. The two end in
    // different messages: one cannot be opened, the other is not JSON.
    if (c.config != nullptr) {
      WriteText(dir / "config.json", c.config);
    }
    auto* frame = new TestFrame(wxString(dir.path().string()));
    EXPECT_FALSE(frame->Start());
    // Stops the test here when the count is wrong, because the checks below read messages[0].
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_EQ(Utf8(frame->messages[0].text), ConfigErrorText(dir / "config.json", c.reason));
    EXPECT_EQ(frame->messages[0].icon, wxICON_ERROR);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->GetToolBar(), nullptr) << "the interface is not built";
    frame->Destroy();
    // Destroy on a top-level window just schedules the deletion, and idle processing carries it
    // out. Without this call the frames of earlier cases would pile up while later ones run.
    wxTheApp->ProcessIdle();
  }
}

// The config.json the build puts beside the program names the package's version, in the file's
// usual form.
TEST(StartupTest, TheShippedConfigurationNamesThePackagesVersion) {
  const std::string shipped = ReadText(ZONEWRIGHT_SHIPPED_CONFIG);
  // Compares the file byte for byte: two-space indents, APP_VERSION before LANGUAGE, no other
  // member and a newline at the end. A new member in the shipped file needs a change here.
  EXPECT_EQ(shipped, std::string("{\n  \"APP_VERSION\": \"v") + QV_PROJECT_VERSION + "\",\n  \"LANGUAGE\": \"eng\"\n}\n");
  TempDir dir;
  WriteText(dir / "config.json", shipped);
  auto* frame = new TestFrame(wxString(dir.path().string()));
  EXPECT_TRUE(frame->Start());
  EXPECT_EQ(Utf8(frame->GetTitle()), std::string("Zonewright for Quorvan v") + QV_PROJECT_VERSION);
  frame->Destroy();
  wxTheApp->ProcessIdle();
}

// Records the toolkit's message boxes and closes them at once.
class MessageBoxRecorder : public wxModalDialogHook {
 public:
  std::vector<Message> boxes;

 protected:
  // Called before a modal dialog is shown. Any result other than wxID_NONE becomes the result of
  // ShowModal and the dialog never appears, so the test does not wait for a user. An unexpected
  // dialog is cancelled in the same way, after it has been recorded as a failure.
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box == nullptr) {
      ADD_FAILURE() << "an unexpected modal dialog: " << dialog->GetTitle().utf8_str();
      return wxID_CANCEL;
    }
    // The second member takes the whole style, a set of bits in which the icon is just one part.
    // That is why the test below checks it with & and not for equality, as it does with the
    // messages of TestFrame.
    boxes.push_back({box->GetMessage(), box->GetMessageDialogStyle()});
    return wxID_OK;
  }
  // Pure virtual in the base class, so it has to be defined even though there is nothing to do.
  void Exit(wxDialog*) override {}
};

TEST(StartupTest, WithoutConfigurationTheProgramShowsTheToolkitsErrorBox) {
  TempDir dir;
  MessageBoxRecorder recorder;
  // The hook has to be in place before Start, which opens the box, and is taken out again before
  // `recorder` goes out of scope.
  recorder.Register();
  // Uses ParamFrameEx itself, since TestFrame collects its messages in a list and would not show
  // that a real message box is opened.
  auto* frame = new ParamFrameEx(nullptr, wxString(dir.path().string()));
  const bool started = frame->Start();
  recorder.Unregister();
  frame->Destroy();
  wxTheApp->ProcessIdle();

  // The checks wait until the hook is removed and the frame is gone, so a failing ASSERT cannot
  // leave either behind. The recorder holds its own entries and does not need the dialog any more.
  EXPECT_FALSE(started);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(Utf8(recorder.boxes[0].text),
            ConfigErrorText(dir / "config.json", "cannot open {file}: No such file or directory"));
  EXPECT_TRUE(recorder.boxes[0].icon & wxICON_ERROR);
  EXPECT_TRUE(recorder.boxes[0].icon & wxOK);
}

TEST_F(FrameTest, LanguageChoosesTheTexts) {
  // `language` is raw JSON pasted into the configuration, so texts carry their own quotes and the
  // number and the array go in as they are. Exactly "cn" selects Chinese; the other values, even
  // of the wrong type, give English without a message. The member OTHER shows that an unknown name
  // is accepted as well.
  const struct {
    const char* language;  // as written in config.json
    const Texts* expected;
  } cases[] = {
      {R"("cn")", &CHINESE}, {R"("CN")", &ENGLISH}, {R"("eng")", &ENGLISH},
      {R"("")", &ENGLISH},   {R"(7)", &ENGLISH},    {R"(["cn"])", &ENGLISH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TestFrame& frame = StartFrame(std::string(R"({"APP_VERSION": "v2.5", "OTHER": 1, "LANGUAGE": )") +
                                  c.language + "}");
    EXPECT_TRUE(frame.messages.empty());
    const Texts texts = TextsOf(frame);
    EXPECT_EQ(texts.title, c.expected->title);
    EXPECT_EQ(texts.columns, c.expected->columns);
    EXPECT_EQ(texts.labels, c.expected->labels);
    EXPECT_EQ(texts.buttons, c.expected->buttons);
    EXPECT_EQ(texts.tools, c.expected->tools);
    // This label reads the same in both languages, so it stands outside the Texts tables.
    EXPECT_EQ(Utf8(frame.m_static_param->GetLabel()), "Parameter:");
    // Gives the next case a fresh fixture inside the one test. `frame` must not be used after
    // this. The last SetUp is matched by the TearDown that the test framework runs at the end.
    TearDown();
    frame_ = nullptr;
    SetUp();
  }
}

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  // Keeps the pointer `name` and not a copy, so the name must outlive the object, as a string
  // literal does. The old value is copied before setenv, which may invalidate what getenv
  // returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      saved_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Empty when the variable was not set before. That differs from being set to "", and the
  // destructor then unsets it.
  std::optional<std::string> saved_;
};

// An installed program's config.json belongs to root; the user's own copy is read instead.
TEST(StartupTest, UserConfigurationReplacesTheProgramsOne) {
  const std::string program_config = R"({"APP_VERSION": "v2.5", "LANGUAGE": "eng"})";
  const struct {
    const char* name;
    const char* user_config;  // nullptr: none in the user's directory
    bool starts;
    const char* title_or_reason;  // the title, or what the error box says of the user's file
  } cases[] = {
      {"no user file: the program's", nullptr, true, "Zonewright for Quorvan v2.5"},
      {"user file", R"({"APP_VERSION": "v9", "LANGUAGE": "cn"})", true, "QuorvanZonewright v9"},
      {"broken user file is reported, not passed over", R"({"LANGUAGE": "cn"})", false, "{file} has no APP_VERSION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir program;
    TempDir config_home;
    WriteText(program / "config.json", program_config);
    if (c.user_config != nullptr) {
      WriteText(config_home / "zonewright" / "config.json", c.user_config);
    }
    // Set before the frame starts, in the case without a user file too: the variable then names an
    // empty directory, so the configuration of whoever runs the tests cannot be picked up.
    // Declared after the directories, it is destroyed first, which restores the variable while
    // they still exist.
    const ScopedEnv xdg("XDG_CONFIG_HOME", config_home.path().string());
    auto* frame = new TestFrame(wxString(program.path().string()));
    EXPECT_EQ(frame->Start(), c.starts);
    if (c.starts) {
      EXPECT_TRUE(frame->messages.empty());
      EXPECT_EQ(Utf8(frame->GetTitle()), c.title_or_reason);
    } else {
      ASSERT_EQ(frame->messages.size(), 1u);
      EXPECT_EQ(Utf8(frame->messages[0].text),
                ConfigErrorText(config_home / "zonewright" / "config.json", c.title_or_reason));
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
  }
}

TEST_F(FrameTest, RevokeAndSaveAreDisabledAfterStart) {
  StartEnglishFrame();
  EXPECT_FALSE(RevokeEnabled());
  EXPECT_FALSE(SaveEnabled());
  EXPECT_TRUE(frame_->m_radio_size_kb->GetValue());
}

TEST_F(FrameTest, ColumnWidths) {
  StartEnglishFrame();
  // The first column has no fixed width to check, as its need depends on the font; it has to hold
  // at least this name.
  EXPECT_GE(frame_->m_listCtrl_partition->GetColumnWidth(0),
            frame_->m_listCtrl_partition->GetTextExtent("userdata:grow").x);
  EXPECT_EQ(frame_->m_listCtrl_partition->GetColumnWidth(1), 200);
  EXPECT_EQ(frame_->m_listCtrl_partition->GetColumnWidth(2), 200);
  EXPECT_EQ(frame_->m_listCtrl_partition->GetColumnWidth(3), 100);
}

// Gives an invalid image when the tool is missing. SamePicture then answers false and Centre
// returns an invalid colour.
wxImage ToolPicture(TestFrame& frame, wxMenuItem* item) {
  const wxToolBarToolBase* tool = frame.GetToolBar()->FindById(item->GetId());
  return tool == nullptr ? wxImage() : tool->GetNormalBitmap().ConvertToImage();
}

// Compares the red, green and blue bytes, three for each pixel: 3072 for a 32 by 32 picture.
// Transparency is not compared. The sizes are checked first because std::equal reads as many bytes
// from `b` as `a` has. Two invalid images do not count as the same.
bool SamePicture(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// The colour of the picture's centre, where both pictures are opaque.
wxColour Centre(const wxImage& image) {
  const int x = image.GetWidth() / 2;
  const int y = image.GetHeight() / 2;
  return image.IsOk() ? wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) : wxColour();
}

using qv::test::WorkingDirectory;

TEST_F(FrameTest, ToolPicturesComeFromTheWorkingDirectoryElseFromBesideTheProgram) {
  TempDir working;
  // Must come before the frame starts, as the pictures are looked up then. It is declared after
  // `working`, so it is destroyed before the directory is.
  WorkingDirectory in(working.path());
  // Hide's picture only beside the program; show's also in the working directory, in plain red.
  wxImage red(32, 32);
  red.SetRGB(wxRect(0, 0, 32, 32), 255, 0, 0);
  fs::create_directories(working / "icon");
  ASSERT_TRUE(red.SaveFile(wxString((working / "icon" / "show.png").string()), wxBITMAP_TYPE_PNG));

  TestFrame& frame = StartEnglishFrame();
  const wxImage hide_file(wxString((ResourceDir() / "icon" / "hide.png").string()), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(hide_file.IsOk());
  const wxImage hide = ToolPicture(frame, frame.m_mm_hide);
  EXPECT_EQ(hide.GetSize(), hide_file.GetSize());
  EXPECT_EQ(Centre(hide), Centre(hide_file));
  EXPECT_EQ(Centre(ToolPicture(frame, frame.m_mm_show)), *wxRED);
  for (wxMenuItem* item : {frame.m_mm_ins_forward, frame.m_mm_ins_backward, frame.m_mm_delete}) {
    EXPECT_EQ(ToolPicture(frame, item).GetSize(), wxSize(32, 32)) << item->GetItemLabelText();
  }
  for (const auto& [item, file] : {std::pair{frame.m_mm_ins_forward, "insert_forward.png"},
                                   std::pair{frame.m_mm_ins_backward, "insert_backward.png"}}) {
    const wxImage own(wxString((ResourceDir() / "icon" / file).string()), wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(SamePicture(ToolPicture(frame, item), own)) << file;
  }
  EXPECT_EQ(frame.GetIcons().GetIconCount(), 9u) << "window icon in every size of main.ico, 16 to 256 pixels";
}

TEST_F(FrameTest, MissingPicturesLeaveEveryToolInPlace) {
  TestFrame& frame = StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": "eng"})");
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(frame.GetToolBar()->GetToolsCount(), 5u);
  for (wxMenuItem* item : {frame.m_mm_hide, frame.m_mm_show}) {
    EXPECT_TRUE(ToolPicture(frame, item).IsOk()) << item->GetItemLabelText();
  }
  // Without the program's arrows, the desktop theme's.
  for (const auto& [item, art] : {std::pair{frame.m_mm_ins_forward, wxART_GO_BACK},
                                  std::pair{frame.m_mm_ins_backward, wxART_GO_FORWARD}}) {
    // The id, the client and the size must match what the toolbar asks for, or the provider may
    // return another picture and the bytes differ.
    const wxImage theme = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(32, 32)).ConvertToImage();
    EXPECT_TRUE(SamePicture(ToolPicture(frame, item), theme)) << item->GetItemLabelText();
  }
  EXPECT_TRUE(frame.GetIcons().IsEmpty());
}

// A real right click, through the X server, at a point in the frame's client coordinates; true
// when the pop-up menu opened.
class RightClickTest : public FrameTest {
 protected:
  // Clears the popups first, so that what is counted belongs to this click. The pause after the
  // move lets the window under the pointer notice it before the button goes down. A second popup
  // or a different menu also gives false. The frame must be visible and not covered at that point.
  bool RightClickAt(const wxPoint& client_point) {
    frame_->popups.clear();
    wxUIActionSimulator mouse;
    mouse.MouseMove(frame_->ClientToScreen(client_point));
    Settle();
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    Settle();
    return frame_->popups.size() == 1 && frame_->popups[0] == frame_->m_pop_menu;
  }
  // GetRect is relative to the parent, so the result is in the frame's client coordinates just for
  // direct children of the frame. A window at (10, 20) of 100 by 30 gives (60, 35).
  static wxPoint CentreOf(wxWindow* window) {
    const wxRect r = window->GetRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
};

TEST_F(RightClickTest, PopupMenuOpensOnTheListAndTheBackgroundOnly) {
  TestFrame& frame = StartEnglishFrame();
  frame.Raise();
  Settle();
  ASSERT_TRUE(frame.IsShownOnScreen());
  // Right of the offset field, above the Save button: a cell of the layout with no control.
  const wxPoint background(CentreOf(frame.m_button_save).x, CentreOf(frame.m_text_offset).y);
  // Makes sure that the point really hits the bare frame. If a layout change put a control there,
  // the click below would test something else.
  ASSERT_EQ(wxFindWindowAtPoint(frame.ClientToScreen(background)), &frame);

  EXPECT_TRUE(RightClickAt(background));
  EXPECT_TRUE(RightClickAt(CentreOf(frame.m_listCtrl_partition)));
  const struct {
    const char* name;
    wxWindow* control;
  } elsewhere[] = {
      {"size field", frame.m_text_size},       {"name field", frame.m_text_name},
      {"save button", frame.m_button_save},    {"modify button", frame.m_button_modify},
      {"file picker", frame.m_filepicker_param}, {"KB button", frame.m_radio_size_kb},
  };
  for (const auto& c : elsewhere) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(RightClickAt(CentreOf(c.control)));
  }
  wxToolBar* toolbar = frame.GetToolBar();
  // The toolbar lies outside the frame's client area, so CentreOf does not serve here. The point
  // goes through screen coordinates, and the result may be negative in y.
  const wxPoint on_toolbar = frame.ScreenToClient(toolbar->ClientToScreen(wxPoint(10, toolbar->GetSize().y / 2)));
  EXPECT_FALSE(RightClickAt(on_toolbar)) << "toolbar";
}

}  // namespace
}  // namespace zonewright_test
