// ldrmux pack: builds a loader image from stage files, described by options or by a job file.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "cipher.h"
#include "codes.h"
#include "command.h"
#include "command_checks.h"
#include "idblock.h"
#include "image_format.h"
#include "le_codec.h"
#include "messages.h"
#include "options.h"
#include "pack_job.h"
#include "pack_job_file.h"
#include "pack_release_time.h"
#include "program_clock.h"
#include "report.h"

namespace ldr {
namespace {

namespace fs = std::filesystem;

// digest_kind_of recognises both of these spellings; a string it does not recognise becomes
// digest_kind::none, which gives an ID block without digests.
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
    {"output", arity::one, "loader filepath"},
};
constexpr parser_def pack_parser{"ldrmux pack", "pack qv loader tool", true, pack_options};

// Loader stages are named by their position, not by their file: name_stages indexes this array, so
// its length must match MAX_LOADER_STAGES.
constexpr const char* LOADER_NAMES[] = {"FlashData", "FlashBoot", "FlashHead"};
constexpr std::size_t MAX_LOADER_STAGES = 3;
// The header holds the number of stages of a kind in one byte, so 256 would be stored as 0.
constexpr std::size_t MAX_STAGES_OF_A_KIND = 255;
constexpr std::size_t PIECE_SIZE = std::size_t{1} << 20;  // a multiple of the sector size

// Progress lines are left out for a job from a job file; results and failures never are.
class reporter {
 public:
  // Keeps a reference to the stream, which must outlive the reporter.
  reporter(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
  void progress(const std::string& line) {
    if (!quiet_) say(out_, line);
  }
  void result(const std::string& line) { say(out_, line); }

 private:
  std::ostream& out_;
  bool quiet_;
};

// Turns parsed options into a job, or prints what is missing and returns nullopt. The check has to
// come first because chip, loader_ver and output are dereferenced below without a test; entry_472
// may be absent and then gives an empty list.
std::optional<pack_job> job_from_options(const parsed_options& options, std::ostream& out) {
  if (auto missing = missing_option_message(options, {"chip", "loader_ver", "entry_471", "entry_loader", "output"})) {
    say(out, *missing);
    return std::nullopt;
  }
  pack_job job;
  job.in_chip_str = *options.value("chip");
  job.in_verion_str = *options.value("loader_ver");
  job.in_entry471 = options.values("entry_471");
  job.in_entry472 = options.values("entry_472");
  job.in_loader_entry = options.values("entry_loader");
  job.need_create_head = options.has("create_head");
  // The sense is inverted: 1 means the cipher is off. in_rc4_flag is recorded in the header, while
  // in_471_rc4 also decides how write_image enciphers the stages.
  job.in_rc4_flag = options.has("rc4_off") ? 1 : 0;
  job.in_471_rc4 = options.has("rc4_471_off") ? 1 : 0;
  job.keep_sec_cert = options.has("keep_cert");
  job.hash_type = options.value("hash_type").value_or("sha256");
  job.in_output = *options.value("output");
  return job;
}

// The name ends at the first dot, not the last: "fw/ddr.v1.bin" gives "ddr". Without a dot, find
// returns npos and the whole file name is kept; ".bin" gives an empty name.
std::string stage_name_of(const std::string& path) {
  const std::string base = utf8_from_path(path_from_utf8(path).filename());
  return base.substr(0, base.find('.'));
}

struct planned_stage {
  stage_kind kind;
  std::string path;
  // name_stages fills in type and name; data_offset and data_size are set later by lay_out_stages.
  loader_entry entry;
  std::optional<qv::input_file> file;  // opened once, when the stages are laid out
};

// A stage file opened for reading: "X is not existed" when nothing is there.
result<qv::input_file> open_stage(const std::string& path) {
  // Probing first gives a missing file its own message; other failures are reported by the open
  // itself.
  if (qv::probe_path(path_from_utf8(path)).kind == qv::path_kind::nothing) {
    return fail(format_message(msg::NOT_EXISTED, escaped(path).c_str()));
  }
  return qv::input_file::open(path_from_utf8(path));
}

std::int32_t entry_type(stage_kind kind) {
  switch (kind) {
    case stage_kind::k471: return ENTRY471;
    case stage_kind::k472: return ENTRY472;
    case stage_kind::loader: return ENTRYLOADER;
  }
  return 0;
}

// The stages in image order with their names; fails when a name cannot be stored.
result<std::vector<planned_stage>> name_stages(const pack_job& job) {
  // The order 471, 472, loader is a contract with make_header, which computes the three table
  // offsets from it. No stage file is opened here, so a bad name is reported before the output is
  // begun.
  std::vector<planned_stage> stages;
  const auto add = [&](stage_kind kind, const std::string& path, const std::string& name) -> result<void> {
    auto units = encode_name(name);
    if (!units) return fail(format_message(msg::NAME_NOT_STORABLE, escaped(path).c_str()));
    loader_entry entry;
    entry.type = entry_type(kind);
    entry.name = *units;
    stages.push_back({kind, path, entry, std::nullopt});
    return {};
  };
  for (const auto& path : job.in_entry471) {
    if (auto added = add(stage_kind::k471, path, stage_name_of(path)); !added) return fail(added.error());
  }
  for (const auto& path : job.in_entry472) {
    if (auto added = add(stage_kind::k472, path, stage_name_of(path)); !added) return fail(added.error());
  }
  // LOADER_NAMES[i] stays in range because pack_loader has already refused more than
  // MAX_LOADER_STAGES entries.
  for (std::size_t i = 0; i < job.in_loader_entry.size(); ++i) {
    if (auto added = add(stage_kind::loader, job.in_loader_entry[i], LOADER_NAMES[i]); !added) {
      return fail(added.error());
    }
  }
  return stages;
}

// Opens the stage files and lays out their data; fails with "%s is not existed" for a missing
// stage file.
result<void> lay_out_stages(std::vector<planned_stage>& stages) {
  // Data begins right after the header and the entry table, and the stages follow one another
  // without gaps. The sum is kept in 64 bits so that it cannot wrap before it is compared with the
  // 32-bit limit.
  std::uint64_t offset = HEAD_SIZE + ENTRY_SIZE * stages.size();
  for (auto& stage : stages) {
    auto file = open_stage(stage.path);
    if (!file) return fail(file.error());
    stage.file = std::move(*file);
    const std::uint64_t data_size = align(stage.file->size(), PAGE_SIZE);
    // Counting the checksum too keeps the end of the whole image within 32 bits, so the two
    // narrowing casts below lose nothing.
    if (offset + data_size + CRC_SIZE > UINT32_MAX) return fail(msg::IMAGE_TOO_LARGE);
    stage.entry.data_offset = static_cast<std::uint32_t>(offset);
    stage.entry.data_size = static_cast<std::uint32_t>(data_size);
    offset += data_size;
  }
  return {};
}

// 0x53 when any loader stage file begins with one of the signed-stage magics.
result<std::uint8_t> read_sign_flag(const std::vector<std::string>& loader_paths) {
  // The loop goes on after a match, so each loader file is opened and a missing one is reported
  // before the output file is created. The header is written first, so the flag must be known by
  // then.
  std::uint8_t flag = 0;
  for (const auto& path : loader_paths) {
    auto file = open_stage(path);
    if (!file) return fail(file.error());
    std::uint8_t head[4];
    // A file shorter than the magic counts as unsigned; it is not an error.
    if (file->size() >= sizeof head) {
      if (auto read = file->read_at(0, head); !read) return fail(read.error());
      const auto magic = get_le<std::uint32_t>(std::span<const std::uint8_t>(head), 0);
      if (magic == SECURE_TAG || magic == SECURE_TAG_QVSS) flag = SIGN_FLAG_SIGNED;
    }
  }
  return flag;
}

loader_header make_header(const pack_job& job, const release_time& release, std::uint32_t chip, std::uint32_t version,
                          std::uint8_t sign_flag) {
  loader_header h;
  // By now create_pack_heads has added its entry, so the list includes a created FlashHead. Two
  // loader stages without create_head give BOOT_TAG; three give LDR_TAG, and create_head gives it
  // whatever the count.
  h.tag = job.need_create_head || job.in_loader_entry.size() > 2 ? LDR_TAG : BOOT_TAG;
  h.version = version;
  h.release = release;
  h.chip = static_cast<std::int32_t>(chip);
  // pack_loader has limited the counts to 255, 255 and 3, so these casts keep the full value.
  h.entry471_count = static_cast<std::uint8_t>(job.in_entry471.size());
  h.entry472_count = static_cast<std::uint8_t>(job.in_entry472.size());
  h.loader_count = static_cast<std::uint8_t>(job.in_loader_entry.size());
  h.entry471_offset = HEAD_SIZE;
  // The three tables lie back to back. With two 471 entries and one 472 entry, the 472 table
  // starts at HEAD_SIZE + 2 * ENTRY_SIZE and the loader table at HEAD_SIZE + 3 * ENTRY_SIZE. An
  // empty 472 table has the same offset as the loader table.
  h.entry472_offset = static_cast<std::uint32_t>(HEAD_SIZE + ENTRY_SIZE * job.in_entry471.size());
  h.loader_offset = static_cast<std::uint32_t>(h.entry472_offset + ENTRY_SIZE * job.in_entry472.size());
  h.sign_flag = sign_flag;
  h.rc4_flag = static_cast<std::uint8_t>(job.in_rc4_flag);
  h.rc4_471_flag = static_cast<std::uint8_t>(job.in_471_rc4);
  return h;
}

// The image file being written: a temporary file that replaces the output only when complete,
// with the checksum kept up to date over every byte written.
class image_writer {
 public:
  explicit image_writer(atomic_file file) : file_(std::move(file)) {}
  result<void> write(std::span<const std::uint8_t> data) {
    // The previous value is the seed of the next call, so the checksum depends on the order of the
    // bytes, not on how they are split into calls.
    crc_ = do_crc32(data, crc_);
    return file_.write(data);
  }
  result<void> finish() {
    std::uint8_t crc_bytes[CRC_SIZE];
    put_le<std::uint32_t>(crc_bytes, 0, crc_);
    // Goes to the file directly, not through write(), since the stored checksum does not cover
    // itself. The commit comes last: an earlier return leaves the output path as it was.
    if (auto written = file_.write(crc_bytes); !written) return written;
    return file_.commit();
  }

 private:
  atomic_file file_;
  std::uint32_t crc_ = 0;
};

// The stage file is read, padded, enciphered and written a piece at a time: no whole-stage copy.
result<void> write_stage_data(image_writer& writer, planned_stage& stage, bool plain_471_472, reporter& report,
                              byte_vector& buffer) {
  report.progress(format_message(msg::WRITING_STAGE, escaped(stage.path).c_str()));
  auto& file = stage.file;
  // One cipher object serves the whole stage, created outside the loop so that a new piece does
  // not start it afresh.
  stage_cipher cipher(stage.kind, plain_471_472);
  std::uint64_t read_total = 0;
  for (std::uint64_t left = stage.entry.data_size; left > 0;) {
    // The last piece is cut to what is left: 2.5 MiB with a 1 MiB buffer is written as 1, 1 and
    // 0.5 MiB.
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    auto got = file->read(piece);
    if (!got) return fail(got.error());
    // Zeroes the tail after a short read, which would otherwise hold bytes of an earlier piece. It
    // comes before the cipher, so the padding is enciphered along with the data.
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(*got), piece.end(), std::uint8_t{0});
    read_total += *got;
    cipher.apply(piece);
    if (auto written = writer.write(piece); !written) return written;
    left -= piece.size();
  }
  // The layout relied on the file's size, so a change since then is an error. A total below that
  // size means the file shrank; a total above it (growth into the padding), or one more byte
  // readable after the padded length, means it grew.
  std::uint8_t beyond = 0;
  auto more = file->read(std::span(&beyond, 1));
  if (!more) return fail(more.error());
  if (read_total != file->size() || *more != 0) {
    return fail(format_message(msg::STAGE_CHANGED, escaped(stage.path).c_str()));
  }
  return {};
}

result<void> write_image(const pack_job& job, const loader_header& header, std::vector<planned_stage>& stages,
                         reporter& report) {
  auto file = atomic_file::create(path_from_utf8(job.in_output));
  if (!file) return fail(file.error());
  image_writer writer(std::move(*file));
  // The header depends on stage counts, not on stage sizes, so it can go out before the files are
  // opened. The entries hold offsets and sizes, so lay_out_stages must run before they are
  // encoded.
  if (auto written = writer.write(encode_header(header)); !written) return written;
  report.progress(msg::WRITING_ENTRY);

  if (auto laid_out = lay_out_stages(stages); !laid_out) return laid_out;
  for (const auto& stage : stages) {
    if (auto written = writer.write(encode_entry(stage.entry)); !written) return written;
  }
  // Small stages need no full-size piece buffer: each page of it costs a fault at start.
  std::uint64_t largest = 0;
  for (const auto& stage : stages) largest = std::max<std::uint64_t>(largest, stage.entry.data_size);
  // A largest stage of 40 KiB gets a 40 KiB buffer, one of 5 MiB gets 1 MiB. If all stages are
  // empty the buffer is empty too, and no piece is ever asked of it.
  byte_vector buffer(static_cast<std::size_t>(std::min<std::uint64_t>(largest, PIECE_SIZE)));
  for (auto& stage : stages) {
    if (auto written = write_stage_data(writer, stage, job.in_471_rc4 == 1, report, buffer); !written) return written;
    stage.file.reset();  // done with it: an image of many stages holds few files open
  }
  report.progress(msg::WRITING_CRC);
  return writer.finish();
}

// Takes the job by value because create_pack_heads inserts the head files into its stage lists.
result<void> pack_loader(pack_job job, const release_time& release, reporter& report, std::ostream& out) {
  // Comes first because creating the heads already writes files beside the stages.
  if (auto output = qv::check_output_path(path_from_utf8(job.in_output)); !output) return output;
  if (job.need_create_head) {
    if (auto heads = create_pack_heads(job, out); !heads) return heads;
  }
  // Counted after the heads are made, so a created FlashHead takes one of the three places: two
  // loader stages plus the head pass, three plus the head are refused.
  if (job.in_loader_entry.size() > MAX_LOADER_STAGES) return fail(msg::TOO_MANY_LOADERS);
  report.progress(msg::PACK_START);
  // Codes stay 64 bits wide until compared with INVALID_CODE and are narrowed to 32 bits for
  // make_header.
  const std::int64_t chip = convert_chip(job.in_chip_str);
  if (chip == INVALID_CODE) return fail(format_message(msg::INVALID_CHIP, escaped(job.in_chip_str).c_str()));
  const std::int64_t version = convert_loader_ver(job.in_verion_str);
  if (version == INVALID_CODE) return fail(format_message(msg::INVALID_LOADER_VER, escaped(job.in_verion_str).c_str()));
  if (job.in_entry471.size() > MAX_STAGES_OF_A_KIND) return fail(format_message(msg::TOO_MANY_STAGES, "471"));
  if (job.in_entry472.size() > MAX_STAGES_OF_A_KIND) return fail(format_message(msg::TOO_MANY_STAGES, "472"));
  auto stages = name_stages(job);
  if (!stages) return fail(stages.error());
  auto sign_flag = read_sign_flag(job.in_loader_entry);
  if (!sign_flag) return fail(sign_flag.error());

  const auto header =
      make_header(job, release, static_cast<std::uint32_t>(chip), static_cast<std::uint32_t>(version), *sign_flag);
  if (auto written = write_image(job, header, *stages, report); !written) return written;
  report.result(format_message(msg::PACK_OK, escaped(utf8_from_path(path_from_utf8(job.in_output).filename())).c_str(),
                               seconds_since_program_start()));
  return {};
}

}  // namespace

// Job file and options both end in a pack_job, and from there the path is the same. Only the
// option parser's failure returns its own status; other failures print a message and return
// finished.
command_status run_pack(command_args args, command_io io) {
  std::optional<pack_job> job;
  if (is_job_file_invocation(args)) {
    auto from_file = read_pack_job_file(args.front());
    if (!from_file) {
      say(io.out, format_message(msg::INI_EXCEPTION, escaped(from_file.error()).c_str()));
      return command_status::finished;
    }
    job = std::move(*from_file);
  } else {
    auto options = parse_options(pack_parser, args, io);
    if (!options) return options.error();
    job = job_from_options(*options, io.out);
    // job_from_options has already printed the reason.
    if (!job) return command_status::finished;
  }
  // Checked before anything is written, the ID blocks included.
  const auto release = pack_release_time(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr));
  if (!release) {
    say(io.out, release.error());
    return command_status::finished;
  }
  reporter report(io.out, job->input_from_ini);
  if (auto packed = pack_loader(std::move(*job), *release, report, io.out); !packed) say(io.out, packed.error());
  return command_status::finished;
}

}  // namespace ldr
