/*
 * Keeps the start time in a function-local static, set by whichever function is called first;
 * later calls measure from it.
 */
#include "program_clock.h"

#include <chrono>

namespace ldr {
namespace {

std::chrono::steady_clock::time_point start_time() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

void mark_program_start() { start_time(); }

double seconds_since_program_start() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time()).count();
}

}  // namespace ldr
