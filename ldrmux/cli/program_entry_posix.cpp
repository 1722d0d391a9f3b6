#include "program_entry.h"

namespace ldr {

// Arguments arrive as the bytes the user typed (UTF-8 on any current system) and are kept so.
program_entry::program_entry(int argc, char** argv) : arguments_(argv + 1, argv + argc) {}

program_entry::~program_entry() = default;

}  // namespace ldr
