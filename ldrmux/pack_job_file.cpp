/*
 * Turns an INI job file into a pack_job and decides whether the arguments name such a file.
 * read_pack_job_file opens the reader once and passes it to the helpers, which fill the same job
 * or one of its path lists. A helper stops at its first error and the caller returns that error in
 * place of the job, so a half-filled job never gets out. Settings looked up with find may be
 * absent and then keep the job's defaults.
 */
#include "pack_job_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "ini_reader.h"

namespace ldr {
namespace {

namespace fs = std::filesystem;

// Bytes reach tolower as unsigned char, since a negative char value is undefined there. Texts of
// different length compare unequal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The size test comes first because size() - 4 would wrap around for a shorter name.
bool ends_with_ini(const std::string& name) {
  return name.size() >= 4 && equals_ignoring_case(std::string_view(name).substr(name.size() - 4), ".ini");
}

// Reads Path1 to Path<count> of a stage section; a count of 0 or below reads none.
result<void> read_stage_paths(const ini_reader& ini, const std::string& section, long long count,
                              std::vector<std::string>& paths) {
  // Keys are numbered from 1: a count of 2 reads Path1 and Path2, and the first failure ends the
  // loop.
  for (long long i = 1; i <= count; ++i) {
    auto path = ini.get(section, "Path" + std::to_string(i));
    if (!path) return fail(path.error());
    paths.push_back(std::move(*path));
  }
  return {};
}

// The loader stages present, in this order; they are named by position, not by key.
result<void> read_loader_paths(const ini_reader& ini, std::vector<std::string>& paths) {
  for (const char* key : {"FlashData", "FlashBoot", "FlashHead"}) {
    auto path = ini.find("LOADER_OPTION", key);
    // The result fails on a read error; the optional inside it is empty for an absent key, which
    // just skips that stage.
    if (!path) return fail(path.error());
    if (*path) paths.push_back(std::move(**path));
  }
  return {};
}

// The two keys act in opposite directions: RC4_OFF of 0 or false clears in_rc4_flag, while
// 471_RC4_OFF of 1 or true sets in_471_rc4. Other values change nothing.
result<void> read_flags(const ini_reader& ini, pack_job& job) {
  const auto rc4_off = ini.find("FLAG", "RC4_OFF");
  if (!rc4_off) return fail(rc4_off.error());
  if (*rc4_off && (**rc4_off == "0" || equals_ignoring_case(**rc4_off, "false"))) job.in_rc4_flag = 0;

  const auto rc4_471_off = ini.find("FLAG", "471_RC4_OFF");
  if (!rc4_471_off) return fail(rc4_471_off.error());
  if (*rc4_471_off && (**rc4_471_off == "1" || equals_ignoring_case(**rc4_471_off, "true"))) job.in_471_rc4 = 1;
  return {};
}

// The ID block settings; values that are not understood leave the job as it was.
result<void> read_system(const ini_reader& ini, pack_job& job) {
  const auto new_idb = ini.find_yes_no("SYSTEM", "NEWIDB");
  if (!new_idb) return fail(new_idb.error());
  // Only a yes has an effect; a no and an absent key both keep the default.
  if (new_idb->value_or(false)) job.need_create_head = true;

  const auto keep_cert = ini.find_yes_no("SYSTEM", "KEEPCERT");
  if (!keep_cert) return fail(keep_cert.error());
  if (keep_cert->value_or(false)) job.keep_sec_cert = true;

  const auto hash_type = ini.find("SYSTEM", "HASHTYPE");
  if (!hash_type) return fail(hash_type.error());
  // The file's spelling is kept, so "SHA256" is stored in capitals.
  if (*hash_type && (equals_ignoring_case(**hash_type, "sha256") || equals_ignoring_case(**hash_type, "sha512"))) {
    job.hash_type = **hash_type;
  }
  return {};
}

}  // namespace

bool is_job_file_invocation(command_args args) {
  if (args.size() != 1) return false;
  const fs::path path = path_from_utf8(args.front());
  // With an error code, exists returns false on a failed lookup instead of throwing.
  std::error_code error;
  return fs::exists(path, error) && ends_with_ini(utf8_from_path(path.filename()));
}

// The keys are read in a fixed order and the first failure ends the reading, so which section or
// key a failure names depends on this order: every count comes before any path.
result<pack_job> read_pack_job_file(const std::string& path) {
  const auto ini = ini_reader::read(path_from_utf8(path));
  if (!ini) return fail(ini.error());

  pack_job job;
  auto chip = ini->get("CHIP_NAME", "NAME");
  if (!chip) return fail(chip.error());
  job.in_chip_str = std::move(*chip);

  const auto major = ini->get("VERSION", "MAJOR");
  if (!major) return fail(major.error());
  const auto minor = ini->get("VERSION", "MINOR");
  if (!minor) return fail(minor.error());
  // Joined as text, not as numbers: 2 and 05 give "2.05".
  job.in_verion_str = *major + "." + *minor;

  const auto count_471 = ini->get_integer("CODE471_OPTION", "NUM");
  if (!count_471) return fail(count_471.error());
  const auto count_472 = ini->get_integer("CODE472_OPTION", "NUM");
  if (!count_472) return fail(count_472.error());
  const auto loader_num = ini->get_integer("LOADER_OPTION", "NUM");
  if (!loader_num) return fail(loader_num.error());

  if (auto read = read_stage_paths(*ini, "CODE471_OPTION", *count_471, job.in_entry471); !read) {
    return fail(read.error());
  }
  if (auto read = read_stage_paths(*ini, "CODE472_OPTION", *count_472, job.in_entry472); !read) {
    return fail(read.error());
  }
  // NUM only switches the stages on or off: 1 still reads all three keys, and 0 reads none.
  if (*loader_num != 0) {
    if (auto read = read_loader_paths(*ini, job.in_loader_entry); !read) return fail(read.error());
  }

  auto output = ini->get("OUTPUT", "PATH");
  if (!output) return fail(output.error());
  job.in_output = std::move(*output);

  if (auto read = read_flags(*ini, job); !read) return fail(read.error());
  if (ini->has_section("SYSTEM")) {
    if (auto read = read_system(*ini, job); !read) return fail(read.error());
  }
  job.input_from_ini = true;
  return job;
}

}  // namespace ldr
