/*
 * Matches the stages of two loader images and says for each whether it stayed the same, changed,
 * went or came, together with the header fields that differ. Each image is first planned as unpack
 * would do it, and its stages get keys that the other image is searched by. A pair with equal keys
 * is then read in step, compared as stored and, after deciphering, as content. Failures of
 * planning or reading end the comparison, while differences are only recorded in the result.
 */
#include "image_compare.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "cipher.h"
#include "le_codec.h"
#include "unpack_plan.h"

namespace ldr {
namespace {

// Stages are read side by side in pieces of whole sectors, so that a loader stage's cipher runs on.
constexpr std::size_t COMPARE_PIECE_SIZE = std::size_t{64} << 10;
static_assert(COMPARE_PIECE_SIZE % SECTOR_SIZE == 0);

// Both headers are encoded again and compared as bytes, so one loop over the field table serves
// fields of every width.
std::vector<header_difference> header_differences(const loader_header& first, const loader_header& second) {
  const auto a = encode_header(first), b = encode_header(second);
  std::vector<header_difference> differences;
  for (const auto& field : header_fields()) {
    const auto at = static_cast<std::ptrdiff_t>(field.offset), end = at + static_cast<std::ptrdiff_t>(field.size);
    if (std::equal(a.begin() + at, a.begin() + end, b.begin() + at)) continue;
    header_difference difference{field.name, std::nullopt, std::nullopt, field.size};
    // Only fields that fit 64 bits get values; the 56 reserved bytes are reported by name and size
    // alone.
    if (field.size <= sizeof(std::uint64_t)) {
      std::uint64_t x = 0, y = 0;
      // Starts at the highest byte because the fields are little-endian: bytes 34 12 give 0x12
      // first, then 0x1234.
      for (std::size_t i = field.size; i-- > 0;) {
        x = (x << 8) | a[field.offset + i];
        y = (y << 8) | b[field.offset + i];
      }
      difference.first = x;
      difference.second = y;
    }
    differences.push_back(difference);
  }
  return differences;
}

// One image, checked and planned as unpack plans it.
struct compared_image {
  // Held by reference, so the reader must outlive this object.
  const image_reader& reader;
  loader_header header;
  unpack_plan plan;
};

// Planning comes first, so its failure is returned before the header is read for comparison.
result<compared_image> read_compared(const image_reader& image) {
  auto plan = QV_TRY(plan_unpack(image, HOST_NAME_RULES));
  std::array<std::uint8_t, HEAD_SIZE> head;
  QV_TRY(image.read_at(0, head));
  return compared_image{image, decode_header(head), std::move(plan)};
}

// Compares one stage of each image: stored bytes first, then the content they decipher to.
result<stage_comparison> compare_stage(const compared_image& a, const unpack_file& x, const compared_image& b,
                                       const unpack_file& y, stage_comparison compared) {
  // One cipher per image lives through the whole loop, since a piece may continue the cipher state
  // of the piece before it. Creating them inside the loop would restart that state.
  stage_cipher cipher_a(x.kind, a.plan.plain_471_472), cipher_b(y.kind, b.plan.plain_471_472);
  byte_vector stored_a(COMPARE_PIECE_SIZE), stored_b(COMPARE_PIECE_SIZE), content_a, content_b;
  bool stored_same = x.size == y.size;
  const std::uint64_t common = std::min(x.size, y.size);
  for (std::uint64_t at = 0; at < common;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(COMPARE_PIECE_SIZE, common - at));
    const auto piece_a = std::span(stored_a).first(size), piece_b = std::span(stored_b).first(size);
    QV_TRY(a.reader.read_at(x.offset + at, piece_a));
    QV_TRY(b.reader.read_at(y.offset + at, piece_b));
    // Once false it stays false, and later pieces are no longer compared as stored.
    stored_same = stored_same && std::equal(piece_a.begin(), piece_a.end(), piece_b.begin());
    // Deciphering works in place, so it gets copies, and both copies are always deciphered to keep
    // the two ciphers in step with their stages.
    content_a.assign(piece_a.begin(), piece_a.end());
    content_b.assign(piece_b.begin(), piece_b.end());
    cipher_a.apply(content_a);
    cipher_b.apply(content_b);
    const auto mismatch = std::mismatch(content_a.begin(), content_a.end(), content_b.begin());
    if (mismatch.first != content_a.end()) {
      compared.change = stage_change::content_differs;
      // The mismatch counts from the start of the piece: index 10 in the piece at 65536 is byte
      // 65546 of the stage.
      compared.differs_at = at + static_cast<std::uint64_t>(mismatch.first - content_a.begin());
      return compared;
    }
    at += size;
  }
  // Here the shorter content is a prefix of the longer, so they part where the shorter ends: sizes
  // 1000 and 1200 differ at 1000.
  if (x.size != y.size) {
    compared.change = stage_change::content_differs;
    compared.differs_at = common;
  } else {
    compared.change = stored_same ? stage_change::same : stage_change::stored_differently;
  }
  return compared;
}

using stage_key = std::tuple<stage_kind, std::string, std::size_t>;

// Each file's key: its kind, its name, and how many files of that kind and name come before it.
std::vector<stage_key> keys_of(const unpack_plan& plan) {
  // Counts the files seen so far per kind and name. Two loader files of one name get positions 0
  // and 1, which keeps the keys of one plan unique.
  std::map<std::pair<stage_kind, std::string>, std::size_t> seen;
  std::vector<stage_key> keys;
  for (const auto& file : plan.files) keys.emplace_back(file.kind, file.stage_name, seen[{file.kind, file.stage_name}]++);
  return keys;
}

stage_comparison comparison_of(const stage_key& key, stage_change change) {
  return {std::get<0>(key), std::get<1>(key), std::get<2>(key), change, 0};
}

}  // namespace

// Header differences do not count here, and an empty stage list gives true.
bool image_comparison::same_content() const {
  return std::all_of(stages.begin(), stages.end(), [](const stage_comparison& s) {
    return s.change == stage_change::same || s.change == stage_change::stored_differently;
  });
}

result<image_comparison> compare_images(const image_reader& first, const image_reader& second) {
  const auto a = QV_TRY(read_compared(first));
  const auto b = QV_TRY(read_compared(second));
  image_comparison comparison{header_differences(a.header, b.header), {}};
  const auto keys_a = keys_of(a.plan), keys_b = keys_of(b.plan);
  std::map<stage_key, std::size_t> index_b;
  // Unique keys mean that no entry overwrites another; the index also addresses the plan's files,
  // which are in the same order.
  for (std::size_t j = 0; j < keys_b.size(); ++j) index_b[keys_b[j]] = j;
  std::vector<bool> matched(keys_b.size(), false);
  for (std::size_t i = 0; i < keys_a.size(); ++i) {
    const auto found = index_b.find(keys_a[i]);
    if (found == index_b.end()) {
      comparison.stages.push_back(comparison_of(keys_a[i], stage_change::removed));
      continue;
    }
    matched[found->second] = true;
    // The change passed in is a placeholder that compare_stage replaces on each successful return.
    comparison.stages.push_back(QV_TRY(compare_stage(a, a.plan.files[i], b, b.plan.files[found->second],
                                                     comparison_of(keys_a[i], stage_change::same))));
  }
  for (std::size_t j = 0; j < keys_b.size(); ++j) {
    if (!matched[j]) comparison.stages.push_back(comparison_of(keys_b[j], stage_change::added));
  }
  return comparison;
}

}  // namespace ldr
