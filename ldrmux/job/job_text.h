#pragma once
// The text of a job file as the editors that write job files save it: UTF-8 with or without a
// byte-order mark (Notepad's "UTF-8 with BOM"), or UTF-16 in either byte order behind its
// byte-order mark (PowerShell 5's `>`, Notepad's "UTF-16").
#include <cstdint>
#include <span>
#include <string>

namespace ldr {

// The file's bytes as UTF-8 text: a UTF-8 byte-order mark is dropped, UTF-16 behind its mark is
// converted (U+FFFD in place of an unpaired surrogate or an odd last byte), and any other bytes
// are kept as they are.
std::string job_file_text(std::span<const std::uint8_t> bytes);

}  // namespace ldr
