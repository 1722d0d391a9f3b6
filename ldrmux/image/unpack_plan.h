#pragma once
// Unpacking, planned from the image alone: the image checked, then one file per entry, named after
// the stage, with the stored bytes it takes and how they are deciphered. Pure: nothing is written
// here (unpack_writer.h writes a plan into a directory), so a plan can be checked without a disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_names.h"
#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

// Bytes of the image: [offset, offset + size).
struct byte_range {
  std::uint64_t offset;
  std::uint64_t size;
};

// The stored bytes of an entry that are in an image of `image_size` bytes: its range cut at the end
// of the image (a stage that reaches past it yields the bytes that are there).
byte_range stored_range(const loader_entry& entry, std::uint64_t image_size);

// Two entries, by their index in table order (first < second), whose bytes overlap.
struct range_overlap {
  std::size_t first;
  std::size_t second;
};

// Every range that begins inside an earlier-beginning one, paired with the one reaching furthest at
// that point; none when no two ranges share a byte (empty ranges share none). At most one pair per
// range, so a hostile table of hundreds of entries gives hundreds of pairs, not their square.
std::vector<range_overlap> overlapping_ranges(std::span<const byte_range> ranges);

// A file that more than one entry is unpacked to: the entries (indexes in table order) that go
// there, the last of which is what the file holds in the end.
struct file_name_clash {
  std::string file_name;
  std::vector<std::size_t> entries;
};

// The clashes among the files that stages of these names are unpacked to under the name rules of a
// system (on Windows names that differ only in ASCII letter case name one file), in the order of
// their first entry. Stages whose names cannot name a file are skipped and clash with none.
std::vector<file_name_clash> file_name_clashes(std::span<const std::string> stage_names, name_rules rules);

// The entries of a clash as a person reads them: "ddr (entry 1) and ddr (entry 2)", names escaped
// and entries counted from 1.
std::string clash_entries_text(const file_name_clash& clash, std::span<const std::string> stage_names);

struct unpack_file {
  std::string stage_name;  // as the entry stores it
  // stage_name + ".bin"; none when the name cannot safely name a file in the output directory
  // (the stage is skipped with a message)
  std::optional<std::string> file_name;
  stage_kind kind;
  // The stored bytes: the entry's range, cut at the end of the image.
  std::uint64_t offset;
  std::uint64_t size;
};

struct unpack_plan {
  bool plain_471_472;  // the image stores its 471 and 472 stages without encipherment
  std::vector<unpack_file> files;  // in entry table order: later files of the same name win
  std::vector<file_name_clash> clashes;  // the files written more than once
};

// A stretch of the image that one pass reads in one go: the stored bytes of one file's stage, or
// bytes between stages that only the checksum covers.
struct read_segment {
  byte_range range;
  std::optional<std::size_t> file;  // index into the plan's files
};

// The whole image, from its first byte to its last, as consecutive segments in file order: one per
// file with a name and stored bytes, the rest between them. The plan's stages must not overlap
// (its planning refuses that), so that every byte is read once.
std::vector<read_segment> read_segments(const unpack_plan& plan, std::uint64_t image_size);

// The stage names of the plan's files, in table order.
std::vector<std::string> stage_names(const unpack_plan& plan);

// The file a stage is unpacked to under the name rules of a system: the stage name followed by
// ".bin"; none when the name cannot safely name a file directly in the output directory.
std::optional<std::string> unpack_file_name(std::string_view stage_name, name_rules rules);

// Checks the image (tag, format version, checksum) and plans its files under the name rules of the
// system that will hold them. An image whose stages overlap is refused, naming two of them: a packed
// image never has that, and unpacking one would write the same bytes many times over.
result<unpack_plan> plan_unpack(const image_reader& image, name_rules rules);

// The same without the checksum, for a writer that computes it while it reads the stages (and
// writes nothing before it matched). An image refused here for its layout has its checksum checked
// first, so that every image is refused with the message plan_unpack gives it.
result<unpack_plan> plan_unpack_before_checksum(const image_reader& image, name_rules rules);

}  // namespace ldr
