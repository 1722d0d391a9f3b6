// ldrmux pack: builds a loader image from stage files, described by options or by a job file.
// The job is read, the ID blocks it asks for are created, the stage files are probed once, the
// image is planned whole, and only then is it written.
#include <cstdlib>
#include <ctime>
#include <optional>

#include "ascii_case.h"
#include "codes.h"
#include "command.h"
#include "file_io.h"
#include "pack_heads.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"
#include "pack_job.h"
#include "pack_job_file.h"
#include "pack_plan.h"
#include "pack_release_time.h"
#include "pack_writer.h"
#include "program_clock.h"
#include "report.h"

namespace ldr {
namespace {

constexpr const char* hash_choices[] = {"sha256", "sha512"};
constexpr option_def pack_options[] = {
    {"chip", arity::one, "chip id like as QV7085"},
    {"loader_ver", arity::one, "version like as xx.xx"},
    {"entry_471", arity::one_or_more, "usually ddr init code"},
    {"entry_472", arity::one_or_more, "usually usbplug"},
    {"entry_loader", arity::one_or_more, "usually flashdata flashboot flashhead"},
    {"create_head", arity::flag, "create head for new idb"},
    {"rc4_off", arity::flag, "close loader rc4"},
    {"rc4_471_off", arity::flag, "close 471 rc4"},
    {"keep_cert", arity::flag, "keep cert reserved"},
    {"hash_type", arity::one, "hash for new idb", hash_choices},
    {"release_time", arity::one, "release time YYYY-MM-DDTHH:MM:SS, stored as written"},
    {"output", arity::one, "loader filepath"},
};
// Pack's help is also `ldrmux --help`, the one a new user finds first: it ends with the commands.
constexpr parser_def pack_parser{"ldrmux pack", "pack qv loader tool", true, pack_options, msg::COMMAND_LIST};
// The needed options are read in this order, which decides which one a "missing option" names.
result<pack_job> job_from_options(const parsed_options& options) {
  pack_job job;
  job.in_chip_str = QV_TRY(options.required("chip"));
  job.in_verion_str = QV_TRY(options.required("loader_ver"));
  job.in_entry471 = QV_TRY(options.required_values("entry_471"));
  job.in_loader_entry = QV_TRY(options.required_values("entry_loader"));
  job.in_output = QV_TRY(options.required("output"));
  job.in_entry472 = options.values("entry_472");
  job.need_create_head = options.has("create_head");
  job.in_rc4_flag = options.has("rc4_off") ? 1 : 0;
  job.in_471_rc4 = options.has("rc4_471_off") ? 1 : 0;
  job.keep_sec_cert = options.has("keep_cert");
  job.hash_type = options.value("hash_type").value_or("sha256");
  job.in_release_time = options.value("release_time");
  return job;
}

// The arguments after the command word name a job file when they are one argument whose last
// component ends with ".ini" in any letter case; whether anything is there is asked next.
bool is_job_file_invocation(command_args args) {
  return args.size() == 1 && qv::ends_with_ignoring_case(utf8_from_path(path_from_utf8(args.front()).filename()), ".ini");
}

// Packs the job; the outcome says whether the digests of the ID blocks it created were all computed.
result<digest_outcome> pack_loader(const pack_job& given, const release_time& release, const line_sink& progress,
                                   const line_sink& say) {
  QV_TRY(qv::check_output_path(path_from_utf8(given.in_output)));
  QV_TRY(check_is_no_stage(given, given.in_output));
  pack_job job = given;
  auto digests = digest_outcome::computed;
  if (job.need_create_head) {
    const auto heads = QV_TRY(create_pack_heads(job, say));
    job = with_heads(job, heads);
    digests = heads.digests;
  }
  if (job.in_loader_entry.size() > MAX_LOADER_STAGES) return fail(msg::TOO_MANY_LOADERS);
  progress(msg::PACK_START);
  const pack_header_values values{QV_TRY(chip_code(job.in_chip_str)), QV_TRY(loader_version_code(job.in_verion_str)),
                                  release};
  auto opened = open_stages(QV_TRY(stages_of(job)));
  const auto plan = QV_TRY_IN("planning the image " + escaped(job.in_output), plan_pack(job, values, opened));
  QV_TRY_IN("writing the image " + escaped(job.in_output), write_pack(plan, opened, job.in_output, progress));
  const std::string image_name = utf8_from_path(path_from_utf8(job.in_output).filename());
  say(format_message(msg::PACK_OK, escaped(image_name).c_str(), seconds_since_program_start()));
  return digests;
}

result<pack_job> job_from_file(const std::string& path) {
  auto job = read_pack_job_file(path);
  if (!job) {
    failure unreadable{format_message(msg::INI_EXCEPTION, escaped(job.error().message).c_str()), job.error().steps};
    return fail(std::move(unreadable).within("reading the job file " + escaped(path)));
  }
  return job;
}

// A job file's stage paths are relative to the working directory, not to the job file, which a
// user who keeps stages beside the job may not expect: a failure says where they were looked for.
std::string job_file_step(const std::string& path) {
  return "packing the job file " + escaped(path) + ", relative paths taken from " +
         escaped(utf8_from_path(qv::working_directory()));
}

command_status run_pack(command_args args, command_io io) {
  std::optional<parsed_options> options;
  if (is_job_file_invocation(args)) {
    if (qv::probe_path(path_from_utf8(args.front())).kind == qv::path_kind::nothing) {
      return usage_error(pack_parser, io, format_message(msg::JOB_FILE_MISSING, escaped(args.front()).c_str()));
    }
  } else {
    auto parsed = parse_options(pack_parser, args, io);
    if (!parsed) return parsed.error();
    options = std::move(*parsed);
  }
  const auto packed = [&]() -> result<digest_outcome> {
    const auto job = QV_TRY(options ? job_from_options(*options) : job_from_file(args.front()));
    // The release time is checked before anything is written, the ID blocks included.
    const auto release = QV_TRY(pack_release_time(job.in_release_time, std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr)));
    const bool quiet = job.input_from_ini;  // a job file packs with only its result and failures
    const line_sink progress = [&](const std::string& line) {
      if (!quiet) say(io.out, line);
    };
    if (options) return pack_loader(job, release, progress, printing_to(io.out));
    return qv::within(job_file_step(args.front()), pack_loader(job, release, progress, printing_to(io.out)));
  }();
  if (!packed) {
    report_failure(io, "pack", packed.error());
    return command_status::failed;
  }
  // The image is written, but an ID block in it lacks a digest: the caller must not take it for whole.
  return *packed == digest_outcome::computed ? command_status::finished : command_status::failed;
}

}  // namespace

const command_row pack_command{"pack", run_pack};

}  // namespace ldr
