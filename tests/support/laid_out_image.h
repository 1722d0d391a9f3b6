#pragma once
// Loader images laid out at will, as no pack writes them but a reader must take them: the stage
// data stored in any order and the entry table before or after it. Built from a readable
// description, like image_builder.h.
#include <cstddef>
#include <vector>

#include "image_builder.h"

namespace ldr::test {

struct laid_out_description {
  // In table order, grouped by kind as the header counts them: 471, then 472, then loader stages.
  std::vector<stage_description> stages;
  // Indices into `stages`, in the order their data is stored; every stage once.
  std::vector<std::size_t> data_order;
  bool table_after_data = false;  // the entry table after the stage data instead of before it
};

// The image: the header, the stages padded and enciphered as their kinds are, one after the other
// in `data_order`, the entry table where asked, the checksum.
byte_vector build_laid_out_image(const laid_out_description& description);

}  // namespace ldr::test
