#pragma once
// The moment the program started, for the elapsed time that pack reports.
namespace ldr {

// Records the start; the first call wins. main calls it first thing.
void mark_program_start();
// Seconds since mark_program_start (or since the first call of either function).
double seconds_since_program_start();

}  // namespace ldr
