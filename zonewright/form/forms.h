#pragma once
// The main window's layout: every control is built in the constructor and every event of its
// controls is connected there to a handler that the derived window must fill in (they are pure
// virtual). No logic lives here.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class ParamFrame : public wxFrame {
 public:
  // What the file picker's dialog asks for.
  static constexpr const char* PARAMETER_PICKER_MESSAGE = "Select a parameter file";

 protected:
  wxStaticText* m_static_param;
  wxFilePickerCtrl* m_filepicker_param;
  wxListCtrl* m_listCtrl_partition;
  wxStaticText* m_static_offset;
  wxTextCtrl* m_text_offset;
  wxStaticText* m_static_size;
  wxTextCtrl* m_text_size;
  wxRadioButton* m_radio_size_kb;
  wxRadioButton* m_radio_size_mb;
  wxStaticText* m_static_name;
  wxTextCtrl* m_text_name;
  // The flags the kernel reads after a partition's name, beside Modify; each box has the
  // identifier of its item in the pop-up menu, so that both run the same operation.
  wxStaticText* m_static_flags;
  wxCheckBox* m_check_ro;
  wxCheckBox* m_check_lk;
  wxCheckBox* m_check_slc;
  wxButton* m_button_modify;
  wxButton* m_button_revoke;
  wxButton* m_button_save;
  wxMenu* m_pop_menu;
  wxMenuItem* m_mm_ins_forward;
  wxMenuItem* m_mm_ins_backward;
  wxMenuItem* m_mm_delete;
  wxMenuItem* m_mm_hide;
  wxMenuItem* m_mm_show;
  wxMenuItem* m_mm_flag_ro;
  wxMenuItem* m_mm_flag_lk;
  wxMenuItem* m_mm_flag_slc;

  // Every event of the controls above goes to one of these; a window fills in each of them.
  virtual void OnLoadParam(wxFileDirPickerEvent& event) = 0;
  virtual void OnPartSelected(wxListEvent& event) = 0;
  virtual void OnPartDeselected(wxListEvent& event) = 0;
  virtual void OnListKey(wxListEvent& event) = 0;
  virtual void OnPopMenu(wxMouseEvent& event) = 0;
  virtual void OnSizeRadioClick(wxCommandEvent& event) = 0;
  virtual void OnModifyClick(wxCommandEvent& event) = 0;
  virtual void OnSaveClick(wxCommandEvent& event) = 0;
  virtual void OnRevokeClick(wxCommandEvent& event) = 0;
  // The interface update of the Revoke and Save buttons.
  virtual void OnUpdateUI(wxUpdateUIEvent& event) = 0;
  // The menu items, and the tools that carry their identifiers.
  virtual void OnInsForward(wxCommandEvent& event) = 0;
  virtual void OnInsBackward(wxCommandEvent& event) = 0;
  virtual void OnDelete(wxCommandEvent& event) = 0;
  virtual void OnHide(wxCommandEvent& event) = 0;
  virtual void OnShow(wxCommandEvent& event) = 0;
  // A flag's box or menu item; the interface update of both.
  virtual void OnFlagClick(wxCommandEvent& event) = 0;
  virtual void OnFlagUpdateUI(wxUpdateUIEvent& event) = 0;
  // The window is asked to close: title bar, the window manager's key, or the program's own.
  virtual void OnCloseFrame(wxCloseEvent& event) = 0;
  // A right click on the frame's own background, between the controls; clicks on the controls
  // themselves never reach the frame.
  virtual void ParamFrameOnContextMenu(wxMouseEvent& event) = 0;

 public:
  explicit ParamFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Zonewright",
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(680, 768),
                      long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  ~ParamFrame() override;

  ParamFrame(const ParamFrame&) = delete;
  ParamFrame& operator=(const ParamFrame&) = delete;

 private:
  // Connects each control's events to its handler, or disconnects them all (`connected` false):
  // the destructor does so before the controls go, as the window that fills in the handlers is
  // gone by then.
  void RouteEvents(bool connected);
};
