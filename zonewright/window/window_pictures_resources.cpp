// The pictures as icon resources of the running program (resources/windows/zonewright.rc), which
// the toolkit reads without a PNG reader: one icon group per picture, named after it.
#include "window_pictures.h"

#include <wx/log.h>

namespace {

// The module of the running program: the resources are linked into each program that shows the
// window (zonewright.exe and the window tests).
constexpr WXHINSTANCE RUNNING_PROGRAM = nullptr;

wxIconBundle IconGroup(const wxString& name) {
  const wxLogNull quiet;  // a missing group is no picture, not a log window
  return wxIconBundle(name, RUNNING_PROGRAM);
}

}  // namespace

wxBitmap ProgramToolPicture(const wxString& name, const wxString&) {
  const wxIconBundle icons = IconGroup("tool_" + name);
  if (icons.IsEmpty()) {
    return wxBitmap();
  }
  return wxBitmap(icons.GetIconOfExactSize(wxSize(TOOL_PICTURE_SIZE, TOOL_PICTURE_SIZE)));
}

wxIconBundle ProgramWindowIcons(const wxString&) { return IconGroup("app_icon"); }
