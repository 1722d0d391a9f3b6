#pragma once
// An edit of an existing image (change_ver, ins_cert, del_cert), planned from its header and
// entries alone and then applied in one pass over the image, a piece at a time: the new image is
// the old one with some bytes patched, some ranges left out and some new bytes put in, closed by
// a new checksum. The old checksum is checked during the same pass, so a large image is read once
// and never held whole.
//
// Every edit checks the image in one order: its tag and format version first (by the command,
// which may check its other inputs before the checksum), then its checksum, then what the plan
// found in the header and the entries. A checksum that does not match is reported before anything
// found later, whichever was found first: `edit_image` states that rule.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

// Bytes of the old image that change in place (entries, the header), at their old offsets.
struct image_patch {
  std::uint64_t offset;
  byte_vector bytes;
};

// A range of the old image, copied with the patches that fall into it.
struct old_range {
  std::uint64_t offset;
  std::uint64_t size;
};

// The body of the new image (everything before its checksum), in order: old ranges, which follow
// each other in the old image and do not overlap, and new bytes between them.
using edit_piece = std::variant<old_range, byte_vector>;

struct image_edit {
  std::vector<image_patch> patches;
  std::vector<edit_piece> pieces;
};

// Plans an edit from the image's header and entries; none when the image stays as it is. Reads
// only what it needs: the checksum is not its business.
using edit_planner = std::function<result<std::optional<image_edit>>(const image_reader& image)>;

// Where an edited image goes: its bytes in order, made the image only on commit().
class edit_output {
 public:
  virtual ~edit_output() = default;
  virtual result<void> write(std::span<const std::uint8_t> bytes) = 0;
  virtual result<void> commit() = 0;
};
using output_opener = std::function<result<std::unique_ptr<edit_output>>()>;

// The steps a failure of an edit is reported within: reading and checking the old image, writing
// the new one.
struct edit_steps {
  std::string checking;
  std::string writing;
};

// Plans the edit, opens the output only when the image changes, writes the new image to it while
// the old checksum is computed, and commits it once the old image passed every check.
// `on_checked` runs then, before the commit (also when the image stays as it is). The caller has
// checked the tag and format version.
result<void> edit_image(const image_reader& image, const edit_planner& plan, const output_opener& open_output,
                        const edit_steps& steps, const std::function<void()>& on_checked = [] {});

// Opens the image to change; waits while another program edits it. Fails with a message when it
// is not a regular file or cannot be written. It stays locked against a concurrent edit by another
// instance from reading to replacing.
result<qv::input_file> open_image_to_change(const std::string& path);

// `edit_image` on an opened image (`name` as the user gave it): the new image is written beside
// it and takes its place only when complete; a failure leaves the old image as it was.
result<void> edit_image_file(const qv::input_file& image, const std::string& name, const edit_planner& plan,
                             const std::function<void()>& on_checked = [] {});

}  // namespace ldr
