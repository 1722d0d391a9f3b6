/*
 * Creates the two ID block files of a pack and puts them among the job's stages. plan_heads
 * settles paths and described stages without touching the disk, create_pack_heads checks those
 * paths against the job's inputs and then writes, and with_heads returns a job that lists the
 * results. plan_heads has to see the job before with_heads changes it, or the blocks would
 * describe themselves.
 */
#include "pack_heads.h"

#include <algorithm>

#include "file_names.h"
#include "idblock.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

// The file name is appended with no separator, so the directory part has to bring its own:
// "fw/ddr.bin" gives "fw/UsbHead.bin".
std::string head_path(const std::string& stage_path, const char* file_name) {
  // Beside the stage, in the user's own spelling of its directory.
  return std::string(directory_part(stage_path, HOST_NAME_RULES)) + file_name;
}

// An existing head is always replaced, never reused: the new block takes its place in one step.
result<digest_outcome> create_head_file(const std::vector<std::string>& images, const pack_job& job,
                                        const std::string& path, const line_sink& say) {
  const auto digests = QV_TRY_IN("creating the ID block " + escaped(path),
                                 create_new_idblock(images, job.keep_sec_cert, job.hash_type, path, say));
  // Success of the call above is not taken as proof: the path must now lead to a regular file.
  if (qv::probe_path(path_from_utf8(path)).kind != qv::path_kind::regular) {
    return fail(format_message(msg::CREATE_FAILED, escaped(path).c_str()));
  }
  return digests;
}

}  // namespace

result<void> check_is_no_stage(const pack_job& job, const std::string& path) {
  const auto is_input = [&](const std::string& input) -> result<void> {
    // Compares the files rather than the path texts, so "a.bin" and "./a.bin" count as one.
    if (!qv::same_file(path_from_utf8(input), path_from_utf8(path))) return {};
    return fail(format_message(msg::LISTED_AS_STAGE, escaped(path).c_str(), escaped(input).c_str()));
  };
  for (const auto* list : {&job.in_entry471, &job.in_entry472, &job.in_loader_entry}) {
    for (const auto& stage : *list) QV_TRY(is_input(stage));
  }
  if (!job.job_file.empty()) QV_TRY(is_input(job.job_file));
  return {};
}

// Calls front() on the 471 and loader lists, which is undefined for an empty list, so callers
// check both first.
planned_heads plan_heads(const pack_job& job) {
  planned_heads planned{{head_path(job.in_entry471.front(), "UsbHead.bin"),
                         head_path(job.in_loader_entry.front(), "FlashHead.bin"), digest_outcome::computed},
                        {job.in_entry471.front()},
                        {}};
  if (!job.in_entry472.empty()) planned.usb_images.push_back(job.in_entry472.front());
  const auto flash_count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, job.in_loader_entry.size()));
  planned.flash_images.assign(job.in_loader_entry.begin(), job.in_loader_entry.begin() + flash_count);
  return planned;
}

result<pack_heads> create_pack_heads(const pack_job& job, const line_sink& say) {
  if (job.in_entry471.empty()) return fail(msg::HEAD_NEEDS_471);
  if (job.in_loader_entry.empty()) return fail(msg::HEAD_NEEDS_LOADER);

  const planned_heads planned = plan_heads(job);
  pack_heads heads = planned.paths;
  // Both paths are checked before either block is written, so a clash at the second leaves the
  // first untouched.
  QV_TRY(check_is_no_stage(job, heads.usb_head));
  QV_TRY(check_is_no_stage(job, heads.flash_head));

  const auto usb_digests = QV_TRY(create_head_file(planned.usb_images, job, heads.usb_head, say));
  const auto flash_digests = QV_TRY(create_head_file(planned.flash_images, job, heads.flash_head, say));
  // One missing digest marks the pair, yet both files have been written by now.
  if (usb_digests == digest_outcome::missing || flash_digests == digest_outcome::missing) {
    heads.digests = digest_outcome::missing;
  }
  return heads;
}

pack_job with_heads(pack_job job, const pack_heads& heads) {
  job.in_entry471.insert(job.in_entry471.begin(), heads.usb_head);
  // Index 2 is the place stages_of names FlashHead: A, B becomes A, B, FlashHead.bin. The minimum
  // keeps the insertion point within a shorter list.
  const auto at = static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, job.in_loader_entry.size()));
  job.in_loader_entry.insert(job.in_loader_entry.begin() + at, heads.flash_head);
  return job;
}

}  // namespace ldr
