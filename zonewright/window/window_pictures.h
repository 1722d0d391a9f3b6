#pragma once
// The program's own pictures: the toolbar's and the window's icon. On Linux they are files beside
// the program (see zonewright::ReadToolPicture); on Windows they are resources inside the .exe,
// as the toolkit there reads no PNG.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

// The side of a toolbar picture, the program's own and the toolkit's stock ones alike.
inline constexpr int TOOL_PICTURE_SIZE = 32;

// The picture of the tool `name` (hide, show, insert_forward or insert_backward); not IsOk() when
// the program has none that can be drawn.
wxBitmap ProgramToolPicture(const wxString& name, const wxString& program_dir);

// The window's icon in every size the program has; empty when it has none.
wxIconBundle ProgramWindowIcons(const wxString& program_dir);
