/*
 * Builds the window from wx controls and ties their events to handlers that a derived class
 * supplies. The constructor makes the controls, places them in nested sizers, adds the pop-up menu
 * and calls RouteEvents last, because routing needs the pointers and identifiers of all of them.
 * RouteEvents is one table used in both directions, so a route added there is also taken off again
 * by the destructor.
 */
#include "forms.h"

ParamFrame::ParamFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  SetSizeHints(wxDefaultSize, wxDefaultSize);

  // Nothing made with new up to SetSizer is deleted by hand: the controls belong to the frame as
  // their parent, and the sizers to the frame through this outermost one.
  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);

  auto* param_sizer = new wxBoxSizer(wxHORIZONTAL);
  m_static_param = new wxStaticText(this, wxID_ANY, "Parameter:");
  m_static_param->Wrap(-1);
  param_sizer->Add(m_static_param, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_filepicker_param = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, PARAMETER_PICKER_MESSAGE, "*.*",
                                            wxDefaultPosition, wxDefaultSize, wxFLP_DEFAULT_STYLE);
  param_sizer->Add(m_filepicker_param, 1, wxALL | wxEXPAND, 5);
  frame_sizer->Add(param_sizer, 0, wxEXPAND, 5);

  m_listCtrl_partition = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VRULES);
  // The one item of frame_sizer with a proportion above 0, so all spare height goes to the list.
  frame_sizer->Add(m_listCtrl_partition, 2, wxALL | wxEXPAND, 5);

  // Positions are row, then column: labels in column 0, fields in column 1, unit and action
  // buttons from column 2. Two items may not share a cell, which is why the three flag boxes get a
  // sizer of their own.
  auto* edit_sizer = new wxGridBagSizer(0, 0);
  edit_sizer->SetFlexibleDirection(wxBOTH);
  edit_sizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

  m_static_offset = new wxStaticText(this, wxID_ANY, "Offset:");
  m_static_offset->Wrap(-1);
  edit_sizer->Add(m_static_offset, wxGBPosition(0, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_text_offset = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  edit_sizer->Add(m_text_offset, wxGBPosition(0, 1), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);

  m_static_size = new wxStaticText(this, wxID_ANY, "Size:");
  m_static_size->Wrap(-1);
  edit_sizer->Add(m_static_size, wxGBPosition(1, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_text_size = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
  edit_sizer->Add(m_text_size, wxGBPosition(1, 1), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);
  // wxRB_GROUP starts a group, and the MB button created next without it joins, so choosing one
  // clears the other. A radio button created between them would join the group as well.
  m_radio_size_kb = new wxRadioButton(this, wxID_ANY, "KB", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_radio_size_kb->SetValue(true);
  edit_sizer->Add(m_radio_size_kb, wxGBPosition(1, 2), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);
  m_radio_size_mb = new wxRadioButton(this, wxID_ANY, "MB");
  edit_sizer->Add(m_radio_size_mb, wxGBPosition(1, 3), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);

  m_static_name = new wxStaticText(this, wxID_ANY, "Name:");
  m_static_name->Wrap(-1);
  edit_sizer->Add(m_static_name, wxGBPosition(2, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_text_name = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
  edit_sizer->Add(m_text_name, wxGBPosition(2, 1), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);

  m_static_flags = new wxStaticText(this, wxID_ANY, "Flags:");
  m_static_flags->Wrap(-1);
  edit_sizer->Add(m_static_flags, wxGBPosition(3, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 5);
  auto* flags_sizer = new wxBoxSizer(wxHORIZONTAL);
  m_check_ro = new wxCheckBox(this, wxID_ANY, "ro");
  flags_sizer->Add(m_check_ro, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_check_lk = new wxCheckBox(this, wxID_ANY, "lk");
  flags_sizer->Add(m_check_lk, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  m_check_slc = new wxCheckBox(this, wxID_ANY, "slc");
  flags_sizer->Add(m_check_slc, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  edit_sizer->Add(flags_sizer, wxGBPosition(3, 1), wxGBSpan(1, 1), wxEXPAND, 5);

  m_button_modify = new wxButton(this, wxID_ANY, "Modify");
  edit_sizer->Add(m_button_modify, wxGBPosition(3, 2), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);
  m_button_revoke = new wxButton(this, wxID_ANY, "Revoke");
  edit_sizer->Add(m_button_revoke, wxGBPosition(3, 3), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);
  m_button_save = new wxButton(this, wxID_ANY, "Save");
  edit_sizer->Add(m_button_save, wxGBPosition(3, 4), wxGBSpan(1, 1), wxALL | wxEXPAND, 5);

  frame_sizer->Add(edit_sizer, 0, wxEXPAND, 5);

  SetSizer(frame_sizer);
  Layout();

  // The menu has no parent window and no menu bar to own it, so the destructor deletes it; the
  // items belong to the menu once they are appended.
  m_pop_menu = new wxMenu();
  m_mm_ins_forward = new wxMenuItem(m_pop_menu, wxID_ANY, "Insert Forward", wxEmptyString, wxITEM_NORMAL);
  m_pop_menu->Append(m_mm_ins_forward);
  m_mm_ins_backward = new wxMenuItem(m_pop_menu, wxID_ANY, "Insert Backward", wxEmptyString, wxITEM_NORMAL);
  m_pop_menu->Append(m_mm_ins_backward);
  m_mm_delete = new wxMenuItem(m_pop_menu, wxID_ANY, "Delete", wxEmptyString, wxITEM_NORMAL);
  m_pop_menu->Append(m_mm_delete);
  m_mm_hide = new wxMenuItem(m_pop_menu, wxID_ANY, "Hide", wxEmptyString, wxITEM_NORMAL);
  m_pop_menu->Append(m_mm_hide);
  m_mm_show = new wxMenuItem(m_pop_menu, wxID_ANY, "Show", wxEmptyString, wxITEM_NORMAL);
  m_pop_menu->Append(m_mm_show);
  m_pop_menu->AppendSeparator();
  // The box was created with wxID_ANY, so its identifier is known only now; the boxes must
  // therefore exist before the menu is built.
  m_mm_flag_ro = new wxMenuItem(m_pop_menu, m_check_ro->GetId(), "Read-only (ro)", wxEmptyString, wxITEM_CHECK);
  m_pop_menu->Append(m_mm_flag_ro);
  m_mm_flag_lk = new wxMenuItem(m_pop_menu, m_check_lk->GetId(), "Locked (lk)", wxEmptyString, wxITEM_CHECK);
  m_pop_menu->Append(m_mm_flag_lk);
  m_mm_flag_slc = new wxMenuItem(m_pop_menu, m_check_slc->GetId(), "SLC mode (slc)", wxEmptyString, wxITEM_CHECK);
  m_pop_menu->Append(m_mm_flag_slc);

  Centre(wxBOTH);

  // Connecting only stores which handler to call. The handlers are pure virtual in this class, so
  // their bodies come from the derived window when an event arrives.
  RouteEvents(true);
}

ParamFrame::~ParamFrame() {
  RouteEvents(false);
  // Comes after RouteEvents(false), which still reads the identifiers of the menu items; deleting
  // the menu deletes those items too.
  delete m_pop_menu;
}

void ParamFrame::RouteEvents(bool connected) {
  // Disconnect finds a route by the same identifier, type, handler and receiver that Connect was
  // given. Both branches take them from one call, so they cannot drift apart. The receiver is the
  // frame, whichever control is the source.
  const auto route = [this, connected](wxEvtHandler* source, wxEventType type, wxObjectEventFunction handler,
                                       int id = wxID_ANY) {
    if (connected) {
      source->Connect(id, type, handler, nullptr, this);
    } else {
      source->Disconnect(id, type, handler, nullptr, this);
    }
  };
  route(m_filepicker_param, wxEVT_FILEPICKER_CHANGED, wxFileDirPickerEventHandler(ParamFrame::OnLoadParam));
  route(m_listCtrl_partition, wxEVT_LIST_ITEM_SELECTED, wxListEventHandler(ParamFrame::OnPartSelected));
  route(m_listCtrl_partition, wxEVT_LIST_ITEM_DESELECTED, wxListEventHandler(ParamFrame::OnPartDeselected));
  route(m_listCtrl_partition, wxEVT_LIST_KEY_DOWN, wxListEventHandler(ParamFrame::OnListKey));
  // Mouse events do not travel up to the parent window, so the list needs a route of its own
  // beside the frame's.
  route(m_listCtrl_partition, wxEVT_RIGHT_DOWN, wxMouseEventHandler(ParamFrame::OnPopMenu));
  route(m_radio_size_kb, wxEVT_RADIOBUTTON, wxCommandEventHandler(ParamFrame::OnSizeRadioClick));
  route(m_radio_size_mb, wxEVT_RADIOBUTTON, wxCommandEventHandler(ParamFrame::OnSizeRadioClick));
  route(m_button_modify, wxEVT_BUTTON, wxCommandEventHandler(ParamFrame::OnModifyClick));
  route(m_button_revoke, wxEVT_BUTTON, wxCommandEventHandler(ParamFrame::OnRevokeClick));
  route(m_button_save, wxEVT_BUTTON, wxCommandEventHandler(ParamFrame::OnSaveClick));
  // wx sends update events again and again while the program is idle, so the handler should stay
  // quick.
  route(m_button_revoke, wxEVT_UPDATE_UI, wxUpdateUIEventHandler(ParamFrame::OnUpdateUI));
  route(m_button_save, wxEVT_UPDATE_UI, wxUpdateUIEventHandler(ParamFrame::OnUpdateUI));
  // Menu items send their events to the frame that shows the menu; tools with their identifiers
  // send theirs there too.
  route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnInsForward), m_mm_ins_forward->GetId());
  // The menu events all reach the frame with the same type, and the identifier alone separates
  // them; with wxID_ANY one handler would receive the others' items too.
  route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnInsBackward), m_mm_ins_backward->GetId());
  route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnDelete), m_mm_delete->GetId());
  route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnHide), m_mm_hide->GetId());
  route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnShow), m_mm_show->GetId());
  route(this, wxEVT_RIGHT_DOWN, wxMouseEventHandler(ParamFrame::ParamFrameOnContextMenu));
  // A flag's box and menu item share an identifier: the box's interface update, which goes up to
  // the frame, and the menu item's reach the same handler.
  for (wxCheckBox* box : {m_check_ro, m_check_lk, m_check_slc}) {
    // A click on the box and a choice in the menu are different event types, so the shared
    // identifier still needs two routes to OnFlagClick.
    route(box, wxEVT_CHECKBOX, wxCommandEventHandler(ParamFrame::OnFlagClick));
    route(this, wxEVT_MENU, wxCommandEventHandler(ParamFrame::OnFlagClick), box->GetId());
    route(this, wxEVT_UPDATE_UI, wxUpdateUIEventHandler(ParamFrame::OnFlagUpdateUI), box->GetId());
  }
  // This handler runs ahead of wxFrame's own close handling, which follows only if the event is
  // skipped, so the derived window decides whether the frame goes.
  route(this, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ParamFrame::OnCloseFrame));
}
