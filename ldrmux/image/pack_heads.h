#pragma once
// The ID blocks a pack creates when its job asks for them (--create_head, NEWIDB): a step of the
// pack that writes the two block files and says where they are; the job is changed by the caller.
#include <string>
#include <vector>

#include "idblock.h"
#include "ldr_types.h"
#include "pack_job.h"

namespace ldr {

struct pack_heads {
  std::string usb_head;    // UsbHead.bin beside the first 471 stage: the first 471 and 472 stages
  std::string flash_head;  // FlashHead.bin beside the first loader stage: the first two loader stages
  digest_outcome digests;  // missing when a digest of either block could not be computed
};

// Where the blocks of a job go and the stages each describes: UsbHead.bin beside the first 471
// stage, of the first 471 and 472 stages; FlashHead.bin beside the first loader stage, of the first
// two loader stages. The job has a 471 and a loader stage.
struct planned_heads {
  pack_heads paths;  // digests: computed
  std::vector<std::string> usb_images;
  std::vector<std::string> flash_images;
};
planned_heads plan_heads(const pack_job& job);

// Writes both blocks, replacing whatever stood at their paths, with the job's keep_sec_cert and
// hash_type. Fails when the job has no 471 or no loader stage, when a block would replace a listed
// stage, and with "Failed to create X" when no regular file is there afterwards. Digest errors are
// said as "error:%s". The blocks stay on disk whatever becomes of the pack.
result<pack_heads> create_pack_heads(const pack_job& job, const line_sink& say);

// Fails with "cannot create PATH: STAGE is listed as a stage" when `path` is one of the job's
// stages or its job file, by whatever spelling or link: pack would replace a file it still has to
// read, or the job that made it.
result<void> check_is_no_stage(const pack_job& job, const std::string& path);

// The job with the blocks among its stages: UsbHead.bin in front of the 471 stages, FlashHead.bin
// third among the loader stages (last when there are fewer than two).
pack_job with_heads(pack_job job, const pack_heads& heads);

}  // namespace ldr
