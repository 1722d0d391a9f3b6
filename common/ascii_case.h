#pragma once
// Letter case of ASCII text, the one way both programs fold it: command words, option names, INI
// sections and keys, chip names, stage and file names. Bytes outside A-Z and a-z, UTF-8 sequences
// among them, are never changed, whatever the user's locale.
#include <algorithm>
#include <string>
#include <string_view>

namespace qv {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return ascii_lower(c); });
  return text;
}

inline std::string ascii_upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return ascii_upper(c); });
  return text;
}

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

inline bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qv
