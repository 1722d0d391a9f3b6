#pragma once
// Packing, planned before a byte is written: the stages of a job in image order with their entry
// names, what probing each stage file found (its size and first word, once), and from these the
// whole image: header, entries with their offsets and sizes, and how each stage is stored. Pure
// functions; pack_writer.h opens the stage files and streams a plan into the output file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "image_format.h"
#include "ldr_types.h"
#include "pack_job.h"

namespace ldr {

inline constexpr std::size_t MAX_LOADER_STAGES = 3;
inline constexpr std::size_t MAX_STAGES_OF_A_KIND = 255;

// A stage of the job: its file and the name its entry gets.
struct job_stage {
  stage_kind kind;
  std::string path;  // as the job gives it
  std::array<std::uint16_t, NAME_UNITS> name;
};

// The stages of a job in image order (471, 472, loader) with their entry names: a 471 or 472 stage
// is named after its file up to the first ".", a loader stage by its position. Fails for more
// stages of a kind than the header can count and for a name that cannot be stored.
result<std::vector<job_stage>> stages_of(const pack_job& job);

// What a stage file held when it was opened for the pack.
struct stage_probe {
  std::uint64_t size = 0;
  std::optional<std::uint32_t> first_word;  // the first four bytes, little-endian; none in a shorter file
};

// A stage of the job as the pack opened it: one list from the opening to the writer.
struct opened_stage {
  job_stage stage;
  result<stage_probe> probe;           // what its file held, or why it cannot be read
  std::optional<qv::input_file> file;  // open from the probe until the writer is done with it
};

// The codes and time the header records; the caller has converted and checked them.
struct pack_header_values {
  std::uint32_t chip;
  std::uint32_t version;
  release_time release;
};

struct planned_stage {
  stage_kind kind;
  std::string path;
  loader_entry entry;
};

struct pack_plan {
  loader_header header;
  // The stages with their entries laid out, or the first stage that cannot be packed (a file that
  // is missing or unreadable, or an image past 4 GiB). The writer reports it where the entries are
  // written, after the header, as the pack has always told it.
  result<std::vector<planned_stage>> stages;
  bool plain_471_472;
};

// Plans the image from the stages in image order, by their probes alone. Fails at once (before
// anything is written) when a loader stage could not be probed: its first word decides the
// header's sign flag.
result<pack_plan> plan_pack(const pack_job& job, const pack_header_values& values, std::span<const opened_stage> stages);

}  // namespace ldr
