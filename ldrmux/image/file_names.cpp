/*
 * Judges names and paths as plain text under the rule set passed in, so the Windows rules can be
 * applied on any host and no file is looked up. A stage name first passes the tests common to both
 * systems, then on Windows those for refused characters and device names.
 */
#include "file_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "ascii_case.h"
#include "message_text.h"

namespace ldr {
namespace {

constexpr std::string_view WINDOWS_REFUSED_CHARACTERS = "<>:\"|?*";
// COM and LPT with any digit Windows takes as one: 0 to 9 and the superscripts ¹, ² and ³.
constexpr auto WINDOWS_DEVICE_NAMES = std::to_array<std::string_view>({
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM0", "COM1", "COM2", "COM3", "COM4", "COM5",
    "COM6", "COM7", "COM8", "COM9", "COM¹",   "COM²",    "COM³", "LPT0", "LPT1", "LPT2", "LPT3", "LPT4",
    "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",   "LPT¹",    "LPT²", "LPT³",
});

// For "nul .txt" the base is "NUL " and, once the blank is dropped, "NUL", which is refused.
bool is_windows_device_name(std::string_view name) {
  // The device part is what comes before the first dot, trailing blanks ignored, in any letter case.
  std::string base = qv::ascii_upper(std::string(name.substr(0, name.find('.'))));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return std::find(WINDOWS_DEVICE_NAMES.begin(), WINDOWS_DEVICE_NAMES.end(), base) != WINDOWS_DEVICE_NAMES.end();
}

// The byte comes in unsigned: as a negative signed char, a UTF-8 byte would count as below 0x20.
bool is_windows_refused(unsigned char c) {
  return c < 0x20 || WINDOWS_REFUSED_CHARACTERS.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

char preferred_separator(name_rules rules) { return rules == name_rules::windows ? '\\' : '/'; }

bool ends_with_separator(std::string_view path, name_rules rules) {
  if (path.empty()) return false;
  return path.back() == preferred_separator(rules) || (rules == name_rules::windows && path.back() == '/');
}

std::string_view directory_part(std::string_view path, name_rules rules) {
  // On Windows "C:a" gives "C:" and "out/a" gives "out/".
  const std::size_t last = path.find_last_of(rules == name_rules::windows ? "/\\:" : "/");
  return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}

bool is_usable_stage_name(std::string_view name, name_rules rules) {
  // The test is made on the name with its extension, as the file will be called.
  if (name.empty() || !qv::is_safe_file_name(std::string(name) + ".bin")) return false;
  if (rules == name_rules::posix) return true;
  return std::none_of(name.begin(), name.end(), [](char c) { return is_windows_refused(static_cast<unsigned char>(c)); }) &&
         !is_windows_device_name(name);
}

}  // namespace ldr
