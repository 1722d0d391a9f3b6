#pragma once
// Builds loader images in memory from a readable description, independently of the pack
// command, so that readers can be tested on images of any shape (hostile ones included).
#include <string>
#include <vector>

#include "image_format.h"
#include "test_support.h"

namespace ldr::test {

struct stage_description {
  stage_kind kind;
  std::string name;
  byte_vector content;  // the stage file; it is padded to a multiple of 2048 and enciphered
};

struct image_description {
  std::uint32_t tag = BOOT_TAG;
  std::uint32_t version = 0x120;
  std::int32_t chip = 0x37303835;
  std::uint8_t rc4_flag = 0;
  std::uint8_t rc4_471_flag = 0;
  std::vector<stage_description> stages;  // in any order; they are laid out 471, 472, loader
};

// The image the description gives: header, entries, padded and enciphered stages, checksum.
byte_vector build_image(const image_description& description);

// The stage content as an unpack gives it back: padded with zeros to a multiple of 2048.
byte_vector padded(const byte_vector& content);

}  // namespace ldr::test
