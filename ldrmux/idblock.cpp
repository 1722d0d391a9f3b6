/*
 * Builds an ID block, a fixed-size table giving the sector range and digest of each recorded
 * image, and adds such blocks to a pack job as stages of their own. create_pack_heads picks the
 * images and goes through create_head_file to create_new_idblock, which reads the files, has
 * build_new_idb fill the block in memory, and writes it out. An image that does not fit stops the
 * work, whereas a failed digest is collected, printed and leaves its field zero. The job is
 * changed only after both head files exist.
 */
#include "idblock.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "image_format.h"
#include "le_codec.h"
#include "messages.h"
#include "report.h"

namespace ldr {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t IDB_MAGIC[4] = {'Q', 'V', 'N', 'S'};
constexpr std::uint32_t IDB_LOW_WORD = 384;
constexpr std::uint32_t HEAD_SECTORS = 4;  // the block itself
constexpr std::uint32_t CERT_SECTORS = 4;  // room left for a certificate
// A sector count and a sector offset share one 32-bit word, 16 bits for each.
constexpr std::uint32_t FIELD_LIMIT = 0xFFFF;

const char* openssl_error_text() {
  // Takes the oldest error off OpenSSL's queue; 0 means the queue is empty, hence the fixed text.
  const unsigned long code = ERR_get_error();
  return code != 0 ? ERR_reason_error_string(code) : "digest failed";
}

// The digest of `content` followed by `padding` zero bytes, without building a padded copy.
result<std::vector<std::uint8_t>> digest_padded(digest_kind kind, std::span<const std::uint8_t> content,
                                                std::size_t padding) {
  const EVP_MD* md = kind == digest_kind::sha256 ? EVP_sha256() : EVP_sha512();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  static constexpr std::uint8_t zeros[PAGE_SIZE] = {};
  // A null context or a failed step makes ok false, and the later calls are then skipped.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx.get(), content.data(), content.size()) == 1;
  for (std::size_t left = padding; ok && left > 0;) {
    const std::size_t n = std::min(left, sizeof zeros);
    ok = EVP_DigestUpdate(ctx.get(), zeros, n) == 1;
    left -= n;
  }
  std::vector<std::uint8_t> digest(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) == 1;
  if (!ok) return fail(openssl_error_text());
  // The buffer was sized for the longest digest; this trims it to 32 bytes for SHA-256 or 64 for
  // SHA-512.
  digest.resize(length);
  return digest;
}

// A failure is added to errors instead of being returned, so the rest of the block is still built.
// The field then keeps the zeros the block was created with, as it does for kind none.
void store_digest(std::span<std::uint8_t> block, std::size_t offset, digest_kind kind,
                  std::span<const std::uint8_t> content, std::size_t padding, std::vector<std::string>& errors) {
  if (kind == digest_kind::none) return;
  auto digest = digest_padded(kind, content, padding);
  if (!digest) {
    errors.push_back(digest.error());
    return;
  }
  std::copy(digest->begin(), digest->end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Puts the head beside the stage: "fw/ddr.bin" gives "fw/UsbHead.bin", and a bare "ddr.bin" gives
// "UsbHead.bin" in the current directory.
std::string head_path(const std::string& stage_path, const char* file_name) {
  const fs::path dir = fs::path(stage_path).parent_path();
  return dir.empty() ? std::string(file_name) : (dir / file_name).string();
}

result<void> create_head_file(const std::vector<std::string>& images, const pack_job& job, const std::string& path,
                              std::ostream& out) {
  std::error_code ec;
  fs::remove(path, ec);  // an existing head is always replaced, never reused
  if (auto created = create_new_idblock(images, job.keep_sec_cert, job.hash_type, path, out); !created) {
    return created;
  }
  if (!fs::is_regular_file(path, ec)) return fail(format_message(msg::CREATE_FAILED, path.c_str()));
  return {};
}

}  // namespace

digest_kind digest_kind_of(const std::string& hash_type) {
  std::string lower = hash_type;
  // Folds ASCII letters by hand, so the result does not depend on the locale.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  if (lower == "sha256") return digest_kind::sha256;
  if (lower == "sha512") return digest_kind::sha512;
  return digest_kind::none;
}

// On failure the error is the index of the image that does not fit, which create_new_idblock turns
// back into a file name.
std::expected<byte_vector, std::size_t> build_new_idb(std::span<const std::span<const std::uint8_t>> images, bool keep_cert,
                                  digest_kind kind, std::vector<std::string>& digest_errors) {
  byte_vector block(IDB_SIZE, 0);
  std::copy(std::begin(IDB_MAGIC), std::end(IDB_MAGIC), block.begin());
  // The image count takes the upper half of the word: two images give (2 << 16) + 384 = 131456.
  put_le<std::uint32_t>(block, 8, (static_cast<std::uint32_t>(images.size()) << 16) + IDB_LOW_WORD);
  put_le<std::uint32_t>(block, 12, static_cast<std::uint32_t>(kind));

  // Counted in sectors from the start of the block: the first image lies at 4, or at 8 when room
  // for a certificate is kept.
  std::uint64_t offset = keep_cert ? HEAD_SECTORS + CERT_SECTORS : HEAD_SECTORS;
  for (std::size_t i = 0; i < images.size() && i < IDB_MAX_IMAGES; ++i) {
    const std::uint64_t padded_size = align(images[i].size(), PAGE_SIZE);
    const std::uint64_t sectors = padded_size / SECTOR_SIZE;
    // Checked before packing: a larger sector count would lose its top bits, and a larger offset
    // would carry into the count.
    if (sectors > FIELD_LIMIT || offset > FIELD_LIMIT) return std::unexpected(i);
    const std::size_t record = IDB_RECORDS_OFFSET + i * IDB_RECORD_SIZE;
    // With a kept certificate, a first image of 100 sectors is stored as (100 << 16) + 8 =
    // 6553608, and the next one starts at sector 108.
    put_le<std::uint32_t>(block, record, static_cast<std::uint32_t>((sectors << 16) + offset));
    put_le<std::uint32_t>(block, record + 4, 0xFFFFFFFF);
    put_le<std::uint32_t>(block, record + 8, 0);
    put_le<std::uint32_t>(block, record + 12, static_cast<std::uint32_t>(i + 1));
    store_digest(block, record + IDB_RECORD_DIGEST_OFFSET, kind, images[i],
                 static_cast<std::size_t>(padded_size - images[i].size()), digest_errors);
    offset += sectors;
  }
  // Must come last, because it covers the magic, the header words and all the records with their
  // digests. It is stored right behind the bytes it covers.
  store_digest(block, IDB_DIGESTED_SIZE, kind, std::span(block).first(IDB_DIGESTED_SIZE), 0, digest_errors);
  return block;
}

result<void> create_new_idblock(const std::vector<std::string>& in_files, bool keep_cert,
                                const std::string& hash_type, const std::string& out_image, std::ostream& out) {
  std::vector<byte_vector> contents;
  for (const auto& file : in_files) {
    auto content = read_file(file);
    if (!content) return fail(content.error());
    contents.push_back(std::move(*content));
  }
  // These spans point into contents, which must stay unchanged until the block is built.
  const std::vector<std::span<const std::uint8_t>> images(contents.begin(), contents.end());
  std::vector<std::string> digest_errors;
  auto block = build_new_idb(images, keep_cert, digest_kind_of(hash_type), digest_errors);
  if (!block) return fail(format_message(msg::HEAD_TOO_LARGE, in_files[block.error()].c_str()));
  for (const auto& error : digest_errors) say(out, format_message(msg::DIGEST_ERROR, error.c_str()));
  return write_file_atomic(out_image, *block);
}

result<void> create_pack_heads(pack_job& job, std::ostream& out) {
  if (job.in_entry471.empty()) return fail(msg::HEAD_NEEDS_471);
  if (job.in_loader_entry.empty()) return fail(msg::HEAD_NEEDS_LOADER);

  // Paths and image lists are taken before the job is changed; after the insert below, front()
  // would be the head itself.
  const std::string usb_head = head_path(job.in_entry471.front(), "UsbHead.bin");
  std::vector<std::string> usb_images{job.in_entry471.front()};
  if (!job.in_entry472.empty()) usb_images.push_back(job.in_entry472.front());
  if (auto created = create_head_file(usb_images, job, usb_head, out); !created) return created;

  const std::string flash_head = head_path(job.in_loader_entry.front(), "FlashHead.bin");
  // The flash head describes at most the first two loader stages; a third is left out of it.
  const std::size_t flash_count = std::min<std::size_t>(2, job.in_loader_entry.size());
  const std::vector<std::string> flash_images(job.in_loader_entry.begin(),
                                              job.in_loader_entry.begin() + static_cast<std::ptrdiff_t>(flash_count));
  if (auto created = create_head_file(flash_images, job, flash_head, out); !created) return created;

  job.in_entry471.insert(job.in_entry471.begin(), usb_head);
  const std::size_t at = std::min<std::size_t>(2, job.in_loader_entry.size());
  // With two loader stages the head lands at index 2, the position that name_stages calls
  // "FlashHead".
  job.in_loader_entry.insert(job.in_loader_entry.begin() + static_cast<std::ptrdiff_t>(at), flash_head);
  return {};
}

}  // namespace ldr
