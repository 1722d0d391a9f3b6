#include "file_name.h"

namespace {

// The toolkit's fn_str() is bytes on Linux and wide characters on Windows.
[[maybe_unused]] std::filesystem::path NativePath(const char* name) { return std::filesystem::path(name); }
[[maybe_unused]] std::filesystem::path NativePath(const wchar_t* name) { return std::filesystem::path(name); }

}  // namespace

std::filesystem::path FilePath(const wxString& name) { return NativePath(name.fn_str()); }

wxString FileNameText(const std::filesystem::path& path) { return wxString(path.c_str(), *wxConvFileName); }
