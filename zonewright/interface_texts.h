#pragma once
// The window's texts in its two languages. Each text is a member named as the window uses it.
#include <wx/string.h>

struct InterfaceTexts {
  wxString APP_TITLE;
  wxString STR_NAME;
  wxString STR_OFFSET;
  wxString STR_OFFSET_SECTOR;
  wxString STR_SIZE;
  wxString STR_MODIFY;
  wxString STR_REVOKE;
  wxString STR_SAVE;
  wxString STR_INS_FORWARD;
  wxString STR_INS_BACKWARD;
  wxString STR_DELETE;
  wxString STR_HIDE;
  wxString STR_SHOW;
  wxString ERR_SIZE;
  wxString ERR_NAME;
  wxString ERR_NO_SELECT;
  wxString ERR_LOAD;
  wxString ERR_SAVE;
  wxString ERR_LAYOUT;
  wxString WARN_DROPPED;
  wxString INFO_REVOKE_OK;
  wxString INFO_SAVE_OK;
};

// Chinese texts for exactly "cn"; English for every other language value.
const InterfaceTexts& TextsForLanguage(const wxString& language);
