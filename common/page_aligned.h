#pragma once
// Buffers that file data is read into or written from start at a page boundary. A large
// std::vector<std::uint8_t> starts 16 bytes past one (the allocator's own header), and the kernel's
// copy of page-aligned file data into such a buffer ran several times slower than into one that
// starts at the boundary.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qv {

inline constexpr std::size_t PAGE_ALIGNMENT = 4096;

template <class T>
struct page_aligned_allocator {
  using value_type = T;

  page_aligned_allocator() = default;
  template <class U>
  constexpr page_aligned_allocator(const page_aligned_allocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{PAGE_ALIGNMENT}));
  }
  void deallocate(T* p, std::size_t /*n*/) noexcept { ::operator delete(p, std::align_val_t{PAGE_ALIGNMENT}); }

  template <class U>
  bool operator==(const page_aligned_allocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// A piece buffer: the bytes of a file between a read and a write.
using page_aligned_bytes = std::vector<std::uint8_t, page_aligned_allocator<std::uint8_t>>;

}  // namespace qv
