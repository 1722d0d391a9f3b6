#pragma once
// The reader of INI-style job files.
//
// Sections in square brackets; lines of `key = value` or `key: value`; whole-line comments
// starting with '#' or ';' (a ';' or '#' inside a value is part of it); blanks around keys and
// values are ignored. Section names are case-sensitive, key names are not. Keys of the section
// `DEFAULT` count as keys of every section. A line indented deeper than the key line before it
// continues that key's value on a new line. A value may refer to another key of its section (or
// of `DEFAULT`) as %(key)s, and a percent sign is written %%; references are expanded when the
// value is asked for, so a bad '%' is an error of the key that is read.
//
// A section or key given twice, a line before the first section header, a line that is neither a
// header, a comment, a blank line nor a key with '=' or ':', and a line (other than a comment)
// holding a NUL character make the file unreadable.
// Error texts name the missing section, the missing key with its section, or the faulty line
// with its number.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ldr_types.h"

namespace ldr {

class ini_reader {
 public:
  static result<ini_reader> parse(std::string_view text);

  // True for a section given in the text (`DEFAULT` is not a section of its own).
  bool has_section(const std::string& section) const;

  // The value of a needed key, references expanded: fails naming the missing section or key.
  result<std::string> get(const std::string& section, const std::string& key) const;

  // The value of an optional key: nothing when the section or the key is absent.
  result<std::optional<std::string>> find(const std::string& section, const std::string& key) const;

  // A needed key holding an integer, with an optional sign and blanks around it.
  result<long long> get_integer(const std::string& section, const std::string& key) const;

  // An optional yes/no key: true for 1, yes, true, on; false for 0, no, false, off (any letter
  // case). Nothing when the key is absent or holds any other value.
  result<std::optional<bool>> find_yes_no(const std::string& section, const std::string& key) const;

 private:
  using key_map = std::map<std::string, std::string>;  // lower-case key name -> raw value

  const key_map* section_keys(const std::string& section) const;
  const std::string* raw_value(const key_map& keys, const std::string& key) const;
  struct lookup;  // the key being read, for expanding its references
  result<std::string> expand(lookup& read, const std::string& raw, int depth) const;

  std::map<std::string, key_map> sections_;
  key_map defaults_;
};

}  // namespace ldr
