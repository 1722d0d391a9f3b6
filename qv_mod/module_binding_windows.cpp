// qv_mod.dll, loaded by ldrmux.exe itself: from the program's own directory and nowhere else (a
// qv_mod.dll planted in the working directory or on PATH is never picked), its own imports from
// the system directory only.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "message_text.h"
#include "module_binding.h"
#include "qv_mod.h"
#include "utf16.h"

namespace qv {
namespace {

constexpr wchar_t MODULE_FILE_NAME[] = L"qv_mod.dll";
constexpr std::size_t LONGEST_MODULE_PATH = 32767;  // UTF-16 units in any Windows path

using crc32_function = std::uint32_t (*)(const unsigned char*, std::size_t, std::uint32_t);
using crc32_combine_function = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint64_t);
using rc4_function = void (*)(const unsigned char*, unsigned char*, std::size_t);
using rc4_start_function = void (*)(qv_rc4_stream*);
using rc4_next_function = void (*)(qv_rc4_stream*, const unsigned char*, unsigned char*, std::size_t);

// The module's functions, resolved all at once by bind_cipher_module, before any of them is called.
struct module_functions {
  crc32_function crc32 = nullptr;
  crc32_combine_function crc32_combine = nullptr;
  rc4_function rc4 = nullptr;
  rc4_start_function rc4_start = nullptr;
  rc4_next_function rc4_next = nullptr;
};
module_functions bound;

// The file of this program ("C:\tools\ldrmux.exe"); empty when the system cannot say.
std::filesystem::path program_file() {
  std::wstring name(MAX_PATH, L'\0');
  while (name.size() <= LONGEST_MODULE_PATH) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) return name.substr(0, length);
    name.resize(name.size() * 2);  // cut short: the path is longer than the buffer
  }
  return {};
}

// The system's text for an error, without the full stop and line break it ends in; a "%1" in it
// stands for the module's file.
std::string system_reason(DWORD code, const std::filesystem::path& module) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? utf8_from_utf16(std::wstring_view(text, length)) : "error " + std::to_string(code);
  ::LocalFree(text);
  reason.erase(reason.find_last_not_of(" .\r\n") + 1);
  if (const auto insert = reason.find("%1"); insert != std::string::npos) {
    reason.replace(insert, 2, utf8_from_utf16(module.filename().native()));
  }
  return reason;
}

// The function `name` of the module as a pointer of type F; nothing when the module lacks it.
template <typename F>
bool resolve(HMODULE module, const char* name, F& function) {
  const FARPROC address = ::GetProcAddress(module, name);
  // Through the generic function pointer type, which converts to any other without a warning.
  function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
  return address != nullptr;
}

}  // namespace

result<void> bind_cipher_module() {
  const std::filesystem::path program = program_file();
  const std::filesystem::path module = program.parent_path() / MODULE_FILE_NAME;
  const auto failure = [&](const std::string& reason) {
    return fail("cannot load the cipher module " + utf8_from_utf16(MODULE_FILE_NAME) + " beside " +
                shown(program.filename()) + " (" + shown(module) + "): " + reason);
  };
  // A full path loads that file alone; its own imports come from its directory and the system's.
  const HMODULE loaded =
      ::LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (loaded == nullptr) return failure(system_reason(::GetLastError(), module));
  for (const auto& [name, found] : {std::pair{"crc32", resolve(loaded, "crc32", bound.crc32)},
                                    std::pair{"crc32_combine", resolve(loaded, "crc32_combine", bound.crc32_combine)},
                                    std::pair{"rc4", resolve(loaded, "rc4", bound.rc4)},
                                    std::pair{"rc4_start", resolve(loaded, "rc4_start", bound.rc4_start)},
                                    std::pair{"rc4_next", resolve(loaded, "rc4_next", bound.rc4_next)}}) {
    if (!found) return failure(std::string("it has no function ") + name);
  }
  return {};
}

}  // namespace qv

// The functions of qv_mod.h, as ldrmux.exe calls them: into the module bound above.
extern "C" {

std::uint32_t crc32(const unsigned char* buf, std::size_t len, std::uint32_t init) {
  return qv::bound.crc32(buf, len, init);
}

std::uint32_t crc32_combine(std::uint32_t crc1, std::uint32_t crc2, std::uint64_t len2) {
  return qv::bound.crc32_combine(crc1, crc2, len2);
}

void rc4(const unsigned char* in, unsigned char* out, std::size_t len) { qv::bound.rc4(in, out, len); }

void rc4_start(qv_rc4_stream* stream) { qv::bound.rc4_start(stream); }

void rc4_next(qv_rc4_stream* stream, const unsigned char* in, unsigned char* out, std::size_t len) {
  qv::bound.rc4_next(stream, in, out, len);
}

}  // extern "C"
