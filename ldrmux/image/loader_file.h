#pragma once
// The file side of the commands that change an existing image (change_ver, ins_cert, del_cert):
// the image is opened once, locked against a concurrent edit by another instance from reading to
// replacing, read a piece at a time, and replaced only by a complete new image.
#include <string>

#include "image_edit.h"
#include "ldr_types.h"

namespace ldr {

// Opens the image to change; waits while another program edits it. Fails with a message when it
// is not a regular file or cannot be written.
result<qv::input_file> open_image_to_change(const std::string& path);

// Writes the edited image beside the old one and lets it take the old one's place. A checksum
// that does not match, found on the way, leaves the old image as it was. `on_checked` runs once the
// old image has passed every check, before the new one takes its place.
result<void> replace_with_edit(const qv::input_file& image, const image_edit& edit,
                               const std::function<void()>& on_checked = [] {});

}  // namespace ldr
