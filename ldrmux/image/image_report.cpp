/*
 * Builds a report on a loader image by collecting what is wrong with it, as text, rather than
 * stopping at the first fault. describe_image drives the work: tag, header and checksum come
 * first, then the entry table is read into a list of found stages on which the overlap, name
 * clash, certificate and ID block checks run. Those checks share that list, and they append to one
 * problem list in the order they run. add_stage_digests is a separate later pass that takes a
 * finished report and reads the stage data again to fill in SHA-256 values.
 */
#include "image_report.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "cert_stage.h"
#include "cipher.h"
#include "le_codec.h"
#include "messages.h"
#include "message_format.h"
#include "page_aligned.h"

namespace ldr {
namespace {

// An entry as found in the table, with what the checks need to know about its stage.
struct found_stage {
  stage_kind kind;
  loader_entry entry;
  // Decoded but not escaped. Reports carry the name in this form, while problem texts pass it
  // through escaped() first.
  std::string name;
  bool in_range;  // the stage data lies within the image (before its checksum)
  // Empty when read_entries builds the stage; check_id_blocks fills it. described_stages tells
  // blocks from ordinary stages by this field, so it must be set on the whole list before that
  // function is used.
  std::optional<byte_vector> id_block;  // the block, deciphered, when the stage holds one
};

// Appends any failure to `problems` and then returns a default report, so a caller can go on with
// its other checks. The size test comes first because the unsigned subtraction after it would wrap
// for an image under four bytes.
checksum_report check_checksum(const image_reader& image, std::vector<std::string>& problems) {
  if (image.size() < CRC_SIZE) {
    problems.emplace_back(msg::FILE_TOO_SHORT_FOR_CRC);
    return {};
  }
  const std::uint64_t body = image.size() - CRC_SIZE;
  std::uint8_t stored_bytes[CRC_SIZE];
  if (auto read = image.read_at(body, stored_bytes); !read) {
    problems.push_back(read.error().message);
    return {};
  }
  const auto checksum = checksum_of(image, body);
  if (!checksum) {
    problems.push_back(checksum.error().message);
    return {};
  }
  // The computed value covers the bytes before the last four. For an image of 1000 bytes that is
  // bytes 0 to 995, compared with the little-endian value stored at 996.
  const std::uint32_t computed = *checksum;
  const auto stored = get_le<std::uint32_t>(stored_bytes, 0);
  if (stored != computed) problems.push_back(crc_mismatch_message(stored, computed));
  return {stored, computed, stored == computed};
}

// A file that begins with any other tag is something else: its bytes say nothing about stages.
// Without four bytes there is no tag to judge, and the file is taken for a cut image.
result<bool> has_loader_tag(const image_reader& image) {
  std::array<std::uint8_t, 4> tag_bytes;
  // An empty or tiny file passes here, so describe_image reports it as truncated and not as a
  // foreign file.
  if (image.size() < tag_bytes.size()) return true;
  QV_TRY(image.read_at(0, tag_bytes));
  const auto tag = get_le<std::uint32_t>(tag_bytes, 0);
  return tag == BOOT_TAG || tag == LDR_TAG;
}

// The header and entries stay unset, because bytes behind a foreign tag are not decoded at all.
image_report not_a_loader_image() {
  image_report report;
  report.loader_tag = false;
  report.problems.emplace_back(msg::TAG_INVALID);
  return report;
}

// Only a newer format under the LDR tag is reported. Versions up to LDR_FORMAT_VER pass, and under
// the BOOT tag the field is not judged. The problem does not stop the remaining checks.
void check_format_version(const loader_header& header, std::vector<std::string>& problems) {
  if (header.tag == LDR_TAG && header.format_version > LDR_FORMAT_VER) {
    problems.emplace_back(msg::FORMAT_UNSUPPORTED);
  }
}

// Despite its name, the header flag governs 471 and 472 stages alike. Loader stages are never
// taken as plain, whatever the flag says.
bool stored_plain(const loader_header& header, stage_kind kind) {
  return kind != stage_kind::loader && header.rc4_471_flag != 0;
}

// The first stored bytes of a stage, deciphered, when the stage holds an ID block.
result<std::optional<byte_vector>> read_id_block(const image_reader& image, const loader_header& header,
                                                 const found_stage& stage) {
  // A stage too short for a block, or one reaching past the image, is an ordinary "no block" and
  // not an error. The range test also keeps the read below within the image, as read_at requires.
  if (!stage.in_range || stage.entry.data_size < IDB_SIZE) return std::nullopt;
  byte_vector block(IDB_SIZE);
  QV_TRY(image.read_at(stage.entry.data_offset, block));
  // The block is recognised by its deciphered bytes, so the cipher has to run before is_idb. Only
  // the leading IDB_SIZE bytes are read and deciphered, however large the stage is.
  stage_cipher(stage.kind, stored_plain(header, stage.kind)).apply(block);
  if (!is_idb(block)) return std::nullopt;
  return block;
}

// Every entry whose 57 bytes lie within the image, in table order.
std::vector<found_stage> read_entries(const image_reader& image, const loader_header& header, std::uint64_t body,
                                      std::vector<std::string>& problems) {
  std::vector<found_stage> stages;
  bool table_cut = false;
  for (const auto& group : entry_groups(header)) {
    for (std::size_t i = 0; i < group.count; ++i) {
      // Worked out in 64 bits so that a huge group offset cannot wrap back into the image. With
      // offset 102, entry 2 starts at 102 + 2 * 57 = 216 and needs `body` to be at least 273.
      const std::uint64_t at = std::uint64_t{group.offset} + i * ENTRY_SIZE;
      if (at + ENTRY_SIZE > body) {
        table_cut = true;
        // Leaves this group only: the groups have independent offsets, so a later one may still be
        // readable. The flag makes the problem appear once, however many groups are cut.
        break;
      }
      std::array<std::uint8_t, ENTRY_SIZE> bytes;
      if (auto read = image.read_at(at, bytes); !read) {
        problems.push_back(read.error().message);
        return stages;
      }
      const loader_entry entry = decode_entry(bytes);
      // The sum must be 64-bit too. Offset 0xFFFFFE00 with size 0x400 would wrap to 0x200 in 32
      // bits and look valid. A stage that fails the test stays in the list, and later checks
      // consult in_range before reading it.
      const bool in_range = std::uint64_t{entry.data_offset} + entry.data_size <= body;
      stages.push_back({group.kind, entry, decode_name(entry.name), in_range, std::nullopt});
    }
  }
  if (table_cut) problems.emplace_back(msg::ENTRY_TABLE_OUT_OF_RANGE);
  for (const auto& stage : stages) {
    if (!stage.in_range) problems.push_back(format_message(msg::STAGE_OUT_OF_RANGE, escaped(stage.name).c_str()));
  }
  return stages;
}

// Stages whose bytes overlap, one problem for each stage that begins inside another.
void check_overlaps(const std::vector<found_stage>& stages, std::uint64_t image_size, std::vector<std::string>& problems) {
  std::vector<byte_range> ranges;
  ranges.reserve(stages.size());
  // One range per stage in the same order, so the indices in each returned pair can be used
  // directly on `stages`.
  for (const auto& stage : stages) ranges.push_back(stored_range(stage.entry, image_size));
  for (const auto& pair : overlapping_ranges(ranges)) {
    problems.push_back(format_message(msg::STAGES_OVERLAP, escaped(stages[pair.first].name).c_str(),
                                      escaped(stages[pair.second].name).c_str()));
  }
}

std::vector<std::string> names_of(const std::vector<found_stage>& stages) {
  std::vector<std::string> names;
  names.reserve(stages.size());
  for (const auto& stage : stages) names.push_back(stage.name);
  return names;
}

// Whether the FlashHead stage carries a certificate after its ID block; none when there is no
// single FlashHead stage to ask.
std::optional<bool> find_certificate(const image_reader& image, const std::vector<found_stage>& stages,
                                     std::vector<std::string>& problems) {
  // Pointers into `stages`, valid because the list is not changed while they are in use.
  std::vector<const found_stage*> heads;
  for (const auto& stage : stages) {
    if (stage.kind == stage_kind::loader && is_flashhead_name(stage.name)) heads.push_back(&stage);
  }
  if (heads.size() > 1) problems.emplace_back(msg::MANY_FLASHHEADS);
  if (heads.size() != 1) return std::nullopt;
  const found_stage& head = *heads.front();
  // The size must match exactly; a FlashHead of any other size counts as having no certificate. An
  // out-of-range stage also gives false, without a new problem, since read_entries has already
  // recorded it.
  if (!head.in_range || head.entry.data_size != IDB_SIZE + CERT_SIZE) return false;
  std::array<std::uint8_t, SECTOR_SIZE> first_sector;
  if (auto read = image.read_at(std::uint64_t{head.entry.data_offset} + IDB_SIZE, first_sector); !read) {
    problems.push_back(read.error().message);
    return std::nullopt;
  }
  // One sector is enough to see the tag: loader stages are enciphered sector by sector, so this
  // one can be deciphered without those before it.
  rc4_per_sector(first_sector);
  return has_cert_tag(first_sector);
}

// The stages a block describes, in record order, as pack lays them out: a block among the 471
// stages describes the first other 471 stage and the first 472 stage; a block among the loader
// stages describes the other loader stages before it (FlashData, FlashBoot).
std::vector<const found_stage*> described_stages(const std::vector<found_stage>& stages, const found_stage& block) {
  // The order matters, as check_id_block pairs result i with record i. If the 471 or 472 stage is
  // absent it is skipped and leaves no gap, so the result may be shorter than the block's image
  // count.
  std::vector<const found_stage*> described;
  const auto first_of = [&](stage_kind kind) {
    const auto it = std::find_if(stages.begin(), stages.end(),
                                 [&](const found_stage& s) { return s.kind == kind && !s.id_block; });
    if (it != stages.end()) described.push_back(&*it);
  };
  if (block.kind == stage_kind::loader) {
    for (const auto& stage : stages) {
      // Compares addresses, not contents, so `block` must be an element of `stages` and not a
      // copy. Loader stages after the block are left out by this break.
      if (&stage == &block) break;
      if (stage.kind == stage_kind::loader && !stage.id_block) described.push_back(&stage);
    }
  } else {
    first_of(stage_kind::k471);
    first_of(stage_kind::k472);
  }
  return described;
}

// The digest of the stored bytes `range` of a stage, deciphered.
result<byte_vector> deciphered_digest(const image_reader& image, byte_range range, stage_cipher cipher,
                                      digest_kind kind) {
  // One digest object and one cipher object see the pieces in order, so the result covers the
  // whole range while memory use stays at one piece. The caller must make sure the range lies
  // within the image.
  idb_digest digest(kind);
  qv::page_aligned_bytes deciphered;  // the pieces are the image's own bytes, deciphered in a copy
  QV_TRY(image.read_pieces(range.offset, range.size, [&](std::span<const std::uint8_t> piece) {
    deciphered.resize(piece.size());
    cipher.apply(piece, deciphered);
    digest.update(deciphered);
  }));
  return digest.finish();
}

// The digest of a stage's content as packed: its stored data, deciphered.
result<byte_vector> stage_digest(const image_reader& image, const loader_header& header, const found_stage& stage,
                                 digest_kind kind) {
  return deciphered_digest(image, {stage.entry.data_offset, stage.entry.data_size},
                           stage_cipher(stage.kind, stored_plain(header, stage.kind)), kind);
}

// The digests computed so far, by what they depend on: the stored range, whether it is deciphered
// per sector (loader stages) or whole, and the digest kind. Blocks may describe one range in many
// records; it is read once.
using digest_key = std::tuple<std::uint32_t, std::uint32_t, bool, digest_kind>;
using digest_cache = std::map<digest_key, result<byte_vector>>;

const result<byte_vector>& cached_stage_digest(const image_reader& image, const loader_header& header,
                                              const found_stage& stage, digest_kind kind, digest_cache& cache) {
  // The plain flag needs no place in the key, because a cache serves a single header and the flag
  // is then the same for 471 and 472 stages.
  const digest_key key{stage.entry.data_offset, stage.entry.data_size, stage.kind == stage_kind::loader, kind};
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // Failures are cached as well, so an unreadable range is not read again for the next record. The
  // returned reference stays valid as the cache grows, since inserting into a std::map does not
  // move its elements.
  return cache.emplace(key, stage_digest(image, header, stage, kind)).first->second;
}

// The stored field may be longer than the digest: a 32-byte digest is compared with the first 32
// bytes of the field and the rest is ignored. A field shorter than the digest never matches.
bool same_digest(std::span<const std::uint8_t> computed, std::span<const std::uint8_t> stored) {
  return computed.size() <= stored.size() && std::equal(computed.begin(), computed.end(), stored.begin());
}

// Checks one block against itself and against the stages it describes; true when all match.
bool check_id_block(const image_reader& image, const loader_header& header, const std::vector<found_stage>& stages,
                    const found_stage& block, const idb_contents& contents, digest_kind kind,
                    digest_cache& digests, std::vector<std::string>& problems) {
  const std::string block_name = escaped(block.name);
  // Records the text and returns false, so that `ok = problem(...)` reports a fault and clears the
  // result in one step. The checks go on after a fault, and one block can add several problems.
  const auto problem = [&](const std::string& text) {
    problems.push_back(text);
    return false;
  };
  bool ok = true;

  idb_digest own(kind);
  // Only the first IDB_DIGESTED_SIZE bytes of the deciphered block enter its own digest, which is
  // then compared with the one decoded from the block.
  own.update(std::span(*block.id_block).first(IDB_DIGESTED_SIZE));
  auto own_digest = own.finish();
  if (!own_digest) {
    ok = problem(format_message(msg::IDB_DIGEST_FAILED, block_name.c_str(), own_digest.error().message.c_str()));
  } else if (!same_digest(*own_digest, contents.block_digest)) {
    ok = problem(format_message(msg::IDB_SELF_DIGEST_MISMATCH, block_name.c_str()));
  }

  const std::uint32_t count = contents.image_count;
  const auto described = described_stages(stages, block);
  if (count > IDB_MAX_IMAGES) {
    ok = problem(format_message(msg::IDB_TOO_MANY_IMAGES, block_name.c_str(), count));
  } else if (count > described.size()) {
    ok = problem(format_message(msg::IDB_MISSING_STAGES, block_name.c_str(), count, described.size()));
  }
  // Bounded by the record table and by the stages found, since `count` comes from the image and
  // indexes both. A block claiming 3 images with 2 stages present is reported above, and then
  // records 0 and 1 are still checked.
  const std::size_t checked = std::min<std::size_t>({count, described.size(), IDB_MAX_IMAGES});
  for (std::size_t i = 0; i < checked; ++i) {
    const found_stage& stage = *described[i];
    const idb_record& record = contents.records[i];
    const std::string stage_name = escaped(stage.name);
    const std::uint32_t sectors = stage.entry.data_size / SECTOR_SIZE;
    // Compared in bytes and in 64 bits. A record of 0x800000 sectors is 4 GiB, which would wrap to
    // 0 in 32 bits and match an empty stage. On a mismatch the digest is skipped, so the stage
    // gives one problem and not two.
    if (std::uint64_t{record.sectors} * SECTOR_SIZE != stage.entry.data_size) {
      ok = problem(format_message(msg::IDB_SIZE_MISMATCH, block_name.c_str(), stage_name.c_str(), sectors,
                                  record.sectors));
      continue;
    }
    // Needed before the digest is computed, because read_pieces accepts only ranges within the
    // image.
    if (!stage.in_range) {
      ok = problem(format_message(msg::IDB_STAGE_UNREADABLE, block_name.c_str(), stage_name.c_str()));
      continue;
    }
    const auto& digest = cached_stage_digest(image, header, stage, kind, digests);
    if (!digest) {
      ok = problem(format_message(msg::IDB_DIGEST_FAILED, block_name.c_str(), digest.error().message.c_str()));
    } else if (!same_digest(*digest, record.digest)) {
      ok = problem(format_message(msg::IDB_DIGEST_MISMATCH, block_name.c_str(), stage_name.c_str()));
    }
  }
  return ok;
}

std::vector<id_block_report> check_id_blocks(const image_reader& image, const loader_header& header,
                                             std::vector<found_stage>& stages, std::vector<std::string>& problems) {
  // A first pass over all stages, kept apart from the checks: describing a block means knowing
  // which of the other stages are blocks, including those later in the table. A read failure here
  // ends the ID block checks with no reports.
  for (auto& stage : stages) {
    auto block = read_id_block(image, header, stage);
    if (!block) {
      problems.push_back(block.error().message);
      return {};
    }
    stage.id_block = *block;
  }
  std::vector<id_block_report> reports;
  // Shared by all blocks of the image, so a stage described by several of them is read once for
  // each digest kind.
  digest_cache digests;
  for (const auto& stage : stages) {
    if (!stage.id_block) continue;
    const idb_contents contents = decode_idb(std::span<const std::uint8_t, IDB_SIZE>(stage.id_block->data(), IDB_SIZE));
    const auto kind = digest_kind_from_code(contents.kind_code);
    if (!kind) {
      problems.push_back(format_message(msg::IDB_UNKNOWN_DIGEST, escaped(stage.name).c_str(), contents.kind_code));
      // Without a known digest kind nothing in the block can be verified, so it is reported as not
      // matching and the next block is tried.
      reports.push_back({stage.name, std::nullopt, false});
      continue;
    }
    reports.push_back({stage.name, kind, check_id_block(image, header, stages, stage, contents, *kind, digests, problems)});
  }
  return reports;
}

}  // namespace

// Expects the image the report was made from, as offsets, sizes and cipher choice come from the
// report's entries. A stage that cannot be read adds a problem and keeps its digest unset, while
// the others are still done.
void add_stage_digests(const image_reader& image, image_report& report) {
  for (auto& entry : report.entries) {
    loader_entry stored;
    stored.data_offset = entry.data_offset;
    stored.data_size = entry.data_size;
    // `enciphered` was stored as the negation of stored_plain, so negating it again gives the
    // cipher the flag it had during the checks.
    auto finished = deciphered_digest(image, stored_range(stored, image.size()),
                                      stage_cipher(entry.kind, !entry.enciphered), digest_kind::sha256);
    if (!finished) {
      report.problems.push_back(finished.error().message);
      continue;
    }
    entry.sha256 = std::move(*finished);
  }
}

image_report unreadable_image(std::string problem) {
  image_report report;
  report.problems.push_back(std::move(problem));
  return report;
}

// Returns a report in every case, with read failures given as problems. A failed read of the tag
// or header yields a report holding just that problem, whereas later failures keep what was
// gathered before them.
image_report describe_image(const image_reader& image, name_rules rules) {
  const auto loader_tag = has_loader_tag(image);
  if (!loader_tag) return unreadable_image(loader_tag.error().message);
  if (!*loader_tag) return not_a_loader_image();
  image_report report;
  auto& problems = report.problems;
  // Below 102 + 4 = 106 bytes there is no full header to decode, but the checksum is still tried.
  // Passing this test also means the subtraction of CRC_SIZE for read_entries cannot wrap.
  if (image.size() < HEAD_SIZE + CRC_SIZE) {
    problems.emplace_back(msg::HEADER_TRUNCATED);
    report.checksum = check_checksum(image, problems);
    return report;
  }
  std::array<std::uint8_t, HEAD_SIZE> head;
  if (auto read = image.read_at(0, head); !read) return unreadable_image(read.error().message);
  const loader_header header = decode_header(head);
  report.header = header;
  check_format_version(header, problems);
  report.checksum = check_checksum(image, problems);

  auto stages = read_entries(image, header, image.size() - CRC_SIZE, problems);
  check_overlaps(stages, image.size(), problems);
  report.name_clashes = file_name_clashes(names_of(stages), rules);
  for (const auto& stage : stages) {
    report.entries.push_back({stage.kind, stage.name, stage.entry.data_offset, stage.entry.data_size,
                              stage.entry.entry_reserved, !stored_plain(header, stage.kind), std::nullopt});
  }
  report.certificate = find_certificate(image, stages, problems);
  report.id_blocks = check_id_blocks(image, header, stages, problems);
  return report;
}

}  // namespace ldr
