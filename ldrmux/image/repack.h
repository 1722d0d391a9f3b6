#pragma once
// Packing an unpacked image again: the pack job that rebuilds an image from the files unpack wrote,
// or the first reason why no pack gives its bytes, and the pack of a job in memory, to compare with
// the image it came from. Pure but for the one question whether a path names the image itself.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_format.h"
#include "ldr_types.h"
#include "pack_job.h"
#include "unpack_plan.h"

namespace ldr {

// Each file of the plan as unpack writes it: the stored bytes within the image, deciphered, in the
// plan's order.
result<std::vector<byte_vector>> unpacked_contents(const image_reader& image, const unpack_plan& plan);

// The first line of a repack job: a comment naming the image and its stored checksum.
result<std::string> repack_job_comment(const image_reader& image, const std::string& loader);

// Where the files of an unpack went.
struct unpack_place {
  std::string loader;      // the image, as given
  std::string output_dir;  // as unpack prints it, its separator appended
  std::string job;         // the repack job, as given
};

struct repack_plan {
  // The job of the unpacked files: stage paths as unpack wrote them, the image's chip, version,
  // cipher flags and release time (when it is a date and time), ID blocks as stages or, where pack
  // made them, through need_create_head; the output beside them under the image's file name
  // (another name where that is the image itself, the job, or a file the job reads or creates).
  pack_job job;
  // The first thing found that keeps a pack of `job` from giving the image's bytes.
  std::optional<std::string> reason;
};

// Plans the job from the image's layout, its unpack plan and the unpacked contents.
repack_plan plan_repack(const image_layout& layout, const unpack_plan& plan, std::span<const byte_vector> contents,
                        std::uint64_t image_size, const unpack_place& place);

// The files a job names, by the paths it names them with, and what they hold.
using job_files = std::map<std::string, byte_vector>;

// The files of a repack job: each unpacked file under its path in the job's output directory.
job_files repack_files(const unpack_plan& plan, std::span<const byte_vector> contents, const std::string& output_dir);

// The image a pack of `job` writes when its files hold `files`: its ID blocks (need_create_head)
// built from them, its release time from the job (which must hold one). Fails with pack's message
// for what pack refuses, or naming a file that `files` lacks.
result<byte_vector> pack_in_memory(const pack_job& job, const job_files& files);

// The first byte at which `rebuilt` differs from the image, none when they are the same bytes.
result<std::optional<std::uint64_t>> first_difference(const image_reader& image, std::span<const std::uint8_t> rebuilt);

}  // namespace ldr
