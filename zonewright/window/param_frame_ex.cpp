#include "param_frame_ex.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/platinfo.h>
#include <wx/utils.h>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/wupdlock.h>

#include "config_location.h"
#include "file_name.h"
#include "layout_check.h"
#include "qv_version.h"
#include "window_pictures.h"

namespace {

// The columns' widths at the usual font size; a larger font widens them (ColumnWidth).
constexpr int NAME_COLUMN_WIDTH = 140;
constexpr int OFFSET_COLUMN_WIDTH = 200;
constexpr int SIZE_COLUMN_WIDTH = 100;
// After the four columns of the rows' texts: the flags, and what is wrong with the row's place.
constexpr int FLAGS_COLUMN = 4;
// The widest texts the columns and fields are made for: a name such as "userdata:grow", an offset
// of 64 GiB (in bytes or sectors) and a size of 64 GiB in MB or KB.
const char* const WIDE_NAME = "userdata:grow";
const char* const WIDE_OFFSET = "0x1000000000";
const char* const WIDE_SIZE_COLUMN = "65536MB";
const char* const WIDE_SIZE_FIELD = "67108864";
const char* const WIDE_FLAGS = "ro lk slc";
constexpr int FLAGS_COLUMN_WIDTH = 120;
// The background of a row that reaches past the device's end: light, under the list's black
// text, so that it reads in light and dark themes alike; the flags column says it in words.
const wxColour PAST_END_BACKGROUND(255, 200, 200);
const char* const TITLE_SEPARATOR = " \u2014 ";
const char* const PENDING_MARK = "* ";
const char* const COPYRIGHT = "Copyright 2026 The ldrmux and zonewright developers";

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

wxString JoinLines(const std::vector<std::string>& lines) {
  wxString joined;
  for (const std::string& line : lines) {
    joined += "\n" + FromUtf8(line);
  }
  return joined;
}

// The user's own config.json when there is one, else the program's.
wxString ConfigFileFor(const wxString& program_dir) {
#ifdef _WIN32
  const auto user_file = zonewright::UserConfigFileFromAppData(std::getenv("APPDATA"));
#else
  const auto user_file = zonewright::UserConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
#endif
  return FileNameText(zonewright::ChooseConfigFile(FilePath(program_dir), user_file));
}

}  // namespace

ParamFrameEx::ParamFrameEx(wxWindow* parent, const wxString& program_dir)
    : ParamFrame(parent),
      _program_dir(program_dir),
      _config_file(ConfigFileFor(program_dir)),
      m_map_partition(AddPartitionMap()),
      m_status_line(AddStatusLine()) {}

// The strip goes right above the list, which gives up its height: the window keeps its size.
PartitionMap* ParamFrameEx::AddPartitionMap() {
  auto* map = new PartitionMap(this);
  wxSizer* frame_sizer = GetSizer();
  const wxSizerItemList& items = frame_sizer->GetChildren();
  const auto list_item = std::find_if(items.begin(), items.end(), [this](const wxSizerItem* item) {
    return item->GetWindow() == m_listCtrl_partition;
  });
  frame_sizer->Insert(static_cast<std::size_t>(std::distance(items.begin(), list_item)), map, 0, wxALL | wxEXPAND, 5);
  map->Bind(EVT_PARTITION_MAP_ROW, &ParamFrameEx::OnMapRow, this);
  map->Bind(wxEVT_CONTEXT_MENU, &ParamFrameEx::OnMapMenu, this);
  map->Bind(wxEVT_SET_FOCUS, &ParamFrameEx::OnMapFocus, this);
  map->Bind(wxEVT_KILL_FOCUS, &ParamFrameEx::OnMapFocus, this);
  // Tab reaches it between the file picker and the list, in the order they are seen.
  map->MoveBeforeInTabOrder(m_listCtrl_partition);
  return map;
}

// The line goes right under the list.
wxStaticText* ParamFrameEx::AddStatusLine() {
  auto* line = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
  wxSizer* frame_sizer = GetSizer();
  const wxSizerItemList& items = frame_sizer->GetChildren();
  const auto list_item = std::find_if(items.begin(), items.end(), [this](const wxSizerItem* item) {
    return item->GetWindow() == m_listCtrl_partition;
  });
  frame_sizer->Insert(static_cast<std::size_t>(std::distance(items.begin(), list_item)) + 1, line, 0,
                      wxLEFT | wxRIGHT | wxEXPAND, 5);
  return line;
}

wxString ParamFrameEx::ProgramDirectory() {
  return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

bool ParamFrameEx::Start() {
  if (!LoadConfigFile()) {
    return false;
  }
  SetLanguage();
  InitializeUI();
  return true;
}

void ParamFrameEx::ShowMessage(const wxString& text, long icon) {
  wxMessageBox(text, wxMessageBoxCaptionStr, icon | wxOK, IsShown() ? this : nullptr);
}

bool ParamFrameEx::AskYesNo(const wxString& text) {
  wxMessageDialog box(IsShown() ? this : nullptr, text, wxMessageBoxCaptionStr,
                      wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
  // In the window's language: the toolkit's own labels follow the system's.
  box.SetYesNoLabels(STR_YES, STR_NO);
  return box.ShowModal() == wxID_YES;
}

ParamFrameEx::EditsAnswer ParamFrameEx::AskAboutPendingEdits(const wxString& text) {
  wxMessageDialog box(this, text, wxMessageBoxCaptionStr, wxYES_NO | wxCANCEL | wxICON_WARNING);
  box.SetYesNoCancelLabels(STR_ANSWER_SAVE, STR_ANSWER_DISCARD, STR_ANSWER_CANCEL);
  switch (box.ShowModal()) {
    case wxID_YES: return EditsAnswer::Save;
    case wxID_NO: return EditsAnswer::Discard;
    default: return EditsAnswer::Cancel;
  }
}

wxString ParamFrameEx::ChooseParameterFile() {
  const wxString current = _session.File().empty() ? wxString() : FileNameText(_session.File());
  wxFileDialog dialog(this, PARAMETER_PICKER_MESSAGE, wxFileName(current).GetPath(), wxFileName(current).GetFullName(),
                      "*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void ParamFrameEx::ShowAbout(const wxAboutDialogInfo& info) { wxAboutBox(info, this); }

// The program, its version, what it does, the libraries it is built on and its licence.
wxAboutDialogInfo ParamFrameEx::AboutInfo() const {
  const wxPlatformInfo& platform = wxPlatformInfo::Get();
  wxString libraries = wxGetLibraryVersionInfo().GetVersionString();
  if (platform.GetToolkitMajorVersion() > 0) {
    libraries += wxString::Format(" (%s %d.%d)", platform.GetPortIdShortName(), platform.GetToolkitMajorVersion(),
                                  platform.GetToolkitMinorVersion());
  }
  libraries += ", " + FromUtf8(zonewright::JsonLibraryVersion());
  wxAboutDialogInfo info;
  info.SetName(APP_TITLE);
  info.SetVersion(QV_VERSION);
  info.SetDescription(ABOUT_DESCRIPTION + "\n\n" + wxString::Format(ABOUT_BUILT_WITH, libraries));
  info.SetCopyright(COPYRIGHT);
  info.SetLicence(ABOUT_LICENCE);
  if (const wxIcon icon = GetIcon(); icon.IsOk()) info.SetIcon(icon);
  return info;
}

bool ParamFrameEx::LoadConfigFile() {
  auto config = zonewright::ReadConfig(FilePath(_config_file));
  if (!config) {
    ShowMessage("Loading config.json failed\n" + FromUtf8(config.error().full_text()), wxICON_ERROR);
    return false;
  }
  _config = std::move(*config);
  return true;
}

void ParamFrameEx::SetLanguage() { static_cast<InterfaceTexts&>(*this) = TextsForLanguage(_config.language); }

void ParamFrameEx::InitializeUI() {
  ShowFileState();

  m_static_offset->SetLabel(STR_OFFSET + ":");
  m_static_size->SetLabel(STR_SIZE + ":");
  m_static_name->SetLabel(STR_NAME + ":");
  m_button_modify->SetLabel(STR_MODIFY);
  m_button_revoke->SetLabel(STR_REVOKE);
  m_button_save->SetLabel(STR_SAVE);
  m_static_flags->SetLabel(STR_FLAGS + ":");
  const std::pair<wxCheckBox*, wxMenuItem*> flags[] = {
      {m_check_ro, m_mm_flag_ro}, {m_check_lk, m_mm_flag_lk}, {m_check_slc, m_mm_flag_slc}};
  const wxString* flag_labels[] = {&STR_FLAG_RO, &STR_FLAG_LK, &STR_FLAG_SLC};
  for (std::size_t flag = 0; flag < std::size(flags); ++flag) {
    flags[flag].first->SetToolTip(*flag_labels[flag]);
    flags[flag].second->SetItemLabel(*flag_labels[flag]);
  }
  m_mm_ins_forward->SetItemLabel(STR_INS_FORWARD);
  m_mm_ins_backward->SetItemLabel(STR_INS_BACKWARD);
  m_mm_delete->SetItemLabel(STR_DELETE);
  m_mm_hide->SetItemLabel(STR_HIDE);
  m_mm_show->SetItemLabel(STR_SHOW);
  m_map_partition->SetTexts(
      PartitionMapTexts{STR_SIZE, STR_OFFSET, STR_END, STR_OVERLAP, STR_PAST_END, STR_FORCED_READ_ONLY, STR_FLAG_RO,
                        STR_MAP_NAME, STR_MAP_SELECT});
  m_map_partition->SetDevice(_config.device_size, _config.erase_size);

  CreateToolbar();
  AddListColumns();
  FitFieldToText(m_text_offset, WIDE_OFFSET);
  FitFieldToText(m_text_size, WIDE_SIZE_FIELD);
  FitFieldToText(m_text_name, WIDE_NAME);

  BindKeys();
  ShowStatusLine();

  SetWindowIcon();
  Layout();
  GrowToShowEverything();
}

// A name column wide enough for a name such as "userdata:grow", which the toolkit's default width
// cuts short.
void ParamFrameEx::AddListColumns() {
  m_listCtrl_partition->InsertColumn(0, STR_NAME, wxLIST_FORMAT_LEFT,
                                     ColumnWidth(NAME_COLUMN_WIDTH, STR_NAME, WIDE_NAME));
  m_listCtrl_partition->InsertColumn(1, STR_OFFSET, wxLIST_FORMAT_LEFT,
                                     ColumnWidth(OFFSET_COLUMN_WIDTH, STR_OFFSET, WIDE_OFFSET));
  m_listCtrl_partition->InsertColumn(2, STR_OFFSET_SECTOR, wxLIST_FORMAT_LEFT,
                                     ColumnWidth(OFFSET_COLUMN_WIDTH, STR_OFFSET_SECTOR, WIDE_OFFSET));
  m_listCtrl_partition->InsertColumn(3, STR_SIZE, wxLIST_FORMAT_LEFT,
                                     ColumnWidth(SIZE_COLUMN_WIDTH, STR_SIZE, WIDE_SIZE_COLUMN));
  m_listCtrl_partition->InsertColumn(4, STR_FLAGS, wxLIST_FORMAT_LEFT,
                                     ColumnWidth(FLAGS_COLUMN_WIDTH, STR_FLAGS, WIDE_FLAGS));
}

// The usual width, or more where the font needs it for the heading or the widest text: the list
// cuts a text short, with an ellipsis, when it does not fit between the cell's margins.
int ParamFrameEx::ColumnWidth(int usual, const wxString& heading, const wxString& widest) const {
  const int margins = 2 * m_listCtrl_partition->GetCharWidth();
  return std::max({usual, m_listCtrl_partition->GetTextExtent(heading).x + margins,
                   m_listCtrl_partition->GetTextExtent(widest).x + margins});
}

// The toolkit measures a field before the window is shown, without the theme's padding and, at a
// large font, for a smaller one: the field would cut its text short in both directions. It gets
// room for its widest text and two characters more, and for half a line more than a line.
void ParamFrameEx::FitFieldToText(wxTextCtrl* field, const wxString& widest) {
  const wxSize text = field->GetTextExtent(widest + "MM");
  field->SetMinSize(wxSize(text.x, std::max(field->GetBestSize().y, text.y * 3 / 2)));
}

// At a large font the toolbar, the columns or the fields need more than the window's usual size:
// the window grows to show them whole, rather than drop tools into the toolbar's overflow menu or
// cut the columns off, and keeps at least that size.
void ParamFrameEx::GrowToShowEverything() {
  int columns = 0;
  for (int column = 0; column < m_listCtrl_partition->GetColumnCount(); ++column) {
    columns += m_listCtrl_partition->GetColumnWidth(column);
  }
  // The list's frame, a vertical scroll bar once the rows outgrow it, and the border around it.
  const int list = columns + m_listCtrl_partition->GetSize().x - m_listCtrl_partition->GetClientSize().x +
                   wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_listCtrl_partition) +
                   2 * GetSizer()->GetItem(m_listCtrl_partition)->GetBorder();
  const wxSize laid_out = GetSizer()->CalcMin();
  const wxSize least(std::max({list, laid_out.x, GetToolBar()->GetBestSize().x}), laid_out.y);
  SetMinClientSize(least);
  wxSize size = GetClientSize();
  if (size.x < least.x || size.y < least.y) {
    size.IncTo(least);
    SetClientSize(size);
    CentreOnScreen();
  }
}

// Undo, redo (in both usual forms), save, open, quit and the About box work anywhere in the
// window; Delete only in the list, where it cannot be meant for the text of a field.
void ParamFrameEx::BindKeys() {
  const wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'Z', wxID_UNDO},
      {wxACCEL_CTRL, 'Y', wxID_REDO},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', wxID_REDO},
      {wxACCEL_CTRL, 'S', wxID_SAVE},
      {wxACCEL_CTRL, 'O', wxID_OPEN},
      {wxACCEL_CTRL, 'Q', wxID_EXIT},
      {wxACCEL_NORMAL, WXK_F1, wxID_ABOUT},
  };
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
  Bind(wxEVT_MENU, &ParamFrameEx::OnUndo, this, wxID_UNDO);
  Bind(wxEVT_MENU, &ParamFrameEx::OnRedo, this, wxID_REDO);
  Bind(wxEVT_MENU, &ParamFrameEx::OnSaveKey, this, wxID_SAVE);
  Bind(wxEVT_MENU, &ParamFrameEx::OnOpenKey, this, wxID_OPEN);
  Bind(wxEVT_MENU, &ParamFrameEx::OnQuitKey, this, wxID_EXIT);
  Bind(wxEVT_MENU, &ParamFrameEx::OnAboutKey, this, wxID_ABOUT);
}

// The desktop theme's arrows can look disabled: Adwaita draws them as a white chevron with a light
// grey rim, which on a light toolbar is how a disabled tool looks. The insert tools have pictures
// of the program's own, outlined dark like the eyes of hide and show, with the theme's arrows in
// reserve.
void ParamFrameEx::CreateToolbar() {
  wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_HORZ_TEXT);
  toolbar->AddTool(m_mm_ins_forward->GetId(), STR_INS_FORWARD, ToolImage("insert_forward", wxART_GO_BACK));
  toolbar->AddTool(m_mm_ins_backward->GetId(), STR_INS_BACKWARD,
                   ToolImage("insert_backward", wxART_GO_FORWARD));
  toolbar->AddTool(m_mm_delete->GetId(), STR_DELETE, StockToolImage(wxART_DELETE));
  toolbar->AddTool(m_mm_hide->GetId(), STR_HIDE, ToolImage("hide", wxART_MISSING_IMAGE));
  toolbar->AddTool(m_mm_show->GetId(), STR_SHOW, ToolImage("show", wxART_MISSING_IMAGE));
  toolbar->Realize();
}

wxBitmap ParamFrameEx::StockToolImage(const wxArtID& art) {
  return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(TOOL_PICTURE_SIZE, TOOL_PICTURE_SIZE));
}

wxBitmap ParamFrameEx::ToolImage(const wxString& name, const wxArtID& fallback) const {
  const wxBitmap picture = ProgramToolPicture(name, _program_dir);
  // The tool stays usable; the toolkit's "missing image" picture, where that is the fallback, also
  // shows what is wrong.
  return picture.IsOk() ? picture : StockToolImage(fallback);
}

void ParamFrameEx::SetWindowIcon() {
  // Every size the program has, so the desktop picks the one it draws best; without any, the
  // toolkit's default icon is good enough.
  const wxIconBundle icons = ProgramWindowIcons(_program_dir);
  if (!icons.IsEmpty()) {
    SetIcons(icons);
  }
}

void ParamFrameEx::OpenParameterFile(const wxString& path) {
  wxFileName absolute(path);
  absolute.MakeAbsolute();
  m_filepicker_param->SetPath(absolute.GetFullPath());
  LoadParameter(absolute.GetFullPath());
}

void ParamFrameEx::OnLoadParam(wxFileDirPickerEvent& event) { OpenChosenFile(event.GetPath()); }

void ParamFrameEx::OpenChosenFile(const wxString& path) {
  if (!PendingEditsSettled(ASK_SAVE_BEFORE_OPEN)) {
    m_filepicker_param->SetPath(FileNameText(_session.File()));
    return;
  }
  m_filepicker_param->SetPath(path);
  LoadParameter(path);
}

bool ParamFrameEx::PendingEditsSettled(const wxString& heading) {
  const auto changes = _session.PendingChanges();
  if (changes.empty()) {
    return true;
  }
  const wxString file = FileNameText(_session.File().filename());
  switch (AskAboutPendingEdits(PendingEditsText(*this, wxString::Format(heading, file), changes))) {
    case EditsAnswer::Save: return SaveEdits();
    case EditsAnswer::Discard: return true;
    case EditsAnswer::Cancel: return false;
  }
  return false;
}

// Asked while it can still stay open; the system's end of the session closes it regardless.
void ParamFrameEx::OnCloseFrame(wxCloseEvent& event) {
  if (event.CanVeto() && !PendingEditsSettled(ASK_SAVE_BEFORE_CLOSE)) {
    event.Veto();
    return;
  }
  Destroy();
}

void ParamFrameEx::OnQuitKey(wxCommandEvent&) { Close(); }

// The focus goes to the file picker, whose dialog then opens, as a click on it would.
void ParamFrameEx::OnOpenKey(wxCommandEvent&) {
  m_filepicker_param->SetFocus();
  if (const wxString path = ChooseParameterFile(); !path.empty()) {
    OpenChosenFile(path);
  }
}

void ParamFrameEx::OnAboutKey(wxCommandEvent&) { ShowAbout(AboutInfo()); }

void ParamFrameEx::ShowFileState() {
  wxString title = APP_TITLE + " " + FromUtf8(_config.app_version);
  if (!_session.File().empty()) {
    title = FileNameText(_session.File().filename()) + wxString::FromUTF8(TITLE_SEPARATOR) + title;
    if (!_session.PendingChanges().empty()) {
      title = PENDING_MARK + title;
    }
  }
  SetTitle(title);
}

void ParamFrameEx::LoadParameter(const wxString& path) {
  const auto opened = _session.Open(FilePath(path));
  if (!opened) {
    ShowMessage(ERR_LOAD + "\n" + FromUtf8(opened.error().full_text()), wxICON_ERROR);
    return;
  }
  if (!opened->change) {
    return;  // no partitions: the list stays as it is
  }
  ShowChange(*opened->change);
  if (!opened->dropped_pieces.empty()) {
    ShowMessage(WARN_DROPPED + JoinLines(opened->dropped_pieces), wxICON_WARNING);
  }
}

// Rows taken out or put in at the start of the changed range, so the rows after them stay lined
// up with their new contents (a delete moves them up by one, not every text by one row). Only
// the cells whose text differs are written: each costs the list control a text measurement, so
// a resize or a delete in a long table rewrites just the offsets that moved.
void ParamFrameEx::ShowChange(const zonewright::RowChange& change) {
  const wxWindowUpdateLocker frozen(m_listCtrl_partition);
  const auto& rows = _session.Rows();
  _usage = zonewright::UsageOf(rows, _config.device_size);
  const long selected = SelectedRow();
  if (selected >= 0 && Selection() != change.selection) {
    m_listCtrl_partition->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
  }
  const auto first = static_cast<long>(change.first);
  for (std::size_t gone = change.inserted; gone < change.removed; ++gone) {
    m_listCtrl_partition->DeleteItem(first);
  }
  const std::size_t added = change.inserted > change.removed ? change.inserted - change.removed : 0;
  for (std::size_t row = change.first; row < change.first + added; ++row) {
    InsertListRow(static_cast<long>(row), rows[row]);
  }
  for (std::size_t row = change.first + added; row < change.first + change.inserted; ++row) {
    UpdateListRow(static_cast<long>(row), rows[row]);
  }
  if (change.selection && SelectedRow() != static_cast<long>(*change.selection)) {
    m_listCtrl_partition->SetItemState(static_cast<long>(*change.selection), wxLIST_STATE_SELECTED,
                                       wxLIST_STATE_SELECTED);
  }
  ShowMap();
  ShowFileState();
  ShowStatusLine();
}

void ParamFrameEx::ShowEdit(const zonewright::EditResult<zonewright::RowChange>& edit) {
  if (!edit) {
    ShowEditFailure(edit.error());
    return;
  }
  ShowChange(*edit);
}

void ParamFrameEx::InsertListRow(long row, const zonewright::PartitionRow& content) {
  // Name, item data and colour in one insertion: each call on the list control costs a text
  // measurement or a refresh of the row.
  wxListItem item;
  item.SetId(row);
  item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_DATA);
  item.SetText(FromUtf8(content.columns[zonewright::COLUMN_NAME]));
  item.SetData(content.item_data);
  const bool past_end = PastEnd(static_cast<std::size_t>(row));
  item.SetBackgroundColour(past_end ? PAST_END_BACKGROUND : wxColour(zonewright::RowColourName(content)));
  item.SetTextColour(wxColour(zonewright::RowTextColourName(content)));
  m_listCtrl_partition->InsertItem(item);
  for (std::size_t column = 1; column < content.columns.size(); ++column) {
    m_listCtrl_partition->SetItem(row, static_cast<int>(column), FromUtf8(content.columns[column]));
  }
  const wxString flags = FlagsColumnText(static_cast<std::size_t>(row), content);
  if (!flags.empty()) {
    m_listCtrl_partition->SetItem(row, FLAGS_COLUMN, flags);
  }
}

bool ParamFrameEx::PastEnd(std::size_t row) const {
  return std::binary_search(_usage.past_end.begin(), _usage.past_end.end(), row);
}

// The flags' words, and what is wrong with the row's place on the device.
wxString ParamFrameEx::FlagsColumnText(std::size_t row, const zonewright::PartitionRow& content) const {
  wxString text;
  for (const std::string& word : zonewright::FlagWords(content.flags)) {
    text += (text.empty() ? "" : " ") + FromUtf8(word);
  }
  if (PastEnd(row)) {
    text += (text.empty() ? "" : ", ") + STR_PAST_END_MARK;
  }
  return text;
}

void ParamFrameEx::UpdateListRow(long row, const zonewright::PartitionRow& content) {
  for (std::size_t column = 0; column < content.columns.size(); ++column) {
    const wxString text = FromUtf8(content.columns[column]);
    if (m_listCtrl_partition->GetItemText(row, static_cast<int>(column)) != text) {
      m_listCtrl_partition->SetItem(row, static_cast<int>(column), text);
    }
  }
  const wxString flags = FlagsColumnText(static_cast<std::size_t>(row), content);
  const bool flags_changed = m_listCtrl_partition->GetItemText(row, FLAGS_COLUMN) != flags;
  if (flags_changed) {
    m_listCtrl_partition->SetItem(row, FLAGS_COLUMN, flags);
  }
  if (flags_changed || static_cast<long>(m_listCtrl_partition->GetItemData(row)) != content.item_data) {
    ShowRowState(row, content);
  }
}

void ParamFrameEx::ShowRowState(long row, const zonewright::PartitionRow& content) {
  m_listCtrl_partition->SetItemData(row, content.item_data);
  m_listCtrl_partition->SetItemBackgroundColour(
      row, PastEnd(static_cast<std::size_t>(row)) ? PAST_END_BACKGROUND : wxColour(zonewright::RowColourName(content)));
  m_listCtrl_partition->SetItemTextColour(row, wxColour(zonewright::RowTextColourName(content)));
}

long ParamFrameEx::SelectedRow() const {
  return m_listCtrl_partition->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

std::optional<std::size_t> ParamFrameEx::Selection() const {
  const long row = SelectedRow();
  return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

void ParamFrameEx::ShowEditFailure(const zonewright::EditFailure& failure) {
  switch (failure.error) {
    case zonewright::EditError::InvalidSize:
      ShowMessage(ERR_SIZE, wxICON_ERROR);
      return;
    case zonewright::EditError::InvalidName:
      ShowMessage(ERR_NAME + "\n" + FromUtf8(failure.reason), wxICON_ERROR);
      return;
    case zonewright::EditError::UnreadableRow:
    case zonewright::EditError::InvalidLayout:
      ShowMessage(ERR_LAYOUT + "\n" + FromUtf8(failure.reason), wxICON_ERROR);
      return;
  }
}

void ParamFrameEx::ShowMap() { m_map_partition->ShowRows(_session.Rows(), Selection()); }

// The map follows the list's selection.
void ParamFrameEx::OnPartDeselected(wxListEvent& event) {
  m_map_partition->ShowSelection(Selection());
  ShowStatusLine();
  event.Skip();
}

// A block chosen on the map selects its row, and the list then runs its selection handling.
void ParamFrameEx::OnMapRow(wxCommandEvent& event) {
  const long row = event.GetInt();
  m_listCtrl_partition->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  m_listCtrl_partition->EnsureVisible(row);
}

// From the mouse at the pointer, from the keyboard (position unknown) at the selected block.
void ParamFrameEx::OnMapMenu(wxContextMenuEvent& event) {
  if (event.GetPosition() != wxDefaultPosition) {
    PopupMenu(m_pop_menu);
    return;
  }
  const auto selected = Selection();
  const wxRect block = selected ? m_map_partition->BlockRect(*selected) : wxRect();
  PopupMenu(m_pop_menu, ScreenToClient(m_map_partition->ClientToScreen(block.GetBottomLeft())));
}

void ParamFrameEx::OnMapFocus(wxFocusEvent& event) {
  // The focus has not moved yet while this runs: the line follows once it has.
  CallAfter([this] { ShowStatusLine(); });
  event.Skip();
}

void ParamFrameEx::ShowStatusLine() {
  const auto selected = Selection();
  const bool on_block = selected && wxWindow::FindFocus() == m_map_partition;
  m_status_line->SetLabelText(on_block ? BlockStatusText(*selected) : DeviceStatusText());
}

// "Device: 32 GB, used: 12 MB, free: 31.9 GB, erase block: 512 KB".
wxString ParamFrameEx::DeviceStatusText() const {
  const auto size = [](std::int64_t bytes) { return FromUtf8(zonewright::ReadableSize(bytes)); };
  const auto& device = _config.device_size;
  wxString text = device ? wxString::Format(STATUS_DEVICE, size(*device)) : STATUS_DEVICE_UNKNOWN;
  if (_usage.grows && !device) {
    text += STATUS_SEPARATOR + wxString::Format(STATUS_USED_GROWS, size(_usage.used));
  } else {
    text += STATUS_SEPARATOR + wxString::Format(STATUS_USED, size(_usage.grows ? *device : _usage.used));
  }
  if (_usage.free) {
    text += STATUS_SEPARATOR + wxString::Format(STATUS_FREE, size(*_usage.free));
  }
  if (_config.erase_size) {
    text += STATUS_SEPARATOR + wxString::Format(STATUS_ERASE_BLOCK, size(*_config.erase_size));
  }
  return text;
}

// "boot, 8 MB at 0xC00000, read-only".
wxString ParamFrameEx::BlockStatusText(std::size_t row) const {
  const auto& content = _session.Rows().at(row);
  const auto record = zonewright::ReadRow(content);
  if (!record) {
    return FromUtf8(content.columns[zonewright::COLUMN_NAME]);
  }
  const wxString name = FromUtf8(record->name);
  const wxString offset = FromUtf8(zonewright::HexText(record->offset));
  wxString text = record->size < 0 ? wxString::Format(BLOCK_GROWS, name, offset)
                                   : wxString::Format(BLOCK_FIXED, name, FromUtf8(zonewright::ReadableSize(record->size)), offset);
  const auto& blocks = m_map_partition->Blocks();
  const bool forced_read_only = row < blocks.size() && blocks[row].forced_read_only;
  const std::pair<bool, const wxString*> states[] = {
      {record->hide, &BLOCK_HIDDEN},
      {record->flags.read_only || forced_read_only, &BLOCK_READ_ONLY},
      {record->flags.locked, &BLOCK_LOCKED},
      {record->flags.slc, &BLOCK_SLC},
      {PastEnd(row), &STR_PAST_END_MARK},
  };
  for (const auto& [holds, words] : states) {
    if (holds) text += STATUS_SEPARATOR + *words;
  }
  return text;
}

void ParamFrameEx::ParamFrameOnContextMenu(wxMouseEvent& event) { PopupMenu(m_pop_menu, event.GetPosition()); }

void ParamFrameEx::OnPartSelected(wxListEvent& event) {
  m_map_partition->ShowSelection(Selection());
  ShowStatusLine();
  const auto fields = zonewright::FieldsOfRow(_session.Rows().at(static_cast<std::size_t>(event.GetIndex())));
  m_text_name->ChangeValue(FromUtf8(fields.name));
  m_text_offset->ChangeValue(FromUtf8(fields.offset));
  m_text_size->ChangeValue(FromUtf8(fields.size));
  // Choosing the button here runs no conversion: the size field already shows this unit.
  (fields.unit == zonewright::SizeUnit::KB ? m_radio_size_kb : m_radio_size_mb)->SetValue(true);
  _size_unit = fields.unit;
}

void ParamFrameEx::OnSizeRadioClick(wxCommandEvent& event) {
  const auto clicked =
      event.GetId() == m_radio_size_kb->GetId() ? zonewright::SizeUnit::KB : zonewright::SizeUnit::MB;
  if (const auto converted = zonewright::ConvertSizeText(Utf8(m_text_size->GetValue()), _size_unit, clicked)) {
    m_text_size->ChangeValue(FromUtf8(*converted));
  }
  _size_unit = clicked;
}

void ParamFrameEx::OnModifyClick(wxCommandEvent&) {
  const auto selected = Selection();
  if (!selected) {
    ShowMessage(ERR_NO_SELECT, wxICON_ERROR);
    return;
  }
  const auto checked = m_radio_size_kb->GetValue()   ? zonewright::SizeUnit::KB
                       : m_radio_size_mb->GetValue() ? zonewright::SizeUnit::MB
                                                     : zonewright::SizeUnit::None;
  ShowEdit(_session.Modify(*selected, Utf8(m_text_name->GetValue()), Utf8(m_text_size->GetValue()), checked));
}

void ParamFrameEx::OnDelete(wxCommandEvent&) {
  if (const auto selected = Selection()) {
    ShowEdit(_session.Delete(*selected));
  }
}

void ParamFrameEx::OnInsForward(wxCommandEvent&) { ShowEdit(_session.InsertForward(Selection())); }

void ParamFrameEx::OnInsBackward(wxCommandEvent&) { ShowEdit(_session.InsertBackward(Selection())); }

void ParamFrameEx::SetSelectedHidden(bool hidden) {
  if (const auto selected = Selection()) {
    ShowChange(_session.SetHidden(*selected, hidden));
  }
}

void ParamFrameEx::OnHide(wxCommandEvent&) { SetSelectedHidden(true); }

namespace {

// The flag of `flags` that the box or menu item `id` stands for; nullptr for none.
bool* FlagOf(zonewright::PartitionFlags& flags, int id, int ro_id, int lk_id, int slc_id) {
  if (id == ro_id) return &flags.read_only;
  if (id == lk_id) return &flags.locked;
  if (id == slc_id) return &flags.slc;
  return nullptr;
}

}  // namespace

// A flag's box or menu item turns that flag of the selected row over, as a step of its own.
void ParamFrameEx::SetFlagOfSelected(int id) {
  const auto selected = Selection();
  if (!selected) {
    return;
  }
  auto flags = _session.Rows().at(*selected).flags;
  if (bool* flag = FlagOf(flags, id, m_check_ro->GetId(), m_check_lk->GetId(), m_check_slc->GetId())) {
    *flag = !*flag;
    ShowChange(_session.SetFlags(*selected, flags));
  }
}

void ParamFrameEx::OnFlagClick(wxCommandEvent& event) { SetFlagOfSelected(event.GetId()); }

// The boxes and menu items show the selected row's flags, and do nothing without a selection.
// A box that goes while it has the keyboard focus gives it to the list, as Revoke and Save do
// (see KeepFocusOffDisabledButtons): an undo after a click on a box drops the selection.
void ParamFrameEx::OnFlagUpdateUI(wxUpdateUIEvent& event) {
  const auto selected = Selection();
  if (!selected && FindFocus() != nullptr && FindFocus() == event.GetEventObject()) {
    m_listCtrl_partition->SetFocus();
  }
  auto flags = selected ? _session.Rows().at(*selected).flags : zonewright::PartitionFlags{};
  event.Enable(selected.has_value());
  if (const bool* flag = FlagOf(flags, event.GetId(), m_check_ro->GetId(), m_check_lk->GetId(), m_check_slc->GetId())) {
    event.Check(*flag);
  }
}

void ParamFrameEx::OnShow(wxCommandEvent&) { SetSelectedHidden(false); }

void ParamFrameEx::OnRevokeClick(wxCommandEvent&) {
  ShowChange(_session.Revoke());
  KeepFocusOffDisabledButtons();
  ShowMessage(INFO_REVOKE_OK, wxICON_INFORMATION);
}

void ParamFrameEx::OnUndo(wxCommandEvent&) {
  if (const auto change = _session.Undo()) {
    ShowChange(*change);
  }
}

void ParamFrameEx::OnRedo(wxCommandEvent&) {
  if (const auto change = _session.Redo()) {
    ShowChange(*change);
  }
}

// The key does what the button does, and nothing while the button is disabled.
void ParamFrameEx::OnSaveKey(wxCommandEvent& event) {
  if (_session.Changed()) {
    OnSaveClick(event);
  }
}

void ParamFrameEx::OnListKey(wxListEvent& event) {
  if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE) {
    wxCommandEvent command(wxEVT_MENU, m_mm_delete->GetId());
    OnDelete(command);
    return;
  }
  event.Skip();
}

// A layout that the kernel would refuse, or that loses data, is written only when the user says
// so. Rows that cannot be read back, or no file to write, are reported by the save itself.
bool ParamFrameEx::LayoutConfirmed() {
  const auto problems = _session.LayoutProblems({_config.device_size, _config.erase_size, std::nullopt});
  return problems.empty() || AskYesNo(LayoutWarningText(*this, problems, _config.device_size));
}

bool ParamFrameEx::SaveEdits() {
  if (!LayoutConfirmed()) {
    return false;
  }
  if (const auto saved = _session.Save(); !saved) {
    ShowMessage(ERR_SAVE + "\n" + FromUtf8(saved.error().full_text()), wxICON_ERROR);
    return false;
  }
  ShowFileState();
  return true;
}

void ParamFrameEx::OnSaveClick(wxCommandEvent&) {
  if (!SaveEdits()) {
    return;
  }
  KeepFocusOffDisabledButtons();
  ShowMessage(INFO_SAVE_OK, wxICON_INFORMATION);
}

void ParamFrameEx::OnPopMenu(wxMouseEvent&) {
  // Not skipped: the press must not reach the list and change the selection.
  PopupMenu(m_pop_menu);
}

void ParamFrameEx::OnUpdateUI(wxUpdateUIEvent& event) {
  KeepFocusOffDisabledButtons();
  event.Enable(_session.Changed());
}

// A button disabled while it has the keyboard focus takes the focus with it: GTK leaves the window
// with none, and Ctrl+Z, Ctrl+S and Delete do nothing until a click or a Tab. Revoke and Save are
// disabled whenever nothing has changed, so the list takes the focus from them first. After a
// click this runs before the message box opens, which gives the focus back to the list on closing.
void ParamFrameEx::KeepFocusOffDisabledButtons() {
  const wxWindow* focus = FindFocus();
  if (!_session.Changed() && (focus == m_button_save || focus == m_button_revoke)) {
    m_listCtrl_partition->SetFocus();
  }
}
