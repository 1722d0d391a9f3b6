#pragma once
// Two loader images side by side: the header fields that differ, and each stage matched by its
// kind, name and position among the stages of that kind and name, its content as unpack writes it
// compared with the other's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

struct header_difference {
  const char* field;                   // as the header's field table names it
  std::optional<std::uint64_t> first;  // the little-endian values; none for the reserved bytes
  std::optional<std::uint64_t> second;
  std::size_t size;                    // bytes of the field
};

enum class stage_change {
  same,                // the same stored bytes
  stored_differently,  // the same content, stored otherwise (a cipher flag flipped)
  content_differs,     // at `differs_at`
  removed,             // in the first image only
  added,               // in the second image only
};

struct stage_comparison {
  stage_kind kind;
  std::string name;
  std::size_t position;  // among the stages of this kind and name, from 0
  stage_change change;
  std::uint64_t differs_at = 0;  // the first byte of the content that differs, within the stage
};

struct image_comparison {
  std::vector<header_difference> header;
  // The first image's stages in table order, then the ones only the second has.
  std::vector<stage_comparison> stages;

  // Every stage is in both, with the same content.
  bool same_content() const;
};

// Checks both images as unpack does and compares them, reading each a piece at a time; fails with
// the first image's failure, then the second's.
result<image_comparison> compare_images(const image_reader& first, const image_reader& second);

}  // namespace ldr
