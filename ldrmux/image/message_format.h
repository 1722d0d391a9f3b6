#pragma once
// The message lines of ldrmux as text: fixed message texts filled in, and texts from outside made
// safe to show on one line. Printing them is the command line's business.
#include <string>

#include "message_text.h"

namespace ldr {

// MinGW checks "printf" formats against the system's msvcrt; the C99 formats of its own C library
// (__USE_MINGW_ANSI_STDIO) are "gnu_printf".
#ifdef __MINGW32__
#define LDR_PRINTF_FORMAT gnu_printf
#else
#define LDR_PRINTF_FORMAT printf
#endif

// printf-style formatting of a fixed message text.
std::string format_message(const char* format, ...) __attribute__((format(LDR_PRINTF_FORMAT, 1, 2)));

// A text from outside (an argument, a path from a job file, a stage name from an image) made safe
// to print on one line: control characters are escaped.
inline std::string escaped(const std::string& text) { return qv::escape_for_message(text); }

// Steps that commands share, as a failure names them on its way out.
inline std::string checking_step(const std::string& image) { return "checking the image " + escaped(image); }
inline std::string writing_step(const std::string& image) { return "writing the new image " + escaped(image); }

}  // namespace ldr
