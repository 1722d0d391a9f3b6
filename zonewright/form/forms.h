#pragma once
// The main window's layout: every control is built in the constructor, the event operations are
// virtual and let the event go on (Skip) until a derived window fills them in. No logic lives here.
#include <wx/button.h>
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
  wxButton* m_button_modify;
  wxButton* m_button_revoke;
  wxButton* m_button_save;
  wxMenu* m_pop_menu;
  wxMenuItem* m_mm_ins_forward;
  wxMenuItem* m_mm_ins_backward;
  wxMenuItem* m_mm_delete;
  wxMenuItem* m_mm_hide;
  wxMenuItem* m_mm_show;

  virtual void OnLoadParam(wxFileDirPickerEvent& event) { event.Skip(); }
  virtual void OnPartSelected(wxListEvent& event) { event.Skip(); }
  virtual void OnPopMenu(wxMouseEvent& event) { event.Skip(); }
  virtual void OnModifyClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSaveClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRevokeClick(wxCommandEvent& event) { event.Skip(); }

  // A right click on the frame's own background, between the controls, opens the same menu as
  // the list; clicks on the controls themselves never reach the frame.
  void ParamFrameOnContextMenu(wxMouseEvent& event);

 public:
  explicit ParamFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Zonewright",
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(680, 768),
                      long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  ~ParamFrame() override;

  ParamFrame(const ParamFrame&) = delete;
  ParamFrame& operator=(const ParamFrame&) = delete;
};
