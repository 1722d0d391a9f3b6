// placeholder until the job file reader lands
#include "pack_job_file.h"
namespace ldr {
bool is_job_file_invocation(command_args) { return false; }
result<pack_job> read_pack_job_file(const std::string&) { return fail("not yet"); }
}  // namespace ldr
