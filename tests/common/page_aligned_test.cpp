#include "page_aligned.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool at_page_boundary(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % qv::PAGE_ALIGNMENT == 0; }

// Small and large sizes (the allocator of std::vector puts large blocks 16 bytes past a page), also
// after the buffer grew and with other allocations in between.
TEST(PageAligned, BuffersStartAtAPageBoundary) {
  std::vector<qv::page_aligned_bytes> held;
  for (const std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{4096}, std::size_t{128} << 10,
                                 std::size_t{1} << 20, (std::size_t{1} << 20) + 3}) {
    held.emplace_back(size);
    EXPECT_TRUE(at_page_boundary(held.back().data())) << size;
    held.back().resize(size * 3);
    EXPECT_TRUE(at_page_boundary(held.back().data())) << size * 3;
  }
}

}  // namespace
