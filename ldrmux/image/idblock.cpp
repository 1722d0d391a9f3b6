/*
 * Builds an ID block that records the size, place and digest of each image, and decodes such a
 * block. To create one, the images are opened, their sizes judged and their contents read; the
 * block is then laid out in memory and written to a new file. A failed read or write ends the
 * work, but a failed digest does not: its message is collected, its bytes in the block stay zero,
 * and the outcome tells the caller.
 */
#include "idblock.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "ascii_case.h"
#include "image_format.h"
#include "le_codec.h"
#include "messages.h"
#include "message_format.h"
#include "page_aligned.h"

namespace ldr {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t IDB_MAGIC[4] = {'Q', 'V', 'N', 'S'};
constexpr std::uint32_t IDB_LOW_WORD = 384;
constexpr std::size_t IDB_COUNT_OFFSET = 8;
constexpr std::size_t IDB_KIND_OFFSET = 12;
constexpr std::uint32_t HEAD_SECTORS = 4;  // the block itself
constexpr std::uint32_t CERT_SECTORS = 4;  // room left for a certificate
// A record packs an image's sector count and its start into the two 16-bit halves of one word, so
// neither may exceed this.
constexpr std::uint32_t FIELD_LIMIT = 0xFFFF;

// The digest of `content` followed by `padding` zero bytes, without building a padded copy.
result<byte_vector> digest_padded(digest_kind kind, std::span<const std::uint8_t> content, std::size_t padding) {
  idb_digest digest(kind);
  digest.update(content);
  digest.update_zeros(padding);
  return digest.finish();
}

void store_digest(std::span<std::uint8_t> block, std::size_t offset, digest_kind kind,
                  std::span<const std::uint8_t> content, std::size_t padding, std::vector<std::string>& errors) {
  // With no digest kind the field keeps the zeros the block was created with, and no error is
  // added.
  if (kind == digest_kind::none) return;
  auto digest = digest_padded(kind, content, padding);
  if (!digest) {
    errors.push_back(digest.error().message);
    return;
  }
  std::copy(digest->begin(), digest->end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// Walks the images with the same offsets as build_new_idb, so a change to the layout there must be
// made here too. Returns the index of the first image that does not fit.
std::optional<std::size_t> first_image_too_large(std::span<const std::uint64_t> sizes, bool keep_cert) {
  std::uint64_t offset = keep_cert ? HEAD_SECTORS + CERT_SECTORS : HEAD_SECTORS;
  for (std::size_t i = 0; i < sizes.size() && i < IDB_MAX_IMAGES; ++i) {
    const std::uint64_t sectors = align(sizes[i], PAGE_SIZE) / SECTOR_SIZE;
    // The offset tested is where this image starts. Where it ends matters only to the image after
    // it, so the last one may run past the limit.
    if (sectors > FIELD_LIMIT || offset > FIELD_LIMIT) return i;
    offset += sectors;
  }
  return std::nullopt;
}

namespace {

// The images of a block, read whole after their sizes were found to fit its 16-bit sector counts.
result<std::vector<qv::page_aligned_bytes>> read_block_images(const std::vector<std::string>& in_files, bool keep_cert) {
  // The files stay open from the size check to the reading, and no content buffer is allocated
  // until all sizes have passed.
  std::vector<qv::input_file> files;
  std::vector<std::uint64_t> sizes;
  for (const auto& path : in_files) {
    auto file = QV_TRY(qv::input_file::open(path_from_utf8(path)));
    sizes.push_back(file.size());
    files.push_back(std::move(file));
  }
  if (auto too_large = first_image_too_large(sizes, keep_cert)) {
    return fail(format_message(msg::HEAD_TOO_LARGE, escaped(in_files[*too_large]).c_str()));
  }
  std::vector<qv::page_aligned_bytes> contents;
  for (const auto& file : files) {
    qv::page_aligned_bytes content(static_cast<std::size_t>(file.size()));
    QV_TRY(file.read_at(0, content));
    contents.push_back(std::move(content));
  }
  return contents;
}

}  // namespace

// Every kind but sha256 starts a SHA-512, none included, so a caller must sort out none first, as
// store_digest does. A failed start is kept in hasher_ and comes out of finish.
idb_digest::idb_digest(digest_kind kind)
    : hasher_(sha2_hasher::start(kind == digest_kind::sha256 ? sha2_kind::sha256 : sha2_kind::sha512)) {}

void idb_digest::update(std::span<const std::uint8_t> data) {
  if (!hasher_) return;
  // The error takes the hasher's place: later updates then do nothing, and finish returns this
  // first error.
  if (auto added = hasher_->update(data); !added) hasher_ = std::unexpected(added.error());
}

void idb_digest::update_zeros(std::size_t count) {
  static constexpr std::uint8_t zeros[PAGE_SIZE] = {};
  // The zeros are fed in pieces of at most one page from a single static array; the loop also ends
  // once an update has failed.
  for (std::size_t left = count; hasher_ && left > 0;) {
    const std::size_t n = std::min(left, sizeof zeros);
    update(std::span(zeros, n));
    left -= n;
  }
}

result<byte_vector> idb_digest::finish() {
  if (!hasher_) return fail(hasher_.error());
  return hasher_->finish();
}

// The stored code is the enumerator's own value, as build_new_idb writes it; any other code gives
// no kind.
std::optional<digest_kind> digest_kind_from_code(std::uint32_t code) {
  if (code == static_cast<std::uint32_t>(digest_kind::sha256)) return digest_kind::sha256;
  if (code == static_cast<std::uint32_t>(digest_kind::sha512)) return digest_kind::sha512;
  return std::nullopt;
}

bool is_idb(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof IDB_MAGIC && std::equal(std::begin(IDB_MAGIC), std::end(IDB_MAGIC), bytes.begin());
}

// The magic is not tested here, and the image count is returned as stored. It may exceed
// IDB_MAX_IMAGES, so it needs a bound before it is used to index the records.
idb_contents decode_idb(std::span<const std::uint8_t, IDB_SIZE> block) {
  idb_contents contents{};
  // The count is the upper half of the word: two images are stored as 0x00020180 and read back as
  // 2.
  contents.image_count = get_le<std::uint32_t>(block, IDB_COUNT_OFFSET) >> 16;
  contents.kind_code = get_le<std::uint32_t>(block, IDB_KIND_OFFSET);
  for (std::size_t i = 0; i < IDB_MAX_IMAGES; ++i) {
    const std::size_t at = IDB_RECORDS_OFFSET + i * IDB_RECORD_SIZE;
    auto& record = contents.records[i];
    record.sectors = get_le<std::uint32_t>(block, at) >> 16;
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at + IDB_RECORD_DIGEST_OFFSET), record.digest.size(),
                record.digest.begin());
  }
  std::copy_n(block.begin() + IDB_DIGESTED_SIZE, contents.block_digest.size(), contents.block_digest.begin());
  return contents;
}

digest_kind digest_kind_of(const std::string& hash_type) {
  if (qv::equals_ignoring_case(hash_type, "sha256")) return digest_kind::sha256;
  if (qv::equals_ignoring_case(hash_type, "sha512")) return digest_kind::sha512;
  // Any other text means a block without digests, not an error.
  return digest_kind::none;
}

// The sizes must have passed first_image_too_large, since nothing here checks that they fit their
// 16-bit fields.
byte_vector build_new_idb(std::span<const std::span<const std::uint8_t>> images, bool keep_cert, digest_kind kind,
                          std::vector<std::string>& digest_errors) {
  byte_vector block(IDB_SIZE, 0);
  std::copy(std::begin(IDB_MAGIC), std::end(IDB_MAGIC), block.begin());
  put_le<std::uint32_t>(block, IDB_COUNT_OFFSET, (static_cast<std::uint32_t>(images.size()) << 16) + IDB_LOW_WORD);
  put_le<std::uint32_t>(block, IDB_KIND_OFFSET, static_cast<std::uint32_t>(kind));

  // Offsets count sectors from the start of the block, so the first image lies at 4, or at 8 when
  // room is kept for a certificate.
  std::uint64_t offset = keep_cert ? HEAD_SECTORS + CERT_SECTORS : HEAD_SECTORS;
  for (std::size_t i = 0; i < images.size() && i < IDB_MAX_IMAGES; ++i) {
    const std::uint64_t padded_size = align(images[i].size(), PAGE_SIZE);
    const std::uint64_t sectors = padded_size / SECTOR_SIZE;
    const std::size_t record = IDB_RECORDS_OFFSET + i * IDB_RECORD_SIZE;
    // An image padded to 4096 bytes has 8 sectors; at offset 4 its word is 0x00080004, and the
    // next image starts at 12.
    put_le<std::uint32_t>(block, record, static_cast<std::uint32_t>((sectors << 16) + offset));
    put_le<std::uint32_t>(block, record + 4, 0xFFFFFFFF);
    put_le<std::uint32_t>(block, record + 8, 0);
    put_le<std::uint32_t>(block, record + 12, static_cast<std::uint32_t>(i + 1));
    // The digest covers the image with its zero padding up to the page end, not the bare file.
    store_digest(block, record + IDB_RECORD_DIGEST_OFFSET, kind, images[i],
                 static_cast<std::size_t>(padded_size - images[i].size()), digest_errors);
    offset += sectors;
  }
  // This comes last because it covers the records and their digests; the result is stored right
  // after the bytes it covers.
  store_digest(block, IDB_DIGESTED_SIZE, kind, std::span(block).first(IDB_DIGESTED_SIZE), 0, digest_errors);
  return block;
}

result<digest_outcome> create_new_idblock(const std::vector<std::string>& in_files, bool keep_cert,
                                const std::string& hash_type, const std::string& out_image, const line_sink& say) {
  const auto contents = QV_TRY(read_block_images(in_files, keep_cert));
  // These spans only point into contents, which must live until the block is built.
  const std::vector<std::span<const std::uint8_t>> images(contents.begin(), contents.end());
  std::vector<std::string> digest_errors;
  const auto block = build_new_idb(images, keep_cert, digest_kind_of(hash_type), digest_errors);
  for (const auto& error : digest_errors) say(format_message(msg::DIGEST_ERROR, error.c_str()));
  // The block is a new file, whatever stood at its name: nothing is written through a link there.
  const fs::path target = path_from_utf8(out_image);
  // A bare file name has no parent path, so the current directory is opened instead.
  const auto dir = QV_TRY(qv::output_directory::open(target.has_parent_path() ? target.parent_path() : fs::path(".")));
  auto file = QV_TRY(atomic_file::create_entry(dir, utf8_from_path(target.filename())));
  QV_TRY(file.write(block));
  // A failed write returns before this point, so an incomplete block is never committed.
  QV_TRY(file.commit());
  // Missing digests are reported only now, when the block has already been written without them.
  return digest_errors.empty() ? digest_outcome::computed : digest_outcome::missing;
}


}  // namespace ldr
