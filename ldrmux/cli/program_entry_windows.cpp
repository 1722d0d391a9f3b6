#include <windows.h>
// after windows.h, which they need
#include <io.h>
#include <shellapi.h>

#include <fcntl.h>

#include <cstdio>

#include "program_entry.h"
#include "utf16.h"

namespace ldr {

// The narrow argv of the C runtime holds the arguments in the system's 8-bit code page, which
// loses every character outside it (a stage named in Chinese on a Western system); the UTF-16
// command line holds them all.
program_entry::program_entry(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    arguments_.assign(argv + 1, argv + argc);
  } else {
    for (int i = 1; i < count; ++i) arguments_.push_back(qv::utf8_from_utf16(wide[i]));
    ::LocalFree(wide);
  }
  // The same bytes as on other systems: "\n" line ends, not the "\r\n" of text-mode streams.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // A console shows the UTF-8 messages as text only when told they are UTF-8 (0: no console).
  console_code_page_ = ::GetConsoleOutputCP();
  if (console_code_page_ != 0) ::SetConsoleOutputCP(CP_UTF8);
}

program_entry::~program_entry() {
  std::fflush(stdout);
  if (console_code_page_ != 0) ::SetConsoleOutputCP(console_code_page_);
}

}  // namespace ldr
