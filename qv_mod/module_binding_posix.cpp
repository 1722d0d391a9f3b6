#include "module_binding.h"

namespace qv {

// The system's loader bound the module (the program's run path leads to it) before main.
result<void> bind_cipher_module() { return {}; }

}  // namespace qv
