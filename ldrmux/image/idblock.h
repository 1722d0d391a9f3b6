#pragma once
// ID blocks (NEW_IDB): 2048-byte descriptors listing up to four boot images by position and size
// in 512-byte sectors, each with a digest, and ending with a digest of the block itself.
//
//   0     "QVNS", 4 zero bytes, (image count << 16) + 384, digest kind (1 SHA-256, 2 SHA-512)
//   120   four image records of 88 bytes: (sectors << 16) + offset, 0xFFFFFFFF, 0, number, 8 zero
//         bytes, 64-byte digest (SHA-256 uses the first 32)
//   1536  digest of bytes 0..1535
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ldr_types.h"
#include "sha2.h"

namespace ldr {

inline constexpr std::size_t IDB_SIZE = 2048;
inline constexpr std::size_t IDB_MAX_IMAGES = 4;
inline constexpr std::size_t IDB_RECORDS_OFFSET = 120;
inline constexpr std::size_t IDB_RECORD_SIZE = 88;
inline constexpr std::size_t IDB_RECORD_DIGEST_OFFSET = 24;
inline constexpr std::size_t IDB_DIGESTED_SIZE = 1536;

enum class digest_kind : std::uint32_t { none = 0, sha256 = 1, sha512 = 2 };

// "sha256" or "sha512" in any letter case; anything else computes no digest.
digest_kind digest_kind_of(const std::string& hash_type);

// The kind stored in a block, or none for a value that names no digest.
std::optional<digest_kind> digest_kind_from_code(std::uint32_t code);

// A SHA-256 or SHA-512 digest taken piece by piece, so that a stage is digested as it is read.
class idb_digest {
 public:
  explicit idb_digest(digest_kind kind);  // sha256 or sha512
  void update(std::span<const std::uint8_t> data);
  void update_zeros(std::size_t count);
  // The digest, or the digest facility's error text.
  result<byte_vector> finish();

 private:
  result<sha2_hasher> hasher_;  // or the first error, after which nothing more is digested
};

// What a reader checks of an image record: the image's size and digest.
struct idb_record {
  std::uint32_t sectors;  // size of the image in 512-byte sectors
  std::array<std::uint8_t, 64> digest;  // SHA-256 uses the first 32 bytes
};

// A block as readers see it.
struct idb_contents {
  std::uint32_t image_count;  // the high half of the word at offset 8
  std::uint32_t kind_code;    // 1 SHA-256, 2 SHA-512; anything else is no digest kind
  std::array<idb_record, IDB_MAX_IMAGES> records;
  std::array<std::uint8_t, 64> block_digest;
};

// True when the bytes begin with the block magic "QVNS".
bool is_idb(std::span<const std::uint8_t> bytes);
idb_contents decode_idb(std::span<const std::uint8_t, IDB_SIZE> block);

// The index of the first image whose size or offset in sectors does not fit its 16 bits in a
// block, from the images' sizes in bytes.
std::optional<std::size_t> first_image_too_large(std::span<const std::uint64_t> sizes, bool keep_cert);

// The block for the given image contents, whose sizes `first_image_too_large` accepted. A digest
// that cannot be computed is left zero and its error text is appended to `digest_errors`.
byte_vector build_new_idb(std::span<const std::span<const std::uint8_t>> images, bool keep_cert, digest_kind kind,
                          std::vector<std::string>& digest_errors);

// Whether every digest of a block was computed. A block whose digest facility failed is still
// written (with zeros where a digest could not be computed), and the pack goes on, but it did not
// do all it was asked.
enum class digest_outcome { computed, missing };

// Reads the image files and writes their block to `out_image` (creating or replacing it).
// Digest errors are said as "error:%s"; the block is still written.
result<digest_outcome> create_new_idblock(const std::vector<std::string>& in_files, bool keep_cert,
                                const std::string& hash_type, const std::string& out_image, const line_sink& say);

}  // namespace ldr
