// The pictures as files beside the program (icon/NAME.png and icon/main.ico), read through the file
// contract and drawn from their bytes.
#include "window_pictures.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "file_name.h"
#include "program_pictures.h"

wxBitmap ProgramToolPicture(const wxString& name, const wxString& program_dir) {
  const auto bytes = zonewright::ReadToolPicture(FilePath("icon/" + name + ".png"), FilePath(program_dir));
  if (!bytes) {
    return wxBitmap();
  }
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
    wxImage::AddHandler(new wxPNGHandler);
  }
  wxMemoryInputStream picture(bytes->data(), bytes->size());
  const wxLogNull quiet;  // a broken file is no picture, not a log window
  const wxImage image(picture, wxBITMAP_TYPE_PNG);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIconBundle ProgramWindowIcons(const wxString& program_dir) {
  const auto bytes = zonewright::ReadWindowIcon(FilePath(program_dir));
  if (!bytes) {
    return wxIconBundle();
  }
  if (wxImage::FindHandler(wxBITMAP_TYPE_ICO) == nullptr) {
    wxImage::AddHandler(new wxICOHandler);
  }
  wxMemoryInputStream icon(bytes->data(), bytes->size());
  const wxLogNull quiet;
  return wxIconBundle(icon, wxBITMAP_TYPE_ICO);
}
