#pragma once
// The file side of the commands that change an existing image: an image that cannot be written
// is reported before anything is done with it. The changed image is written back through
// write_file_atomic, so a failed write leaves the old image as it was.
#include <string>

#include "ldr_types.h"

namespace ldr {

// Fails with a message when the file cannot be opened for writing; otherwise reads it whole.
result<byte_vector> read_image_to_change(const std::string& path);

}  // namespace ldr
