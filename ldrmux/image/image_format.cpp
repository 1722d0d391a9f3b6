/*
 * Translates loader images between their packed little-endian bytes and the structs the program
 * works with, and checks that an image is whole. The field tables at the top fix where each value
 * lies, and both the encoders and the decoders go through them. Images are read through
 * image_reader, so files and memory share the same checks; the overloads at the end wrap plain
 * bytes for that purpose. The tag check precedes the checksum in check_image, while decode_layout
 * makes neither check and only ensures that the header and entry tables fit before the checksum.
 */
#include "image_format.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "checksum.h"
#include "le_codec.h"
#include "messages.h"
#include "message_format.h"
#include "page_aligned.h"
#include "quiet_thread.h"

namespace ldr {
namespace {

// Header fields, in file order.
namespace hf {
// Each layout gives name, offset and size, and each field starts where the one before ends: tag
// takes bytes 0 to 3, head_size 4 and 5. Changing a size moves all that follow, and fields such as
// version at 6 are not aligned, so they are read by offset and not through a struct.
constexpr field_layout tag{"tag", 0, 4};
constexpr field_layout head_size{"head_size", 4, 2};
constexpr field_layout version{"version", 6, 4};
constexpr field_layout format_version{"format_version", 10, 4};
constexpr field_layout release_year{"release_year", 14, 2};
constexpr field_layout release_month{"release_month", 16, 1};
constexpr field_layout release_day{"release_day", 17, 1};
constexpr field_layout release_hour{"release_hour", 18, 1};
constexpr field_layout release_minute{"release_minute", 19, 1};
constexpr field_layout release_second{"release_second", 20, 1};
constexpr field_layout chip{"chip", 21, 4};
constexpr field_layout entry471_count{"entry471_count", 25, 1};
constexpr field_layout entry471_offset{"entry471_offset", 26, 4};
constexpr field_layout entry471_size{"entry471_size", 30, 1};
constexpr field_layout entry472_count{"entry472_count", 31, 1};
constexpr field_layout entry472_offset{"entry472_offset", 32, 4};
constexpr field_layout entry472_size{"entry472_size", 36, 1};
constexpr field_layout loader_count{"loader_count", 37, 1};
constexpr field_layout loader_offset{"loader_offset", 38, 4};
constexpr field_layout loader_entry_size{"loader_entry_size", 42, 1};
constexpr field_layout sign_flag{"sign_flag", 43, 1};
constexpr field_layout rc4_flag{"rc4_flag", 44, 1};
constexpr field_layout rc4_471_flag{"rc4_471_flag", 45, 1};
constexpr field_layout reserved{"reserved", 46, 56};
}  // namespace hf

// This table is what header_fields hands out, and the image comparison walks it. A field that is
// missing here would still be encoded and decoded, but its differences would go unreported.
constexpr field_layout header_table[] = {
    hf::tag, hf::head_size, hf::version, hf::format_version, hf::release_year, hf::release_month,
    hf::release_day, hf::release_hour, hf::release_minute, hf::release_second, hf::chip,
    hf::entry471_count, hf::entry471_offset, hf::entry471_size, hf::entry472_count, hf::entry472_offset,
    hf::entry472_size, hf::loader_count, hf::loader_offset, hf::loader_entry_size, hf::sign_flag,
    hf::rc4_flag, hf::rc4_471_flag, hf::reserved};

// Entry fields, in file order.
namespace ef {
// Between the name at 5 and data_offset at 45 lie 40 bytes, room for 20 units of 16 bits.
constexpr field_layout size{"size", 0, 1};
constexpr field_layout type{"type", 1, 4};
constexpr field_layout name{"name", 5, 2 * NAME_UNITS};
constexpr field_layout data_offset{"data_offset", 45, 4};
constexpr field_layout data_size{"data_size", 49, 4};
constexpr field_layout entry_reserved{"entry_reserved", 53, 4};
}  // namespace ef

constexpr field_layout entry_table[] = {ef::size, ef::type, ef::name, ef::data_offset, ef::data_size,
                                        ef::entry_reserved};

// The width written comes from the type of the struct member, so that type must match the field's
// size. The assert catches a mismatch only in builds that keep asserts.
template <class T>
void put(std::span<std::uint8_t> bytes, const field_layout& field, T value) {
  static_assert(std::is_integral_v<T>);
  assert(field.size == sizeof(T));
  put_le<T>(bytes, field.offset, value);
}

// Here the caller names the type, which also decides the sign: chip and the entry type are read as
// signed.
template <class T>
T get(std::span<const std::uint8_t> bytes, const field_layout& field) {
  assert(field.size == sizeof(T));
  return get_le<T>(bytes, field.offset);
}

// Decodes one UTF-8 sequence starting at `pos`; returns the code point or -1 when invalid.
long next_code_point(const std::string& text, std::size_t& pos) {
  // Going through unsigned char keeps bytes from 0x80 up positive where char is signed. The
  // position moves past each byte read, also when the sequence turns out to be invalid.
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  long cp = 0;
  // The high bits of the lead byte tell how many bytes follow, and its remaining bits begin the
  // code point. For C3 A9 the lead gives 3 and one extra byte, then (3 << 6) | 0x29 makes 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return -1;
  }
  for (int k = 0; k < extra; ++k) {
    // The text ends within a sequence, which counts as invalid.
    if (pos >= text.size()) return -1;
    const auto c = static_cast<unsigned char>(text[pos++]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Indexed by the number of extra bytes, this rejects values written longer than needed: C0 80
  // decodes to 0, below the 0x80 that two bytes must reach. Surrogates and values above 0x10FFFF
  // are refused as well.
  constexpr long smallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

// Each unit is encoded by itself into one to three bytes; 0x20AC becomes E2 82 AC.
void append_utf8(std::string& text, std::uint16_t unit) {
  if (unit < 0x80) {
    text += static_cast<char>(unit);
  } else if (unit < 0x800) {
    text += static_cast<char>(0xC0 | (unit >> 6));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (unit >> 12));
    text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The image must hold at least CRC_SIZE bytes, or the subtraction wraps around.
std::uint32_t crc_of_body(std::span<const std::uint8_t> image) {
  return do_crc32(image.first(image.size() - CRC_SIZE));
}

}  // namespace

// The tables are constants with static lifetime, so the returned spans stay valid.
std::span<const field_layout> header_fields() { return header_table; }
std::span<const field_layout> entry_fields() { return entry_table; }

// Values are written as they stand, without checks. A new header field needs a line here, one in
// decode_header and one in the table.
std::array<std::uint8_t, HEAD_SIZE> encode_header(const loader_header& h) {
  std::array<std::uint8_t, HEAD_SIZE> bytes{};
  put(bytes, hf::tag, h.tag);
  put(bytes, hf::head_size, h.head_size);
  put(bytes, hf::version, h.version);
  put(bytes, hf::format_version, h.format_version);
  put(bytes, hf::release_year, h.release.year);
  put(bytes, hf::release_month, h.release.month);
  put(bytes, hf::release_day, h.release.day);
  put(bytes, hf::release_hour, h.release.hour);
  put(bytes, hf::release_minute, h.release.minute);
  put(bytes, hf::release_second, h.release.second);
  put(bytes, hf::chip, h.chip);
  put(bytes, hf::entry471_count, h.entry471_count);
  put(bytes, hf::entry471_offset, h.entry471_offset);
  put(bytes, hf::entry471_size, h.entry471_size);
  put(bytes, hf::entry472_count, h.entry472_count);
  put(bytes, hf::entry472_offset, h.entry472_offset);
  put(bytes, hf::entry472_size, h.entry472_size);
  put(bytes, hf::loader_count, h.loader_count);
  put(bytes, hf::loader_offset, h.loader_offset);
  put(bytes, hf::loader_entry_size, h.loader_entry_size);
  put(bytes, hf::sign_flag, h.sign_flag);
  put(bytes, hf::rc4_flag, h.rc4_flag);
  put(bytes, hf::rc4_471_flag, h.rc4_471_flag);
  std::copy(h.reserved.begin(), h.reserved.end(), bytes.begin() + hf::reserved.offset);
  return bytes;
}

// Takes any bytes without judging them; tag, version and offsets are checked elsewhere. The
// reserved bytes are kept, so that a header decoded, changed and encoded again does not lose them.
loader_header decode_header(std::span<const std::uint8_t, HEAD_SIZE> bytes) {
  loader_header h;
  h.tag = get<std::uint32_t>(bytes, hf::tag);
  h.head_size = get<std::uint16_t>(bytes, hf::head_size);
  h.version = get<std::uint32_t>(bytes, hf::version);
  h.format_version = get<std::uint32_t>(bytes, hf::format_version);
  h.release.year = get<std::uint16_t>(bytes, hf::release_year);
  h.release.month = get<std::uint8_t>(bytes, hf::release_month);
  h.release.day = get<std::uint8_t>(bytes, hf::release_day);
  h.release.hour = get<std::uint8_t>(bytes, hf::release_hour);
  h.release.minute = get<std::uint8_t>(bytes, hf::release_minute);
  h.release.second = get<std::uint8_t>(bytes, hf::release_second);
  h.chip = get<std::int32_t>(bytes, hf::chip);
  h.entry471_count = get<std::uint8_t>(bytes, hf::entry471_count);
  h.entry471_offset = get<std::uint32_t>(bytes, hf::entry471_offset);
  h.entry471_size = get<std::uint8_t>(bytes, hf::entry471_size);
  h.entry472_count = get<std::uint8_t>(bytes, hf::entry472_count);
  h.entry472_offset = get<std::uint32_t>(bytes, hf::entry472_offset);
  h.entry472_size = get<std::uint8_t>(bytes, hf::entry472_size);
  h.loader_count = get<std::uint8_t>(bytes, hf::loader_count);
  h.loader_offset = get<std::uint32_t>(bytes, hf::loader_offset);
  h.loader_entry_size = get<std::uint8_t>(bytes, hf::loader_entry_size);
  h.sign_flag = get<std::uint8_t>(bytes, hf::sign_flag);
  h.rc4_flag = get<std::uint8_t>(bytes, hf::rc4_flag);
  h.rc4_471_flag = get<std::uint8_t>(bytes, hf::rc4_471_flag);
  std::copy_n(bytes.begin() + hf::reserved.offset, hf::reserved.size, h.reserved.begin());
  return h;
}

std::array<std::uint8_t, ENTRY_SIZE> encode_entry(const loader_entry& e) {
  std::array<std::uint8_t, ENTRY_SIZE> bytes{};
  put(bytes, ef::size, e.size);
  put(bytes, ef::type, e.type);
  // The name is an array, which put does not accept, so its units are written one at a time, 2
  // bytes apart.
  for (std::size_t i = 0; i < NAME_UNITS; ++i) put_le<std::uint16_t>(bytes, ef::name.offset + 2 * i, e.name[i]);
  put(bytes, ef::data_offset, e.data_offset);
  put(bytes, ef::data_size, e.data_size);
  put(bytes, ef::entry_reserved, e.entry_reserved);
  return bytes;
}

// Offsets and sizes come out unchecked, so a caller must compare them with the image's size before
// reading the data.
loader_entry decode_entry(std::span<const std::uint8_t, ENTRY_SIZE> bytes) {
  loader_entry e;
  e.size = get<std::uint8_t>(bytes, ef::size);
  e.type = get<std::int32_t>(bytes, ef::type);
  for (std::size_t i = 0; i < NAME_UNITS; ++i) e.name[i] = get_le<std::uint16_t>(bytes, ef::name.offset + 2 * i);
  e.data_offset = get<std::uint32_t>(bytes, ef::data_offset);
  e.data_size = get<std::uint32_t>(bytes, ef::data_size);
  e.entry_reserved = get<std::uint32_t>(bytes, ef::entry_reserved);
  return e;
}

// Unused units stay zero and thereby end the name. Only the first NAME_UNITS code points are
// taken; what follows is neither stored nor checked, and a name that fills the array has no
// closing zero.
result<std::array<std::uint16_t, NAME_UNITS>> encode_name(const std::string& utf8_name) {
  std::array<std::uint16_t, NAME_UNITS> units{};
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < utf8_name.size() && count < NAME_UNITS; ++count) {
    const long cp = next_code_point(utf8_name, pos);
    // A code point above 0xFFFF does not fit one unit, so it fails just as invalid UTF-8 does.
    if (cp < 0 || cp > 0xFFFF) return fail("not storable");
    units[count] = static_cast<std::uint16_t>(cp);
  }
  return units;
}

// Ends at the first zero unit or, for a name that fills the field, at the end of the array.
std::string decode_name(const std::array<std::uint16_t, NAME_UNITS>& units) {
  std::string text;
  for (const std::uint16_t unit : units) {
    if (unit == 0) break;
    append_utf8(text, unit);
  }
  return text;
}

// One buffer serves all pieces, so a handler must use or copy the bytes before it returns. With
// size 0 nothing is read and the handler is not called. When a read fails, the handler may already
// have had earlier pieces, so its result must then be dropped.
result<void> image_reader::read_pieces(std::uint64_t offset, std::uint64_t size, const piece_handler& handle) const {
  qv::page_aligned_bytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, IMAGE_PIECE_SIZE)));
  for (std::uint64_t done = 0; done < size;) {
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done)));
    QV_TRY(read_at(offset + done, piece));
    handle(piece);
    done += piece.size();
  }
  return {};
}

result<void> memory_image::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  // Subtracting after the offset check avoids the overflow that offset + size could have. With 100
  // bytes, offset 90 and a buffer of 20, 20 exceeds the 10 left and the read fails.
  if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) return fail(msg::HEADER_TRUNCATED);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
  return {};
}

// Hands over the whole range in one call without copying, so a handler must not count on pieces of
// a certain size.
result<void> memory_image::read_pieces(std::uint64_t offset, std::uint64_t size, const piece_handler& handle) const {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return fail(msg::HEADER_TRUNCATED);
  if (size > 0) handle(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
  return {};
}

namespace {

// Below this a second thread saves less than starting it costs.
constexpr std::uint64_t CHECKSUM_IN_TWO_FROM = std::uint64_t{64} << 20;

result<std::uint32_t> checksum_of_range(const image_reader& image, std::uint64_t offset, std::uint64_t size) {
  std::uint32_t computed = 0;
  // Each piece continues from the checksum so far, which gives the same value however the range is
  // cut. An empty range leaves 0.
  QV_TRY(image.read_pieces(offset, size, [&](std::span<const std::uint8_t> piece) { computed = do_crc32(piece, computed); }));
  return computed;
}

// The second half in a thread of its own, the first in the caller's. The halves meet at a piece
// boundary, so the image is read in the same pieces as in one pass and fails with the same message.
result<std::uint32_t> checksum_in_two(const image_reader& image, std::uint64_t size) {
  // Half the size is rounded down to whole pieces, so 101 pieces split into 50 and 51, and the
  // second half also takes any partial piece. Both threads read the same image at once, so a
  // reader must allow concurrent reads.
  const std::uint64_t first_size = size / 2 / IMAGE_PIECE_SIZE * IMAGE_PIECE_SIZE;
  std::optional<result<std::uint32_t>> second;
  std::exception_ptr second_threw;
  std::thread thread;
  try {
    thread = qv::start_quiet_thread([&] {
      // An exception that leaves a thread's function ends the program, so it is kept here and
      // thrown again in the caller's thread.
      try {
        second = checksum_of_range(image, first_size, size - first_size);
      } catch (...) {
        second_threw = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return checksum_of_range(image, 0, size);  // no thread to be had
  }
  // Joins on every way out, also when the first half throws. Otherwise the thread's destructor
  // would end the program, and the thread could write to locals that are gone.
  struct joined {
    std::thread& thread;
    ~joined() { thread.join(); }
  };
  std::optional<result<std::uint32_t>> first;
  {
    // The inner block ends with the join, so the lines after it may read what the thread wrote.
    const joined second_done{thread};
    first = checksum_of_range(image, 0, first_size);
  }
  // This must come before the results are looked at, because a thread that threw has left its
  // result empty.
  if (second_threw) std::rethrow_exception(second_threw);
  // The first half's failure goes first, as one pass from the start would have met it first.
  if (!*first) return std::move(*first);
  if (!*second) return std::move(*second);
  // Joining needs the length of the second part, by which the first checksum is moved on.
  return do_crc32_combine(**first, **second, size - first_size);
}

}  // namespace

// Both ways give the same value, so the split affects only speed. It starts at 67108864 bytes and
// needs a second processor.
result<std::uint32_t> checksum_of(const image_reader& image, std::uint64_t size) {
  if (size < CHECKSUM_IN_TWO_FROM || qv::processor_count() < 2) return checksum_of_range(image, 0, size);
  return checksum_in_two(image, size);
}

std::string crc_mismatch_message(std::uint32_t stored, std::uint32_t computed) {
  return format_message(msg::CRC_MISMATCH, stored, computed);
}

result<void> check_image_tag(const image_reader& image) {
  // Too short to hold a tag, so this is reported as a wrong tag and not as a cut header.
  if (image.size() < 4) return fail(msg::TAG_INVALID);
  std::array<std::uint8_t, hf::format_version.offset + hf::format_version.size> head{};
  // The head is 14 bytes, up to the end of format_version, but a shorter image is read only as far
  // as it goes. That way its tag can still be judged.
  const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(image.size(), head.size()));
  QV_TRY(image.read_at(0, std::span(head).first(available)));
  const auto tag = get<std::uint32_t>(head, hf::tag);
  if (tag != BOOT_TAG && tag != LDR_TAG) return fail(msg::TAG_INVALID);
  // Only images with LDR_TAG have their format version checked. One of 10 bytes fails as
  // truncated, and a version equal to LDR_FORMAT_VER or lower passes.
  if (tag == LDR_TAG) {
    if (available < head.size()) return fail(msg::HEADER_TRUNCATED);
    if (get<std::uint32_t>(head, hf::format_version) > LDR_FORMAT_VER) return fail(msg::FORMAT_UNSUPPORTED);
  }
  return {};
}

result<void> check_image_crc(const image_reader& image) {
  // Without room for a checksum there is nothing to compare, so the mismatch message carries zeros
  // for both values.
  if (image.size() < CRC_SIZE) return fail(crc_mismatch_message(0, 0));
  const std::uint64_t body = image.size() - CRC_SIZE;
  const std::uint32_t computed = QV_TRY(checksum_of(image, body));
  std::array<std::uint8_t, CRC_SIZE> stored_bytes{};
  QV_TRY(image.read_at(body, stored_bytes));
  const auto stored = get_le<std::uint32_t>(stored_bytes, 0);
  if (stored != computed) return fail(crc_mismatch_message(stored, computed));
  return {};
}

// A wrong tag is reported without reading the whole image for its checksum.
result<void> check_image(const image_reader& image) {
  QV_TRY(check_image_tag(image));
  return check_image_crc(image);
}

// The order here is the order in which decode_layout lists the entries. Counts and offsets are
// copied from the header unchecked.
std::array<entry_group, 3> entry_groups(const loader_header& header) {
  return {{{stage_kind::k471, header.entry471_count, header.entry471_offset},
           {stage_kind::k472, header.entry472_count, header.entry472_offset},
           {stage_kind::loader, header.loader_count, header.loader_offset}}};
}

std::int32_t entry_type_of(stage_kind kind) {
  switch (kind) {
    case stage_kind::k471: return ENTRY471;
    case stage_kind::k472: return ENTRY472;
    case stage_kind::loader: return ENTRYLOADER;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

// Lays the three tables one after another right behind the header. With counts 2, 1 and 3, the 472
// table starts at HEAD_SIZE + 2 * ENTRY_SIZE and the loader table at HEAD_SIZE + 3 * ENTRY_SIZE.
// Each count must be at most 255, as the header keeps it in one byte. The entry size fields are
// left to the caller.
void set_entry_groups(loader_header& header, std::size_t count_471, std::size_t count_472, std::size_t loader_count) {
  header.entry471_count = static_cast<std::uint8_t>(count_471);
  header.entry472_count = static_cast<std::uint8_t>(count_472);
  header.loader_count = static_cast<std::uint8_t>(loader_count);
  header.entry471_offset = HEAD_SIZE;
  header.entry472_offset = static_cast<std::uint32_t>(HEAD_SIZE + ENTRY_SIZE * count_471);
  header.loader_offset = static_cast<std::uint32_t>(header.entry472_offset + ENTRY_SIZE * count_472);
}

result<image_layout> decode_layout(const image_reader& image) {
  if (image.size() < HEAD_SIZE + CRC_SIZE) return fail(msg::HEADER_TRUNCATED);
  const std::uint64_t body = image.size() - CRC_SIZE;
  std::array<std::uint8_t, HEAD_SIZE> head{};
  QV_TRY(image.read_at(0, head));
  image_layout layout;
  layout.header = decode_header(head);
  const auto groups = entry_groups(layout.header);
  layout.entries.reserve(std::size_t{groups[0].count} + groups[1].count + groups[2].count);
  for (const auto& k : groups) {
    // Computed in 64 bits, since an offset near 0xFFFFFFFF plus the table's size would wrap in 32
    // bits and seem to fit.
    const std::uint64_t end = std::uint64_t{k.offset} + std::uint64_t{k.count} * ENTRY_SIZE;
    // The trailing checksum is not part of the body, so a table reaching into it is refused. An
    // empty group is held to this too: its offset may not lie beyond the body.
    if (end > body) return fail(msg::ENTRY_TABLE_OUT_OF_RANGE);
    byte_vector table(std::size_t{k.count} * ENTRY_SIZE);
    QV_TRY(image.read_at(k.offset, table));
    for (std::size_t i = 0; i < k.count; ++i) {
      const auto bytes = std::span<const std::uint8_t>(table).subspan(i * ENTRY_SIZE).first<ENTRY_SIZE>();
      // The entry's own position in the image is kept beside its content, so that it can later be
      // patched in place.
      layout.entries.push_back({k.kind, k.offset + i * ENTRY_SIZE, decode_entry(bytes)});
    }
  }
  return layout;
}

// The temporary reader lives until the call returns, which is long enough because the results hold
// no reference to it.
result<void> check_image_tag(std::span<const std::uint8_t> image) { return check_image_tag(memory_image(image)); }
result<void> check_image_crc(std::span<const std::uint8_t> image) { return check_image_crc(memory_image(image)); }
result<void> check_image(std::span<const std::uint8_t> image) { return check_image(memory_image(image)); }
result<image_layout> decode_layout(std::span<const std::uint8_t> image) { return decode_layout(memory_image(image)); }

// Call this after the last change to the image, as any later change to the body makes the checksum
// stale. The final CRC_SIZE bytes are overwritten in place and do not enter the sum.
void renew_crc(std::span<std::uint8_t> image) {
  put_le<std::uint32_t>(image, image.size() - CRC_SIZE, crc_of_body(image));
}

}  // namespace ldr
