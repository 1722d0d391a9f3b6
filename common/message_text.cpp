#include "message_text.h"

#include "path_text.h"
#include "unicode_text.h"

namespace qv {
namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_hex_escape(std::string& out, unsigned char c) {
  out += "\\x";
  out += HEX[c >> 4];
  out += HEX[c & 15];
}

// A character that must not reach a terminal or a file name raw: a C1 control (U+0080 to U+009F)
// or an invisible format character.
bool is_hidden_character(char32_t c) { return (c >= 0x80 && c < 0xA0) || is_format_character(c); }

}  // namespace

std::string quoted_for_message(std::string_view text) { return "\"" + escape_for_message(text) + "\""; }

std::string escape_for_message(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7F) {
        append_hex_escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const auto character = decode_utf8(text.substr(i));
    const std::size_t length = character ? character->length : 0;
    if (length == 0 || is_hidden_character(character->code_point)) {
      // One byte at a time: a C1 control or a format character is its bytes escaped, a stray byte
      // its one.
      const std::size_t n = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < n; ++k) append_hex_escape(out, static_cast<unsigned char>(text[i + k]));
      i += n;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string shown(const std::filesystem::path& path) { return escape_for_message(utf8_from_path(path)); }

bool is_safe_file_name(std::string_view name) {
  constexpr std::size_t NAME_LIMIT = 255;
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_LIMIT) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    const auto character = decode_utf8(name.substr(i));
    if (character && is_hidden_character(character->code_point)) return false;
    i += character ? character->length : 1;
  }
  return true;
}

}  // namespace qv
