#pragma once
// How ldrmux reaches the checksum and cipher module whose functions qv_mod.h declares.
//
// On Linux the system's loader binds the module before the program starts, found through the
// program's run path, and a missing module stops the program there with the loader's own message.
// On Windows the loader would stop ldrmux.exe as silently (a bare exit status), so the program
// loads qv_mod.dll itself, from its own directory only, and the functions of qv_mod.h call into
// what it resolved: a missing or broken module becomes a failure that the program reports.
#include "result.h"

namespace qv {

// Makes the module's functions callable. Called once, before the first of them; fails with the
// module's file and the system's reason.
result<void> bind_cipher_module();

}  // namespace qv
