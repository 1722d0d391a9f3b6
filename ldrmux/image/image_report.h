#pragma once
// What is in a loader image and whether it is whole: the header, the entries, the checksum, the
// certificate and the ID blocks, each checked, with every problem found named. A damaged image
// is described as far as it can be read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "idblock.h"
#include "image_format.h"
#include "unpack_plan.h"

namespace ldr {

struct entry_report {
  stage_kind kind;
  std::string name;
  std::uint32_t data_offset;
  std::uint32_t data_size;
  std::uint32_t data_delay;  // the entry's last field, which pack leaves 0
  bool enciphered;
  std::optional<byte_vector> sha256;  // of the stage as unpack writes it, when asked (add_stage_digests)
};

struct checksum_report {
  std::optional<std::uint32_t> stored;    // none when the file is too short to hold one
  std::optional<std::uint32_t> computed;
  bool ok = false;
};

// An ID block stage: a stage whose content begins with the block magic.
struct id_block_report {
  std::string name;
  std::optional<digest_kind> kind;  // none when the block names no digest kind
  bool ok = false;                  // its own digest and the digest of every stage it describes match
};

struct image_report {
  // False when the file's tag is no loader image's: nothing else in it is trusted or described,
  // and the only problem is the tag.
  bool loader_tag = true;
  std::optional<loader_header> header;  // none when the file is too short for one, or not an image
  std::vector<entry_report> entries;
  checksum_report checksum;
  std::optional<bool> certificate;  // none without a (single) FlashHead stage
  std::vector<id_block_report> id_blocks;
  // Files that unpack would write more than once (the last stage is kept): worth knowing, no problem.
  std::vector<file_name_clash> name_clashes;
  std::vector<std::string> problems;  // one message per problem; empty when the image is whole

  bool ok() const { return problems.empty(); }
};

// Reads the image a piece at a time and checks everything it can, once its tag is a loader image's; the file names of the stages are
// judged under the name rules of the system that would unpack them. Each distinct stage range is
// digested at most once per cipher and digest kind, so that the work grows with the image, not with
// the records of its ID blocks.
image_report describe_image(const image_reader& image, name_rules rules = HOST_NAME_RULES);

// Adds to each entry the SHA-256 of its stage as unpack writes it: its stored bytes within the
// image, deciphered. A digest that cannot be computed is a problem of the report.
void add_stage_digests(const image_reader& image, image_report& report);

// The report of an image that could not be read at all.
image_report unreadable_image(std::string problem);

}  // namespace ldr
