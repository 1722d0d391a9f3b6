#pragma once
// The working window: configuration, language, toolbar and the editing operations on the
// partition rows. `_rows` (the model's rows) is the working copy of the table that the list
// control shows; every operation lets the model change it and shows the result.
#include <cstddef>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "form/forms.h"
#include "interface_texts.h"
#include "partition_editing.h"
#include "partition_row.h"

class ParamFrameEx : public ParamFrame, protected InterfaceTexts {
 public:
  // `program_dir` holds config.json, icon/main.ico and, as a fallback, the toolbar images. A
  // config.json in the user's configuration directory (zonewright/ under $XDG_CONFIG_HOME or
  // ~/.config) is read instead of the program's when it exists.
  explicit ParamFrameEx(wxWindow* parent, const wxString& program_dir = ProgramDirectory());

  // Loads the configuration, picks the language and builds the interface. Returns false when
  // the configuration could not be loaded; the error box has been shown and closed by then.
  bool Start();

  // Loads a parameter file as if it had been chosen in the file picker.
  void OpenParameterFile(const wxString& path);

  // The directory that holds the running executable.
  static wxString ProgramDirectory();

 protected:
  // Every message box of the window goes through here; `icon` is wxICON_ERROR,
  // wxICON_WARNING or wxICON_INFORMATION.
  virtual void ShowMessage(const wxString& text, long icon);
  // A warning with Yes and No buttons (No preselected); true for Yes.
  virtual bool AskYesNo(const wxString& text);

  bool LoadConfigFile();
  void SetLanguage();
  void InitializeUI();
  void RefreshPartitionUI(const std::vector<zonewright::PartitionRecord>& records);

  void OnLoadParam(wxFileDirPickerEvent& event) override;
  void OnPartSelected(wxListEvent& event) override;
  void OnPopMenu(wxMouseEvent& event) override;
  void OnModifyClick(wxCommandEvent& event) override;
  void OnSaveClick(wxCommandEvent& event) override;
  void OnRevokeClick(wxCommandEvent& event) override;

  void OnSizeRadioClick(wxCommandEvent& event);
  void OnInsForward(wxCommandEvent& event);
  void OnInsBackward(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnHide(wxCommandEvent& event);
  void OnShow(wxCommandEvent& event);
  void OnUpdateUI(wxUpdateUIEvent& event);

  wxString _parameter;
  std::vector<zonewright::PartitionRecord> _partition;
  bool _change_flag = false;
  zonewright::SizeUnit _size_unit = zonewright::SizeUnit::None;
  wxString _program_dir;
  wxString _config_file;
  wxString _app_version = "v1.0";
  wxString _language = "eng";

 private:
  void CreateToolbar();
  wxBitmap ToolImage(const wxString& relative_path) const;
  void SetWindowIcon();

  void LoadParameter(const wxString& path);
  // The list control drawn from the model's rows.
  void ShowRows(const std::vector<zonewright::PartitionRow>& rows);
  void InsertListRow(long row, const zonewright::PartitionRow& content);
  void UpdateListRow(long row, const zonewright::PartitionRow& shown, const zonewright::PartitionRow& content);
  void ShowRowState(long row, const zonewright::PartitionRow& content);
  long SelectedRow() const;
  std::optional<std::size_t> Selection() const;
  void ShowEditFailure(const zonewright::EditFailure& failure);
  bool LayoutConfirmed();
  void InsertRow(const zonewright::EditResult<zonewright::Insertion>& insertion);
  void SetSelectedHidden(bool hidden);
  void MarkChanged();

  // The rows the list control shows, kept beside it so that the operations read them without
  // asking the control for every text. Every change of the list goes through here. The list's
  // texts show sizes in whole KB or MB; a size that is not (an odd number of sectors) is carried
  // here so that saving does not round it down.
  std::vector<zonewright::PartitionRow> _rows;
};
