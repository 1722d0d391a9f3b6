#pragma once
// A check for the fuzz targets that aborts loudly (libFuzzer then keeps the input as a crash case).
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

inline void require(bool condition, const char* what) {
  if (!condition) violated(what);
}

}  // namespace fuzz
