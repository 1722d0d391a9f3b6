/*
 * Turns an image's entry table into a plan of output files and reading order. Planning decodes the
 * layout, cuts each entry to the bytes present, refuses overlapping stages and then records which
 * files share a name. Ranges and clashes refer to files by index in table order, so the plan's
 * file list must keep that order. read_segments later walks a finished plan and relies on the
 * overlap refusal having passed.
 */
#include "unpack_plan.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "ascii_case.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

// The key under which a file system finds a file name: Windows folds letter case (Unicode case
// folding beyond ASCII depends on the volume's table and is left out: a clash missed there only
// loses the warning, never a file outside the directory).
std::string name_key(const std::string& file_name, name_rules rules) {
  // Under the POSIX rules "ddr.bin" and "DDR.bin" stay two files; otherwise both give the key
  // "ddr.bin".
  if (rules == name_rules::posix) return file_name;
  return qv::ascii_lower(file_name);
}

std::string entry_text(const std::string& stage_name, std::size_t index) {
  return escaped(stage_name) + " (entry " + std::to_string(index + 1) + ")";
}

// The stored ranges of the plan's files, in table order.
std::vector<byte_range> file_ranges(const std::vector<unpack_file>& files) {
  std::vector<byte_range> ranges;
  ranges.reserve(files.size());
  for (const auto& file : files) ranges.push_back({file.offset, file.size});
  return ranges;
}

// Names only the first pair found in offset order, with the stage earlier in the table first.
result<void> refuse_overlaps(const std::vector<unpack_file>& files) {
  const auto overlaps = overlapping_ranges(file_ranges(files));
  if (overlaps.empty()) return {};
  const auto& pair = overlaps.front();
  return fail(format_message(msg::STAGES_OVERLAP, escaped(files[pair.first].stage_name).c_str(),
                             escaped(files[pair.second].stage_name).c_str()));
}

// Expects the caller to have checked what it needs of the image; the checksum is not looked at
// here.
result<unpack_plan> plan_from_layout(const image_reader& image, name_rules rules) {
  const auto layout = QV_TRY(decode_layout(image));
  unpack_plan plan{layout.header.rc4_471_flag != 0, {}, {}};
  plan.files.reserve(layout.entries.size());
  for (const auto& located : layout.entries) {
    const std::string name = decode_name(located.entry.name);
    const byte_range range = stored_range(located.entry, image.size());
    plan.files.push_back({name, unpack_file_name(name, rules), located.kind, range.offset, range.size});
  }
  // Clashes are worked out only for a plan that passes this, and from the names already stored in
  // it.
  QV_TRY(refuse_overlaps(plan.files));
  plan.clashes = file_name_clashes(stage_names(plan), rules);
  return plan;
}

}  // namespace

// Both ends are clamped, with the sum taken in 64 bits. In an image of 1000 bytes, offset 900 and
// size 300 give {900, 100}, while offset 1200 gives {1000, 0}, so the subtraction never goes below
// zero.
byte_range stored_range(const loader_entry& entry, std::uint64_t image_size) {
  const std::uint64_t begin = std::min<std::uint64_t>(entry.data_offset, image_size);
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{entry.data_offset} + entry.data_size, image_size);
  return {begin, end - begin};
}

// Sweeps the ranges by rising offset, remembering only the furthest end so far. For [0, 100), [10,
// 20) and [50, 60) it gives (0, 1) and (0, 2): the short second range does not hide that the first
// still reaches over the third.
std::vector<range_overlap> overlapping_ranges(std::span<const byte_range> ranges) {
  std::vector<std::size_t> by_offset(ranges.size());
  std::iota(by_offset.begin(), by_offset.end(), std::size_t{0});
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [&](std::size_t a, std::size_t b) { return ranges[a].offset < ranges[b].offset; });
  std::vector<range_overlap> overlaps;
  std::uint64_t reach = 0;     // the furthest end of the ranges seen so far
  std::size_t reacher = 0;     // the range that reaches there
  for (const std::size_t index : by_offset) {
    const byte_range& range = ranges[index];
    if (range.size == 0) continue;
    // Strictly less, so a range starting just where another ends does not overlap. While reach is
    // 0 this cannot hold, so the initial reacher is never reported. The sweep follows offsets,
    // hence min and max to restore table order within the pair.
    if (range.offset < reach) overlaps.push_back({std::min(index, reacher), std::max(index, reacher)});
    if (range.offset + range.size > reach) {
      reach = range.offset + range.size;
      reacher = index;
    }
  }
  return overlaps;
}

// Groups entries by name key, then keeps the groups of two or more. The map holds positions in a
// vector rather than the groups themselves, which keeps them in order of first entry instead of
// key order. The reported name has the spelling of the first entry.
std::vector<file_name_clash> file_name_clashes(std::span<const std::string> stage_names, name_rules rules) {
  std::map<std::string, std::size_t> clash_of_key;  // into `all`
  std::vector<file_name_clash> all;
  for (std::size_t i = 0; i < stage_names.size(); ++i) {
    const auto file_name = unpack_file_name(stage_names[i], rules);
    if (!file_name) continue;
    // The size before the push is the index the new group will get; for a known key it is ignored
    // and the old index stands.
    const auto [at, added] = clash_of_key.try_emplace(name_key(*file_name, rules), all.size());
    if (added) all.push_back({*file_name, {}});
    all[at->second].entries.push_back(i);
  }
  std::vector<file_name_clash> clashes;
  for (auto& candidate : all) {
    if (candidate.entries.size() > 1) clashes.push_back(std::move(candidate));
  }
  return clashes;
}

std::string clash_entries_text(const file_name_clash& clash, std::span<const std::string> stage_names) {
  std::string text;
  for (std::size_t i = 0; i < clash.entries.size(); ++i) {
    // Three entries read as "a (entry 1), b (entry 2) and c (entry 3)".
    if (i > 0) text += i + 1 == clash.entries.size() ? " and " : ", ";
    text += entry_text(stage_names[clash.entries[i]], clash.entries[i]);
  }
  return text;
}

// Fills the space before, between and after the written files with segments that have no file.
// Files at [100, 150) and [200, 300) in an image of 400 bytes give five segments, starting at 0,
// 100, 150, 200 and 300. The bytes of a stage without a file name fall into such a gap, so they
// are still read.
std::vector<read_segment> read_segments(const unpack_plan& plan, std::uint64_t image_size) {
  std::vector<std::size_t> written;  // the files that take bytes, in file order
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (plan.files[i].file_name && plan.files[i].size > 0) written.push_back(i);
  }
  // Equal offsets cannot occur here, since empty files are left out and the rest do not overlap,
  // so the sort need not be stable.
  std::sort(written.begin(), written.end(),
            [&](std::size_t a, std::size_t b) { return plan.files[a].offset < plan.files[b].offset; });
  std::vector<read_segment> segments;
  std::uint64_t at = 0;
  for (const std::size_t index : written) {
    const unpack_file& file = plan.files[index];
    if (file.offset > at) segments.push_back({{at, file.offset - at}, std::nullopt});
    segments.push_back({{file.offset, file.size}, index});
    at = file.offset + file.size;
  }
  if (image_size > at) segments.push_back({{at, image_size - at}, std::nullopt});
  return segments;
}

std::vector<std::string> stage_names(const unpack_plan& plan) {
  std::vector<std::string> names;
  names.reserve(plan.files.size());
  for (const auto& file : plan.files) names.push_back(file.stage_name);
  return names;
}

std::optional<std::string> unpack_file_name(std::string_view stage_name, name_rules rules) {
  if (!is_usable_stage_name(stage_name, rules)) return std::nullopt;
  return std::string(stage_name) + ".bin";
}

result<unpack_plan> plan_unpack(const image_reader& image, name_rules rules) {
  QV_TRY(check_image(image));
  return plan_from_layout(image, rules);
}

result<unpack_plan> plan_unpack_before_checksum(const image_reader& image, name_rules rules) {
  QV_TRY(check_image_tag(image));
  auto plan = plan_from_layout(image, rules);
  // A checksum failure returns from here and replaces the layout's error; when the checksum
  // matches, the layout's error is returned below.
  if (!plan) QV_TRY(check_image_crc(image));
  return plan;
}

}  // namespace ldr
