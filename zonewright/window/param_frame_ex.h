#pragma once
// The working window: configuration, language, toolbar and keys. Each editing handler reads the
// controls, asks the editing session (`_session`, which holds the current file, the rows, the
// snapshot, the change flag and the undo history) and brings the list up to date with the change
// the session reports, then shows the message box, if any.
#include <cstddef>
#include <optional>

#include <wx/aboutdlg.h>
#include <wx/artprov.h>
#include <wx/stattext.h>
#include <wx/string.h>

#include "config.h"
#include "device_usage.h"
#include "editing_session.h"
#include "forms.h"
#include "interface_texts.h"
#include "partition_editing.h"
#include "partition_map.h"
#include "partition_row.h"

class ParamFrameEx : public ParamFrame, protected InterfaceTexts {
 public:
  // `program_dir` holds config.json, icon/main.ico and, as a fallback, the toolbar images. A
  // config.json in the user's configuration directory (zonewright/ under $XDG_CONFIG_HOME or
  // ~/.config; %APPDATA% on Windows) is read instead of the program's when it exists.
  explicit ParamFrameEx(wxWindow* parent, const wxString& program_dir = ProgramDirectory());

  // Loads the configuration, picks the language and builds the interface. Returns false when
  // the configuration could not be loaded; the error box has been shown and closed by then.
  bool Start();

  // Loads a parameter file as if it had been chosen in the file picker.
  void OpenParameterFile(const wxString& path);

  // The directory that holds the running executable.
  static wxString ProgramDirectory();

  // The answers to the question before pending edits are lost.
  enum class EditsAnswer { Save, Discard, Cancel };

 protected:
  // Every message box of the window goes through here; `icon` is wxICON_ERROR,
  // wxICON_WARNING or wxICON_INFORMATION.
  virtual void ShowMessage(const wxString& text, long icon);
  // A warning with Yes and No buttons (No preselected), labelled in the window's language; true
  // for Yes.
  virtual bool AskYesNo(const wxString& text);
  // The question before pending edits are lost (closing, another file): Save, Discard or Cancel,
  // labelled in the window's language.
  virtual EditsAnswer AskAboutPendingEdits(const wxString& text);
  // The file dialog of Ctrl+O; empty when the user cancels it.
  virtual wxString ChooseParameterFile();
  virtual void ShowAbout(const wxAboutDialogInfo& info);

  bool LoadConfigFile();
  void SetLanguage();
  void InitializeUI();

  void OnLoadParam(wxFileDirPickerEvent& event) override;
  void OnPartSelected(wxListEvent& event) override;
  void OnPartDeselected(wxListEvent& event) override;
  void OnListKey(wxListEvent& event) override;
  void OnPopMenu(wxMouseEvent& event) override;
  void OnSizeRadioClick(wxCommandEvent& event) override;
  void OnModifyClick(wxCommandEvent& event) override;
  void OnSaveClick(wxCommandEvent& event) override;
  void OnRevokeClick(wxCommandEvent& event) override;
  void OnUpdateUI(wxUpdateUIEvent& event) override;
  void OnInsForward(wxCommandEvent& event) override;
  void OnInsBackward(wxCommandEvent& event) override;
  void OnDelete(wxCommandEvent& event) override;
  void OnHide(wxCommandEvent& event) override;
  void OnShow(wxCommandEvent& event) override;
  void ParamFrameOnContextMenu(wxMouseEvent& event) override;
  void OnFlagClick(wxCommandEvent& event) override;
  void OnFlagUpdateUI(wxUpdateUIEvent& event) override;
  void OnCloseFrame(wxCloseEvent& event) override;

  // The events of what the window adds to the form, which it binds itself: the keys and the map.
  void OnUndo(wxCommandEvent& event);
  void OnRedo(wxCommandEvent& event);
  void OnSaveKey(wxCommandEvent& event);
  void OnOpenKey(wxCommandEvent& event);
  void OnQuitKey(wxCommandEvent& event);
  void OnAboutKey(wxCommandEvent& event);
  void OnMapFocus(wxFocusEvent& event);
  void OnMapRow(wxCommandEvent& event);
  void OnMapMenu(wxContextMenuEvent& event);

  zonewright::EditingSession _session;
  zonewright::SizeUnit _size_unit = zonewright::SizeUnit::None;
  wxString _program_dir;
  wxString _config_file;
  // As read from _config_file by LoadConfigFile.
  zonewright::Config _config;
  // Of the rows shown, kept with every change of them.
  zonewright::DeviceUsage _usage;

  // The map of the partitions, between the file picker and the list.
  PartitionMap* m_map_partition;
  // Under the list: the device's size, what the list takes and what is free, or the block that
  // has the map's keyboard focus.
  wxStaticText* m_status_line;

 private:
  void CreateToolbar();
  void AddListColumns();
  int ColumnWidth(int usual, const wxString& heading, const wxString& widest) const;
  static void FitFieldToText(wxTextCtrl* field, const wxString& widest);
  void GrowToShowEverything();
  PartitionMap* AddPartitionMap();
  wxStaticText* AddStatusLine();
  wxAboutDialogInfo AboutInfo() const;
  // The map shows what the list shows: called whenever the rows on screen change.
  void ShowMap();
  void BindKeys();
  // The program's picture of the tool `name` (see window_pictures.h), else the toolkit's picture
  // `fallback`.
  wxBitmap ToolImage(const wxString& name, const wxArtID& fallback) const;
  static wxBitmap StockToolImage(const wxArtID& art);
  void SetWindowIcon();

  void LoadParameter(const wxString& path);
  // A file chosen in the picker or with Ctrl+O: loaded once the pending edits are saved or
  // given up, else the picker goes back to the file being edited.
  void OpenChosenFile(const wxString& path);
  // True when nothing is pending, or the user saved the edits or let them go; `heading` names
  // what is about to happen (one of the ASK_ texts).
  bool PendingEditsSettled(const wxString& heading);
  // The check, then the save; false when it did not save.
  bool SaveEdits();
  // The title: the file's name, marked while edits are pending, and the program's.
  void ShowFileState();
  void ShowStatusLine();
  wxString DeviceStatusText() const;
  wxString BlockStatusText(std::size_t row) const;
  bool PastEnd(std::size_t row) const;
  wxString FlagsColumnText(std::size_t row, const zonewright::PartitionRow& content) const;
  // The list control brought up to date with a change of the session's rows; every change of the
  // list goes through here.
  void ShowChange(const zonewright::RowChange& change);
  void ShowEdit(const zonewright::EditResult<zonewright::RowChange>& edit);
  void InsertListRow(long row, const zonewright::PartitionRow& content);
  void UpdateListRow(long row, const zonewright::PartitionRow& content);
  void ShowRowState(long row, const zonewright::PartitionRow& content);
  void SetFlagOfSelected(int id);
  long SelectedRow() const;
  std::optional<std::size_t> Selection() const;
  void ShowEditFailure(const zonewright::EditFailure& failure);
  bool LayoutConfirmed();
  void SetSelectedHidden(bool hidden);
  void KeepFocusOffDisabledButtons();
};
