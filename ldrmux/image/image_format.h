#pragma once
// The loader image: a header, an entry table, the stage data and a closing CRC-32.
//
//   offset 0                 header (102 bytes)
//   102                      entries: all 471 stages, then all 472 stages, then the loader stages (57 bytes each)
//   102 + 57 * entries       stage data, each stage padded with zeros to a multiple of 2048
//   end - 4                  crc32 of every byte before it, little-endian
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ldr_types.h"

namespace ldr {

inline constexpr std::uint32_t SECTOR_SIZE = 512;
inline constexpr std::uint32_t PAGE_SIZE = 2048;
inline constexpr std::uint32_t BOOT_TAG = 0x544F4F42;  // "BOOT"
inline constexpr std::uint32_t LDR_TAG = 0x2052444C;   // "LDR "
inline constexpr std::uint32_t LDR_FORMAT_VER = 0x01000000;
inline constexpr std::uint32_t SECURE_TAG = 0x4B415352;  // "RSAK"
inline constexpr std::uint32_t SECURE_TAG_QVSS = 0x53535651;  // "QVSS"
inline constexpr std::int32_t ENTRY471 = 1;
inline constexpr std::int32_t ENTRY472 = 2;
inline constexpr std::int32_t ENTRYLOADER = 4;

inline constexpr std::size_t HEAD_SIZE = 102;
inline constexpr std::size_t ENTRY_SIZE = 57;
inline constexpr std::size_t CRC_SIZE = 4;
inline constexpr std::size_t NAME_UNITS = 20;
inline constexpr std::uint8_t SIGN_FLAG_SIGNED = 0x53;  // 'S'

// Rounds `size` up to a multiple of `unit`, a power of two.
constexpr std::uint64_t align(std::uint64_t size, std::uint64_t unit) { return (size + unit - 1) & ~(unit - 1); }

struct release_time {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// QV_LOADER_HEAD_FORMAT
struct loader_header {
  std::uint32_t tag = 0;
  std::uint16_t head_size = HEAD_SIZE;
  std::uint32_t version = 0;
  std::uint32_t format_version = LDR_FORMAT_VER;
  release_time release;
  std::int32_t chip = 0;
  std::uint8_t entry471_count = 0;
  std::uint32_t entry471_offset = 0;
  std::uint8_t entry471_size = ENTRY_SIZE;
  std::uint8_t entry472_count = 0;
  std::uint32_t entry472_offset = 0;
  std::uint8_t entry472_size = ENTRY_SIZE;
  std::uint8_t loader_count = 0;
  std::uint32_t loader_offset = 0;
  std::uint8_t loader_entry_size = ENTRY_SIZE;
  std::uint8_t sign_flag = 0;
  std::uint8_t rc4_flag = 0;
  std::uint8_t rc4_471_flag = 0;
  std::array<std::uint8_t, 56> reserved{};
};

// QV_LOADER_ENTRY_FORMAT
struct loader_entry {
  std::uint8_t size = ENTRY_SIZE;
  std::int32_t type = 0;
  std::array<std::uint16_t, NAME_UNITS> name{};
  std::uint32_t data_offset = 0;
  std::uint32_t data_size = 0;
  std::uint32_t entry_reserved = 0;
};

// One row of a record's field table: where a field lies. Tests check the tables have no gaps.
struct field_layout {
  const char* name;
  std::size_t offset;
  std::size_t size;
};
std::span<const field_layout> header_fields();
std::span<const field_layout> entry_fields();

std::array<std::uint8_t, HEAD_SIZE> encode_header(const loader_header& header);
loader_header decode_header(std::span<const std::uint8_t, HEAD_SIZE> bytes);
std::array<std::uint8_t, ENTRY_SIZE> encode_entry(const loader_entry& entry);
loader_entry decode_entry(std::span<const std::uint8_t, ENTRY_SIZE> bytes);

// Entry names: one 16-bit unit per character; text is UTF-8 on this side.
// Encoding fails for invalid UTF-8 and characters beyond 16 bits; the name is cut to 20 characters.
result<std::array<std::uint16_t, NAME_UNITS>> encode_name(const std::string& utf8_name);
std::string decode_name(const std::array<std::uint16_t, NAME_UNITS>& units);

enum class stage_kind { k471, k472, loader };

// An entry found by walking the table, with the kind given by the header field that led to it
// and the byte offset of the entry itself within the image.
struct located_entry {
  stage_kind kind;
  std::size_t entry_offset;
  loader_entry entry;
};

// Images are read and written in pieces of this size (a multiple of the sector size).
inline constexpr std::size_t IMAGE_PIECE_SIZE = std::size_t{1} << 20;

// The bytes of an image, read at offsets: a file read a piece at a time or an image in memory,
// so that the same checks and walks serve both and a large image is never held whole.
class image_reader {
 public:
  virtual ~image_reader() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `buffer` from `offset`; the range lies within size().
  virtual result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const = 0;

  using piece_handler = std::function<void(std::span<const std::uint8_t>)>;
  // Hands the bytes of [offset, offset + size) to `handle` in consecutive pieces, read into one
  // buffer of at most IMAGE_PIECE_SIZE bytes; the range lies within size().
  virtual result<void> read_pieces(std::uint64_t offset, std::uint64_t size, const piece_handler& handle) const;
};

class memory_image final : public image_reader {
 public:
  explicit memory_image(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;
  // The bytes in place, as one piece: nothing is copied.
  result<void> read_pieces(std::uint64_t offset, std::uint64_t size, const piece_handler& handle) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class file_image final : public image_reader {
 public:
  explicit file_image(const qv::input_file& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size(); }
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    return file_.read_at(offset, buffer);
  }

 private:
  const qv::input_file& file_;
};

// Where the header says the entries of each kind lie, in table order: 471, 472, loader.
struct entry_group {
  stage_kind kind;
  std::uint8_t count;
  std::uint32_t offset;
};
std::array<entry_group, 3> entry_groups(const loader_header& header);

// The entry type that records a stage of each kind.
std::int32_t entry_type_of(stage_kind kind);

// Fills the count and offset fields of the three kinds for the given numbers of stages, their
// entries laid out in table order right after the header.
void set_entry_groups(loader_header& header, std::size_t count_471, std::size_t count_472, std::size_t loader_count);

// The three checks every reader makes: tag, format version, checksum. Fails with the message.
result<void> check_image(const image_reader& image);
result<void> check_image(std::span<const std::uint8_t> image);
// The tag and format version checks only.
result<void> check_image_tag(const image_reader& image);
result<void> check_image_tag(std::span<const std::uint8_t> image);
// The checksum check only; the image is read once, a piece at a time.
result<void> check_image_crc(const image_reader& image);
result<void> check_image_crc(std::span<const std::uint8_t> image);
// The checksum of the image's first `size` bytes, read a piece at a time. From 64 MiB on, where
// there is a second processor, the two halves are read and checksummed at once and their
// checksums joined: the checksum then keeps pace with the read.
result<std::uint32_t> checksum_of(const image_reader& image, std::uint64_t size);
// The checksum message for a stored and a computed value.
std::string crc_mismatch_message(std::uint32_t stored, std::uint32_t computed);

// Decodes the header and walks the entry table; fails when they do not lie within the image
// (without its checksum).
struct image_layout {
  loader_header header;
  std::vector<located_entry> entries;
};
result<image_layout> decode_layout(const image_reader& image);
result<image_layout> decode_layout(std::span<const std::uint8_t> image);

// Recomputes the trailing checksum over everything before it.
void renew_crc(std::span<std::uint8_t> image);

}  // namespace ldr
