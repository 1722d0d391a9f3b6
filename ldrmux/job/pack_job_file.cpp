#include "pack_job_file.h"

#include "ascii_case.h"
#include "file_io.h"
#include "job_text.h"

namespace ldr {
namespace {

using qv::equals_ignoring_case;

// Reads Path1 to Path<count> of a stage section; a count of 0 or below reads none.
result<void> read_stage_paths(const ini_reader& ini, const std::string& section, long long count,
                              std::vector<std::string>& paths) {
  for (long long i = 1; i <= count; ++i) paths.push_back(QV_TRY(ini.get(section, "Path" + std::to_string(i))));
  return {};
}

// The loader stages present, in this order; they are named by position, not by key.
result<void> read_loader_paths(const ini_reader& ini, std::vector<std::string>& paths) {
  for (const char* key : {"FlashData", "FlashBoot", "FlashHead"}) {
    auto path = QV_TRY(ini.find("LOADER_OPTION", key));
    if (path) paths.push_back(std::move(*path));
  }
  return {};
}

result<void> read_flags(const ini_reader& ini, pack_job& job) {
  const auto rc4_off = QV_TRY(ini.find("FLAG", "RC4_OFF"));
  if (rc4_off && (*rc4_off == "0" || equals_ignoring_case(*rc4_off, "false"))) job.in_rc4_flag = 0;
  const auto rc4_471_off = QV_TRY(ini.find("FLAG", "471_RC4_OFF"));
  if (rc4_471_off && (*rc4_471_off == "1" || equals_ignoring_case(*rc4_471_off, "true"))) job.in_471_rc4 = 1;
  return {};
}

// The ID block settings; values that are not understood leave the job as it was.
result<void> read_system(const ini_reader& ini, pack_job& job) {
  if (QV_TRY(ini.find_yes_no("SYSTEM", "NEWIDB")).value_or(false)) job.need_create_head = true;
  if (QV_TRY(ini.find_yes_no("SYSTEM", "KEEPCERT")).value_or(false)) job.keep_sec_cert = true;
  const auto hash_type = QV_TRY(ini.find("SYSTEM", "HASHTYPE"));
  if (hash_type && (equals_ignoring_case(*hash_type, "sha256") || equals_ignoring_case(*hash_type, "sha512"))) {
    job.hash_type = *hash_type;
  }
  // Checked with the other release times, before anything is written.
  job.in_release_time = QV_TRY(ini.find("SYSTEM", "RELEASE_TIME"));
  return {};
}

}  // namespace

// The keys are read in a fixed order and the first failure ends the reading, so which section or
// key a failure names depends on this order: every count comes before any path.
result<pack_job> pack_job_from_ini(const ini_reader& ini) {
  pack_job job;
  job.in_chip_str = QV_TRY(ini.get("CHIP_NAME", "NAME"));
  const auto major = QV_TRY(ini.get("VERSION", "MAJOR"));
  const auto minor = QV_TRY(ini.get("VERSION", "MINOR"));
  job.in_verion_str = major + "." + minor;

  const auto count_471 = QV_TRY(ini.get_integer("CODE471_OPTION", "NUM"));
  const auto count_472 = QV_TRY(ini.get_integer("CODE472_OPTION", "NUM"));
  const auto loader_num = QV_TRY(ini.get_integer("LOADER_OPTION", "NUM"));
  QV_TRY(read_stage_paths(ini, "CODE471_OPTION", count_471, job.in_entry471));
  QV_TRY(read_stage_paths(ini, "CODE472_OPTION", count_472, job.in_entry472));
  if (loader_num != 0) QV_TRY(read_loader_paths(ini, job.in_loader_entry));

  job.in_output = QV_TRY(ini.get("OUTPUT", "PATH"));
  QV_TRY(read_flags(ini, job));
  if (ini.has_section("SYSTEM")) QV_TRY(read_system(ini, job));
  job.input_from_ini = true;
  return job;
}

// A file that cannot be read (closed to the runner, too large, not a regular file) reads as empty,
// so that the job fails as scripts know it; why the file could not be read becomes the step of
// that failure.
result<pack_job> read_pack_job_file(const std::string& path) {
  const auto bytes = read_file(path_from_utf8(path));
  const auto ini = QV_TRY(ini_reader::parse(bytes ? job_file_text(*bytes) : std::string()));
  auto job = pack_job_from_ini(ini);
  if (!job && !bytes) return fail(std::move(job).error().within(bytes.error().full_text()));
  if (job) job->job_file = path;
  return job;
}

}  // namespace ldr
