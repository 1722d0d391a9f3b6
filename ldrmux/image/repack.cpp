#include "repack.h"

#include <algorithm>

#include "ascii_case.h"
#include "checksum.h"
#include "cipher.h"
#include "codes.h"
#include "file_io.h"
#include "idblock.h"
#include "le_codec.h"
#include "message_format.h"
#include "messages.h"
#include "pack_heads.h"
#include "pack_plan.h"
#include "pack_release_time.h"

namespace ldr {
namespace {

constexpr const char* LOADER_STAGE_NAMES[MAX_LOADER_STAGES] = {"FlashData", "FlashBoot", "FlashHead"};
constexpr const char* USB_HEAD_NAME = "UsbHead";
// The sectors before the first image a created block records: the block, and a certificate's room.
constexpr std::uint32_t HEAD_SECTORS_WITH_CERT = 8;

// The first reason found wins; later ones are not looked at.
class first_reason {
 public:
  void note(std::string reason) {
    if (!reason_) reason_ = std::move(reason);
  }
  bool found() const { return reason_.has_value(); }
  std::optional<std::string> take() { return std::move(reason_); }

 private:
  std::optional<std::string> reason_;
};

std::string path_of(const unpack_file& file, const std::string& output_dir) {
  return output_dir + file.file_name.value_or(file.stage_name + ".bin");
}

// The chip name that gives `code`, as a job writes it; none when no name gives it.
std::optional<std::string> chip_text(std::uint32_t code) {
  const auto family = chip_family_name(code);
  const auto name = family ? family : chip_name(code).transform([](const std::string& rest) { return "QV" + rest; });
  if (!name || convert_chip(*name) != std::int64_t{code}) return std::nullopt;
  return name;
}

// The entry tables lie where pack writes them, and every stage follows the one before it in table
// order, whole pages, without a gap, up to the checksum.
void check_placement(const image_layout& layout, std::uint64_t image_size, first_reason& reason) {
  const loader_header& h = layout.header;
  loader_header expected = h;
  set_entry_groups(expected, h.entry471_count, h.entry472_count, h.loader_count);
  if (expected.entry471_offset != h.entry471_offset || expected.entry472_offset != h.entry472_offset ||
      expected.loader_offset != h.loader_offset) {
    reason.note(msg::REPACK_ENTRY_TABLE);
  }
  // Stages stored out of table order leave gaps wherever they are: the order is named first.
  for (std::size_t i = 1; i < layout.entries.size(); ++i) {
    if (layout.entries[i].entry.data_offset < layout.entries[i - 1].entry.data_offset) {
      reason.note(format_message(msg::REPACK_ORDER, escaped(decode_name(layout.entries[i].entry.name)).c_str()));
    }
  }
  std::uint64_t next = HEAD_SIZE + ENTRY_SIZE * layout.entries.size();
  const std::uint64_t body = image_size - CRC_SIZE;
  for (const auto& located : layout.entries) {
    const loader_entry& e = located.entry;
    const std::string name = escaped(decode_name(e.name));
    if (e.data_size % PAGE_SIZE != 0) reason.note(format_message(msg::REPACK_STAGE_SIZE, name.c_str(), e.data_size));
    if (e.data_offset > next) {
      reason.note(format_message(msg::REPACK_GAP, static_cast<unsigned long long>(e.data_offset - next), name.c_str()));
    }
    if (e.data_offset < next) reason.note(format_message(msg::REPACK_ORDER, name.c_str()));
    if (std::uint64_t{e.data_offset} + e.data_size > body) reason.note(format_message(msg::STAGE_OUT_OF_RANGE, name.c_str()));
    next = std::uint64_t{e.data_offset} + e.data_size;
  }
  if (body > next) reason.note(format_message(msg::REPACK_TRAILING, static_cast<unsigned long long>(body - next)));
}

// A stage's entry name as pack gives it: a 471 or 472 stage after its file up to the first ".",
// a loader stage by its position among the loader stages.
void check_names(const image_layout& layout, const unpack_plan& plan, first_reason& reason) {
  std::size_t loader_position = 0;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& located = layout.entries[i];
    const unpack_file& file = plan.files[i];
    const std::string name = escaped(file.stage_name);
    if (!file.file_name) reason.note(format_message(msg::REPACK_SKIPPED, name.c_str()));
    const auto stored = encode_name(file.stage_name);
    if (!stored || *stored != located.entry.name) reason.note(format_message(msg::REPACK_NAME_STORED, name.c_str()));
    if (located.kind != stage_kind::loader) {
      if (file.stage_name.find('.') != std::string::npos) reason.note(format_message(msg::REPACK_NAME_POINT, name.c_str()));
      continue;
    }
    if (loader_position < MAX_LOADER_STAGES && file.stage_name != LOADER_STAGE_NAMES[loader_position]) {
      reason.note(format_message(msg::REPACK_LOADER_NAME, loader_position + 1, name.c_str(),
                                 LOADER_STAGE_NAMES[loader_position]));
    }
    ++loader_position;
  }
  if (loader_position > MAX_LOADER_STAGES) reason.note(format_message(msg::REPACK_TOO_MANY_LOADERS, loader_position));
  if (!plan.clashes.empty()) {
    const auto& clash = plan.clashes.front();
    reason.note(format_message(msg::REPACK_CLASH, clash_entries_text(clash, stage_names(plan)).c_str(),
                               escaped(clash.file_name).c_str()));
  }
}

bool begins_signed(const byte_vector& content) {
  if (content.size() < 4) return false;
  const auto word = get_le<std::uint32_t>(content, 0);
  return word == SECURE_TAG || word == SECURE_TAG_QVSS;
}

bool holds_id_block(const byte_vector& content) { return content.size() >= IDB_SIZE && is_idb(content); }

// The stages of each kind, as indexes into the plan's files.
struct kind_lists {
  std::vector<std::size_t> k471, k472, loader;
};

kind_lists lists_of(const unpack_plan& plan) {
  kind_lists lists;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    switch (plan.files[i].kind) {
      case stage_kind::k471: lists.k471.push_back(i); break;
      case stage_kind::k472: lists.k472.push_back(i); break;
      case stage_kind::loader: lists.loader.push_back(i); break;
    }
  }
  return lists;
}

// The blocks pack would create from the stages they describe, when they are the ones stored.
bool are_created_heads(const kind_lists& lists, std::span<const byte_vector> contents, bool keep_cert, digest_kind kind) {
  const std::size_t described_loaders = std::min<std::size_t>(2, lists.loader.size() - 1);
  std::vector<std::span<const std::uint8_t>> usb_images{contents[lists.k471[1]]};
  if (!lists.k472.empty()) usb_images.emplace_back(contents[lists.k472.front()]);
  std::vector<std::span<const std::uint8_t>> flash_images;
  for (std::size_t n = 0; n < described_loaders; ++n) flash_images.emplace_back(contents[lists.loader[n]]);
  for (const auto& [images, stored] : {std::pair{usb_images, &contents[lists.k471.front()]},
                                       std::pair{flash_images, &contents[lists.loader.back()]}}) {
    std::vector<std::uint64_t> sizes;
    for (const auto& image : images) sizes.push_back(image.size());
    if (first_image_too_large(sizes, keep_cert)) return false;
    std::vector<std::string> errors;
    if (build_new_idb(images, keep_cert, kind, errors) != *stored || !errors.empty()) return false;
  }
  return true;
}

// An image whose first 471 stage is UsbHead and whose last loader stage (FlashBoot of two, or
// FlashHead of three) holds an ID block may carry the blocks pack creates: when building them from
// the stages they describe, with the certificate room and digest kind the UsbHead block records,
// gives the same bytes, the job creates them again (so that a stage swapped in gets its digests).
bool use_created_heads(const kind_lists& lists, const unpack_plan& plan, std::span<const byte_vector> contents,
                       pack_job& job) {
  if (lists.loader.size() < 2 || lists.loader.size() > MAX_LOADER_STAGES || lists.k471.size() < 2) return false;
  const std::size_t usb = lists.k471.front(), flash = lists.loader.back();
  if (plan.files[usb].stage_name != USB_HEAD_NAME || !holds_id_block(contents[usb]) || !holds_id_block(contents[flash])) {
    return false;
  }
  const idb_contents block = decode_idb(std::span<const std::uint8_t, IDB_SIZE>(contents[usb].data(), IDB_SIZE));
  const auto kind = digest_kind_from_code(block.kind_code);
  if (!kind || *kind == digest_kind::none) return false;
  const bool keep_cert = (get_le<std::uint32_t>(contents[usb], IDB_RECORDS_OFFSET) & 0xFFFF) == HEAD_SECTORS_WITH_CERT;
  if (!are_created_heads(lists, contents, keep_cert, *kind)) return false;
  job.need_create_head = true;
  job.keep_sec_cert = keep_cert;
  job.hash_type = *kind == digest_kind::sha512 ? "sha512" : "sha256";
  job.in_entry471.erase(job.in_entry471.begin());
  job.in_loader_entry.pop_back();
  return true;
}

// Whether `path` names the same file as one of `taken`, under the output system's rules.
bool is_taken(const std::string& path, const std::vector<std::string>& taken) {
  const auto key = [](const std::string& text) { return HOST_NAME_RULES == name_rules::windows ? qv::ascii_lower(text) : text; };
  return std::any_of(taken.begin(), taken.end(), [&](const std::string& other) { return key(other) == key(path); });
}

// The image's file name in the output directory, unless that is the image itself or one of the
// files `taken`: then ".repacked" is added until it is none of them.
std::string output_path(const unpack_place& place, const std::vector<std::string>& taken) {
  std::string path = place.output_dir + utf8_from_path(path_from_utf8(place.loader).filename());
  while (is_taken(path, taken) || qv::same_file(path_from_utf8(path), path_from_utf8(place.loader))) path += ".repacked";
  return path;
}

std::vector<std::string> job_paths(const pack_job& job) {
  std::vector<std::string> paths = job.in_entry471;
  paths.insert(paths.end(), job.in_entry472.begin(), job.in_entry472.end());
  paths.insert(paths.end(), job.in_loader_entry.begin(), job.in_loader_entry.end());
  return paths;
}

// The job's texts and flags from the header: the chip name and version text that give its codes,
// its release time as written, its cipher flags.
pack_job job_of_header(const loader_header& h, first_reason& reason) {
  pack_job job;
  job.input_from_ini = true;
  const auto chip = chip_text(static_cast<std::uint32_t>(h.chip));
  if (!chip) reason.note(format_message(msg::REPACK_CHIP, static_cast<std::uint32_t>(h.chip)));
  job.in_chip_str = chip.value_or(format_message("0x%08x", static_cast<std::uint32_t>(h.chip)));
  job.in_verion_str = loader_version_text(h.version);
  job.in_release_time = release_time_text(h.release);
  if (!job.in_release_time) reason.note(msg::REPACK_RELEASE_TIME);
  if (h.rc4_flag > 1) reason.note(format_message(msg::REPACK_RC4_FLAG, "rc4_flag", unsigned{h.rc4_flag}));
  if (h.rc4_471_flag > 1) reason.note(format_message(msg::REPACK_RC4_FLAG, "rc4_471_flag", unsigned{h.rc4_471_flag}));
  job.in_rc4_flag = h.rc4_flag == 0 ? 0 : 1;
  job.in_471_rc4 = h.rc4_471_flag == 0 ? 0 : 1;
  return job;
}

}  // namespace

result<std::vector<byte_vector>> unpacked_contents(const image_reader& image, const unpack_plan& plan) {
  std::vector<byte_vector> contents;
  contents.reserve(plan.files.size());
  for (const auto& file : plan.files) {
    byte_vector bytes(static_cast<std::size_t>(file.size));
    QV_TRY(image.read_at(file.offset, bytes));
    apply_stage_cipher(file.kind, plan.plain_471_472, bytes);
    contents.push_back(std::move(bytes));
  }
  return contents;
}

result<std::string> repack_job_comment(const image_reader& image, const std::string& loader) {
  std::uint8_t crc[CRC_SIZE];
  QV_TRY(image.read_at(image.size() - CRC_SIZE, crc));
  return format_message(msg::REPACK_JOB_COMMENT, escaped(loader).c_str(), get_le<std::uint32_t>(crc, 0));
}

repack_plan plan_repack(const image_layout& layout, const unpack_plan& plan, std::span<const byte_vector> contents,
                        std::uint64_t image_size, const unpack_place& place) {
  const loader_header& h = layout.header;
  first_reason reason;
  if (h.format_version != LDR_FORMAT_VER) reason.note(format_message(msg::REPACK_FORMAT_VERSION, h.format_version));
  check_placement(layout, image_size, reason);
  check_names(layout, plan, reason);

  pack_job job = job_of_header(h, reason);
  const kind_lists lists = lists_of(plan);
  for (const auto i : lists.k471) job.in_entry471.push_back(path_of(plan.files[i], place.output_dir));
  for (const auto i : lists.k472) job.in_entry472.push_back(path_of(plan.files[i], place.output_dir));
  for (std::size_t n = 0; n < lists.loader.size() && n < MAX_LOADER_STAGES; ++n) {
    job.in_loader_entry.push_back(path_of(plan.files[lists.loader[n]], place.output_dir));
  }

  const bool signed_stage = std::any_of(lists.loader.begin(), lists.loader.end(),
                                        [&](std::size_t i) { return begins_signed(contents[i]); });
  const std::uint8_t sign_flag = signed_stage ? SIGN_FLAG_SIGNED : 0;
  if (h.sign_flag != sign_flag) reason.note(format_message(msg::REPACK_SIGN_FLAG, unsigned{h.sign_flag}, unsigned{sign_flag}));

  const bool three_loaders = lists.loader.size() > 2;
  if (h.tag == BOOT_TAG && three_loaders) reason.note(msg::REPACK_BOOT_TAG);
  std::vector<std::string> taken = job_paths(job);
  taken.push_back(place.job);
  if (h.tag == LDR_TAG) {
    if (use_created_heads(lists, plan, contents, job)) {
      const auto heads = plan_heads(job).paths;
      for (const auto& head : {heads.usb_head, heads.flash_head}) {
        if (is_taken(head, job_paths(job))) reason.note(format_message(msg::REPACK_HEAD_OVER_STAGE, escaped(head).c_str()));
        taken.push_back(head);
      }
    } else if (!three_loaders) {
      reason.note(msg::REPACK_LDR_TAG);
    }
  }
  job.in_output = output_path(place, taken);
  return {std::move(job), reason.take()};
}

job_files repack_files(const unpack_plan& plan, std::span<const byte_vector> contents, const std::string& output_dir) {
  job_files files;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (plan.files[i].file_name) files[path_of(plan.files[i], output_dir)] = contents[i];
  }
  return files;
}

namespace {

// The files of a pack in memory: those given, and the ID blocks it creates.
class memory_files {
 public:
  explicit memory_files(const job_files& given) : given_(given) {}
  result<const byte_vector*> find(const std::string& path) const {
    for (const job_files* source : {&made_, &given_}) {
      if (const auto found = source->find(path); found != source->end()) return &found->second;
    }
    return fail(format_message(msg::NOT_EXISTED, escaped(path).c_str()));
  }
  void add(const std::string& path, byte_vector content) { made_[path] = std::move(content); }

 private:
  const job_files& given_;
  job_files made_;
};

// An ID block of the images at `paths`, as create_pack_heads writes it.
result<byte_vector> block_of(const std::vector<std::string>& paths, const pack_job& job, const memory_files& files) {
  std::vector<std::span<const std::uint8_t>> images;
  std::vector<std::uint64_t> sizes;
  for (const auto& path : paths) {
    images.emplace_back(*QV_TRY(files.find(path)));
    sizes.push_back(images.back().size());
  }
  if (const auto too_large = first_image_too_large(sizes, job.keep_sec_cert)) {
    return fail(format_message(msg::HEAD_TOO_LARGE, escaped(paths[*too_large]).c_str()));
  }
  std::vector<std::string> errors;
  auto block = build_new_idb(images, job.keep_sec_cert, digest_kind_of(job.hash_type), errors);
  if (!errors.empty()) return fail(format_message(msg::DIGEST_ERROR, errors.front().c_str()));
  return block;
}

// The job with its ID blocks among its stages, the blocks among the files.
result<pack_job> with_heads_in_memory(const pack_job& job, memory_files& files) {
  if (!job.need_create_head) return job;
  if (job.in_entry471.empty()) return fail(msg::HEAD_NEEDS_471);
  if (job.in_loader_entry.empty()) return fail(msg::HEAD_NEEDS_LOADER);
  const planned_heads planned = plan_heads(job);
  auto usb_head = QV_TRY(block_of(planned.usb_images, job, files));
  auto flash_head = QV_TRY(block_of(planned.flash_images, job, files));
  files.add(planned.paths.usb_head, std::move(usb_head));
  files.add(planned.paths.flash_head, std::move(flash_head));
  return with_heads(job, planned.paths);
}

// The image of a plan: header, entries, each stage padded and enciphered, the checksum.
byte_vector image_of(const pack_plan& plan, std::span<const planned_stage> stages,
                     std::span<const byte_vector* const> contents) {
  byte_vector image;
  const auto header = encode_header(plan.header);
  image.insert(image.end(), header.begin(), header.end());
  for (const auto& stage : stages) {
    const auto entry = encode_entry(stage.entry);
    image.insert(image.end(), entry.begin(), entry.end());
  }
  for (std::size_t i = 0; i < stages.size(); ++i) {
    byte_vector data = *contents[i];
    data.resize(stages[i].entry.data_size);
    apply_stage_cipher(stages[i].kind, plan.plain_471_472, data);
    image.insert(image.end(), data.begin(), data.end());
  }
  std::uint8_t crc[CRC_SIZE];
  put_le<std::uint32_t>(crc, 0, do_crc32(image));
  image.insert(image.end(), std::begin(crc), std::end(crc));
  return image;
}

}  // namespace

result<byte_vector> pack_in_memory(const pack_job& given, const job_files& given_files) {
  memory_files files(given_files);
  const pack_job job = QV_TRY(with_heads_in_memory(given, files));
  if (job.in_loader_entry.size() > MAX_LOADER_STAGES) return fail(msg::TOO_MANY_LOADERS);
  const auto release = parse_release_time(job.in_release_time.value_or(""));
  if (!release) return fail(format_message(msg::INVALID_RELEASE_TIME, escaped(job.in_release_time.value_or("")).c_str()));
  const pack_header_values values{QV_TRY(chip_code(job.in_chip_str)), QV_TRY(loader_version_code(job.in_verion_str)),
                                  *release};

  std::vector<opened_stage> opened;
  std::vector<const byte_vector*> contents;  // a stage without a file fails in the plan, before it is read
  for (auto& stage : QV_TRY(stages_of(job))) {
    const auto content = files.find(stage.path);
    contents.push_back(content ? *content : nullptr);
    result<stage_probe> probe = content ? result<stage_probe>(stage_probe{(*content)->size(), std::nullopt})
                                        : result<stage_probe>(fail(content.error()));
    if (content && (*content)->size() >= 4) probe->first_word = get_le<std::uint32_t>(**content, 0);
    opened.push_back({std::move(stage), std::move(probe), std::nullopt});
  }
  const auto plan = QV_TRY(plan_pack(job, values, opened));
  return image_of(plan, QV_TRY(plan.stages), contents);
}

result<std::optional<std::uint64_t>> first_difference(const image_reader& image, std::span<const std::uint8_t> rebuilt) {
  const std::uint64_t common = std::min<std::uint64_t>(image.size(), rebuilt.size());
  std::optional<std::uint64_t> difference;
  std::uint64_t at = 0;
  QV_TRY(image.read_pieces(0, common, [&](std::span<const std::uint8_t> piece) {
    if (!difference) {
      const auto mismatch = std::mismatch(piece.begin(), piece.end(), rebuilt.begin() + static_cast<std::ptrdiff_t>(at));
      if (mismatch.first != piece.end()) difference = at + static_cast<std::uint64_t>(mismatch.first - piece.begin());
    }
    at += piece.size();
  }));
  if (!difference && image.size() != rebuilt.size()) difference = common;
  return difference;
}

}  // namespace ldr
