#pragma once
// The program's pictures, files beside it: the toolbar's images and the window's icon. They are
// read here, through the file contract, and the window draws them from their bytes, so that the
// window opens no file of its own.
#include <filesystem>
#include <optional>

#include "file_io.h"

namespace zonewright {

// The toolbar image at `relative` (such as icon/hide.png), looked for by that relative path from
// the working directory first, then in `program_dir`; the first regular file found is read.
// nullopt when there is none or it cannot be read.
std::optional<qv::byte_vector> ReadToolPicture(const std::filesystem::path& relative,
                                               const std::filesystem::path& program_dir);

// The window's icon, icon/main.ico in `program_dir`; nullopt when there is none or it cannot be
// read.
std::optional<qv::byte_vector> ReadWindowIcon(const std::filesystem::path& program_dir);

}  // namespace zonewright
