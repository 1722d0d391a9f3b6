#pragma once
// File names between the toolkit's strings and the file contract's paths, in the system's own form
// (bytes on Linux, UTF-16 on Windows) so that no name is re-encoded on the way.
#include <filesystem>

#include <wx/string.h>

std::filesystem::path FilePath(const wxString& name);
wxString FileNameText(const std::filesystem::path& path);
