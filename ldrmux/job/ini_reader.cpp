#include "ini_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ascii_case.h"
#include "message_format.h"

namespace ldr {
namespace {

constexpr const char* DEFAULT_SECTION = "DEFAULT";
// References within references are followed this deep; deeper means a reference loop.
constexpr int MAX_REFERENCE_DEPTH = 10;
// Bounds on one value, so that a few lines of references cannot expand without end.
constexpr std::size_t MAX_REFERENCES = 1000;
constexpr std::size_t MAX_VALUE_SIZE = 64 * 1024;

// The blanks around keys and values: space, tab, form feed, vertical tab.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::size_t indent_of(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && is_blank(line[indent])) ++indent;
  return indent;
}

std::string_view trim(std::string_view text) {
  text.remove_prefix(indent_of(text));
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where the name of a key line ends: at its first '=' or ':'; npos when it has neither.
std::size_t key_separator(std::string_view line) {
  const std::size_t equals = line.find('=');
  return line.substr(0, equals).find(':') != std::string_view::npos ? line.find(':') : equals;
}

// Key names compare in ASCII letter case only, whatever the locale.
std::string lower(std::string_view text) { return qv::ascii_lower(std::string(text)); }

// The text a line at a time, without copying it. Lines end at "\r\n", "\n" or "\r", so files from
// any system read alike. Both ends are found with a search for one character, and the next line
// feed is remembered across lines, so that the text is scanned once whatever its line ends.
class line_reader {
 public:
  explicit line_reader(std::string_view text) : text_(text), line_feed_(text.find('\n')) {}

  // The next line without its end; false after the last line.
  bool next(std::string_view& line) {
    if (start_ >= text_.size()) return false;
    if (line_feed_ != std::string_view::npos && line_feed_ < start_) line_feed_ = text_.find('\n', start_);
    const std::size_t limit = std::min(line_feed_, text_.size());
    const std::size_t end = std::min(text_.substr(0, limit).find('\r', start_), limit);
    line = text_.substr(start_, end - start_);
    start_ = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t line_feed_;  // the first line feed at or after start_, or npos
};

std::string line_error(std::size_t number, const std::string& what) {
  return format_message("line %zu: %s", number, what.c_str());
}

std::string key_error(const std::string& section, const std::string& key, const std::string& what) {
  return format_message("key %s in section [%s] %s", key.c_str(), section.c_str(), what.c_str());
}

}  // namespace

result<ini_reader> ini_reader::parse(std::string_view text) {
  ini_reader ini;
  key_map* keys = nullptr;  // the section being read; none before the first header
  std::string section;
  bool default_seen = false;
  // The key whose value the following deeper-indented lines continue.
  std::string* continued = nullptr;
  std::size_t key_indent = 0;
  std::size_t blank_lines = 0;  // blank lines inside a continued value are kept

  line_reader lines(text);
  std::string_view line;
  for (std::size_t number = 1; lines.next(line); ++number) {
    const std::size_t indent = indent_of(line);
    const std::string_view content = trim(line.substr(indent));
    if (content.empty()) {
      if (continued != nullptr) ++blank_lines;
      continue;
    }
    if (content.front() == '#' || content.front() == ';') continue;
    // The system would end a path at a NUL while messages show all of it: no value holds one.
    if (content.find('\0') != std::string_view::npos) return fail(line_error(number, "holds a NUL character"));

    if (continued != nullptr && indent > key_indent) {
      continued->append(blank_lines + 1, '\n');
      continued->append(content);
      blank_lines = 0;
      continue;
    }
    continued = nullptr;
    blank_lines = 0;

    if (content.size() > 2 && content.front() == '[' && content.back() == ']') {
      section = std::string(content.substr(1, content.size() - 2));
      const bool is_default = section == DEFAULT_SECTION;
      const auto [slot, added] = is_default ? std::pair{ini.sections_.end(), !default_seen} : ini.sections_.try_emplace(section);
      if (!added) return fail(line_error(number, "duplicate section [" + escaped(section) + "]"));
      default_seen = default_seen || is_default;
      keys = is_default ? &ini.defaults_ : &slot->second;
      continue;
    }
    if (keys == nullptr) return fail(line_error(number, "text before the first section header"));

    const std::size_t separator = key_separator(content);
    const std::string_view key = separator == std::string_view::npos ? std::string_view{} : trim(content.substr(0, separator));
    if (key.empty()) {
      return fail(line_error(number, "not a section header, a comment or a key with '=' or ':'"));
    }
    const auto [slot, added] = keys->try_emplace(lower(key), trim(content.substr(separator + 1)));
    if (!added) {
      return fail(line_error(number, "duplicate key " + escaped(std::string(key)) + " in section [" + escaped(section) + "]"));
    }
    continued = &slot->second;
    key_indent = indent;
  }
  return ini;
}

bool ini_reader::has_section(const std::string& section) const { return sections_.contains(section); }

const ini_reader::key_map* ini_reader::section_keys(const std::string& section) const {
  if (section == DEFAULT_SECTION) return &defaults_;
  const auto found = sections_.find(section);
  return found == sections_.end() ? nullptr : &found->second;
}

const std::string* ini_reader::raw_value(const key_map& keys, const std::string& key) const {
  const std::string name = lower(key);
  if (const auto found = keys.find(name); found != keys.end()) return &found->second;
  if (const auto found = defaults_.find(name); found != defaults_.end()) return &found->second;
  return nullptr;
}

struct ini_reader::lookup {
  const key_map& keys;
  const std::string& section;
  const std::string& key;
  std::size_t references = 0;
};

result<std::string> ini_reader::expand(lookup& read, const std::string& raw, int depth) const {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // The text up to the next '%' as it is, in one piece.
    const std::size_t percent = raw.find('%', i);
    value.append(raw, i, percent == std::string::npos ? std::string::npos : percent - i);
    if (percent == std::string::npos) break;
    i = percent;
    if (raw.compare(i, 2, "%%") == 0) {
      value += '%';
      ++i;
      continue;
    }
    const auto close = raw.compare(i, 2, "%(") == 0 ? raw.find(')', i + 2) : std::string::npos;
    if (close == std::string::npos || close == i + 2 || raw.compare(close, 2, ")s") != 0) {
      return fail(key_error(read.section, read.key, "has a '%' that is neither '%%' nor a reference '%(key)s'"));
    }
    const std::string name = raw.substr(i + 2, close - i - 2);
    const std::string* referenced = raw_value(read.keys, name);
    if (referenced == nullptr) {
      return fail(key_error(read.section, read.key, "refers to missing key " + escaped(name)));
    }
    if (depth >= MAX_REFERENCE_DEPTH) {
      return fail(key_error(read.section, read.key, "has references nested too deeply"));
    }
    if (++read.references > MAX_REFERENCES) {
      return fail(key_error(read.section, read.key, "has too many references"));
    }
    auto expanded = expand(read, *referenced, depth + 1);
    if (!expanded) return expanded;
    value += *expanded;
    if (value.size() > MAX_VALUE_SIZE) return fail(key_error(read.section, read.key, "expands too far"));
    i = close + 1;
  }
  return value;
}

result<std::optional<std::string>> ini_reader::find(const std::string& section, const std::string& key) const {
  const key_map* keys = section_keys(section);
  if (keys == nullptr) return std::nullopt;
  const std::string* raw = raw_value(*keys, key);
  if (raw == nullptr) return std::nullopt;
  lookup read{*keys, section, key};
  return expand(read, *raw, 0);
}

result<std::string> ini_reader::get(const std::string& section, const std::string& key) const {
  if (section_keys(section) == nullptr) return fail("no section [" + section + "]");
  auto value = QV_TRY(find(section, key));
  if (!value) return fail("no key " + key + " in section [" + section + "]");
  return std::move(*value);
}

result<long long> ini_reader::get_integer(const std::string& section, const std::string& key) const {
  const auto value = QV_TRY(get(section, key));
  const std::string_view text = trim(value);
  const std::size_t sign = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  const bool well_formed = text.size() > sign && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(sign), text.end(),
                                                             [](unsigned char c) { return std::isdigit(c) != 0; });
  if (!well_formed) return fail(key_error(section, key, "is not an integer: " + escaped(value)));
  // from_chars takes a '-' but no '+'.
  const std::string_view number_text = text.starts_with('+') ? text.substr(1) : text;
  long long number = 0;
  if (std::from_chars(number_text.data(), number_text.data() + number_text.size(), number).ec != std::errc{}) {
    return fail(key_error(section, key, "is out of range: " + escaped(value)));
  }
  return number;
}

result<std::optional<bool>> ini_reader::find_yes_no(const std::string& section, const std::string& key) const {
  const auto value = QV_TRY(find(section, key));
  if (!value) return std::nullopt;
  const std::string word = lower(trim(*value));
  for (const char* yes : {"1", "yes", "true", "on"}) {
    if (word == yes) return true;
  }
  for (const char* no : {"0", "no", "false", "off"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

}  // namespace ldr
