/*
 * Turns partition records into a line-based script and reads such a script back. LayoutScriptText
 * writes three headers and then a row per record in order; ParseLayoutScript takes the text line
 * by line, handles the headers itself and hands what follows a row's colon to RowFields. Records
 * hold bytes and the script holds sectors, so SectorsText and SectorsValue convert at the border,
 * as Escaped and Unescaped do for names and the device. The row helpers know no line number; the
 * parser adds it to their errors. DeviceOfCmdline works apart from the script, on a CMDLINE line.
 */
#include "layout_script.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "mtdparts.h"
#include "unicode_text.h"

namespace zonewright {
namespace {

// Written and required by the same constant. The parser trims only the ends of a line before it
// compares, so "zonewright-layout:1" without the inner space is refused.
constexpr std::string_view FIRST_LINE = "zonewright-layout: 1";
constexpr std::int64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();

// The unsigned parameter keeps bytes from 0x80 up from being sign-extended into a longer number;
// the result is four characters, such as \x0A for a newline.
std::string ByteEscape(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  return buffer;
}

// Control characters count as unprintable, those from 0x80 to 0x9F included, so a newline in a
// name is written as \x0A and cannot split its row in two.
bool Printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

// `text` with '"' and '\' escaped (when `quotes`) and every byte that is not printable UTF-8 as \xNN.
std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto character = qv::decode_utf8(text.substr(i));
    if (!character || !Printable(character->code_point)) {
      // Just one byte is escaped and passed, even when a whole character was decoded. U+0085 is
      // the bytes C2 85: the first becomes \xC2, then 85 alone no longer decodes and becomes \x85.
      out += ByteEscape(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    // A backslash is doubled even where quotes need no escape, because Unescaped takes each
    // backslash it meets as the start of an escape.
    if (text[i] == '\\' || (quotes && text[i] == '"')) out += '\\';
    out += text.substr(i, character->length);
    i += character->length;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the escapes of Escaped from `text`, which starts just after an opening quote (when
// `quoted`, it ends at the closing one). Sets `end` to just after what was read.
qv::result<std::string> Unescaped(std::string_view text, bool quoted, std::size_t& end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Without `quoted` a bare quote is ordinary text and the whole of `text` is read. `end` is set
    // on success only.
    if (quoted && c == '"') {
      end = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // Both bytes of an escaped quote or backslash are consumed here, so an escaped quote does not
    // reach the test for the closing one.
    if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out += text[++i];
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      // For \x4A this is 4 * 16 + 10 = 74, the letter J. The 3 added to `i` and the loop's own
      // step pass all four characters.
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      return qv::fail("\\" + std::string(text.substr(i + 1, 1)) + " is no escape (\\\", \\\\ and \\xNN are)");
    }
  }
  if (quoted) return qv::fail("the name has no closing quote");
  end = text.size();
  return out;
}

// 4194304 bytes give 8192 sectors. The division drops a remainder, so only offsets and sizes of
// whole sectors come back unchanged.
std::string SectorsText(std::int64_t bytes) { return HexText(bytes / SECTOR_SIZE); }

std::string RowLine(const PartitionRecord& record, std::optional<std::size_t> mtd) {
  std::string line = mtd ? "mtd" + std::to_string(*mtd) : std::string("hidden");
  line += ": start=" + SectorsText(record.offset);
  line += ", size=" + (record.size < 0 ? std::string("-") : SectorsText(record.size));
  line += ", name=\"" + Escaped(record.name, true) + "\"";
  // A record without flags gets no flags field at all. The commas between flag words look like
  // those between fields; ValueEnd tells them apart when the row is read.
  const auto words = FlagWords(record.flags);
  for (std::size_t i = 0; i < words.size(); ++i) line += (i == 0 ? ", flags=" : ",") + words[i];
  return line + "\n";
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// A number of sectors: "0x" and hexadecimal digits, or decimal digits; in bytes.
qv::result<std::int64_t> SectorsValue(std::string_view key, std::string_view text) {
  // std::from_chars takes no "0x" prefix, so it is cut off first. A lone "0x" is too short to
  // count as hexadecimal and fails as a decimal number at its "x".
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? text.substr(2) : text;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  // The number must fill the whole text, so "12k" is refused, and so is "-5", since an unsigned
  // parse accepts no minus sign.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return qv::fail(std::string(key) + "=" + std::string(text) + " is not a number of sectors");
  // Compared before the multiplication, so that the product with the sector size cannot overflow.
  if (value > static_cast<std::uint64_t>(INT64_LIMIT / SECTOR_SIZE))
    return qv::fail(std::string(key) + "=" + std::string(text) + " is too large");
  return static_cast<std::int64_t>(value) * SECTOR_SIZE;
}

qv::result<PartitionFlags> FlagsValue(std::string_view text) {
  const auto flags = ParseFlagList(text);
  if (!flags) return qv::fail("flags=" + Escaped(text, false) + " is not a list of ro, lk and slc");
  return *flags;
}

// Where the value of a field that is not a name ends: at the "," before the next "key=", or at the
// line's end (the flags' own commas are followed by no "=").
std::size_t ValueEnd(std::string_view text, std::size_t from) {
  // With "ro,lk, name=..." the first comma is followed by "lk" and no "=", so the search goes on;
  // the second is followed by "name=" and ends the value.
  for (std::size_t comma = text.find(',', from); comma != std::string_view::npos; comma = text.find(',', comma + 1)) {
    std::size_t i = text.find_first_not_of(" \t", comma + 1);
    const std::size_t key = i;
    while (i != std::string_view::npos && i < text.size() && IsKeyChar(text[i])) ++i;
    if (i != std::string_view::npos && i > key && i < text.size() && text[i] == '=') return comma;
  }
  return text.size();
}

// The fields of a row line after its "mtdN:" or "hidden:".
qv::result<PartitionRecord> RowFields(std::string_view text, bool hidden) {
  // Fields may come in any order; start, size and name must each be there, flags may be absent.
  PartitionRecord record;
  record.hide = hidden;
  bool has_start = false, has_size = false, has_name = false, has_flags = false;
  std::size_t i = 0;
  while (true) {
    // find_first_not_of gives npos when only blanks are left; the minimum turns that into the end
    // of the text, which the next test expects.
    i = std::min(text.find_first_not_of(" \t", i), text.size());
    if (i == text.size()) break;
    const std::size_t key_begin = i;
    while (i < text.size() && IsKeyChar(text[i])) ++i;
    const std::string_view key = text.substr(key_begin, i - key_begin);
    if (key.empty() || i == text.size() || text[i] != '=')
      return qv::fail("\"" + Escaped(text.substr(key_begin, 16), false) + "\" is no field (start=, size=, name=, flags=)");
    ++i;
    // One pointer serves two tests: null means the key is unknown, and a target already true means
    // the field is repeated.
    bool* seen = key == "start" ? &has_start : key == "size" ? &has_size : key == "name" ? &has_name
               : key == "flags" ? &has_flags : nullptr;
    if (!seen) return qv::fail("\"" + std::string(key) + "\" is no field (start=, size=, name=, flags=)");
    if (*seen) return qv::fail(std::string(key) + "= is given twice");
    *seen = true;
    if (key == "name") {
      if (i == text.size() || text[i] != '"') return qv::fail("the name is not in double quotes");
      std::size_t end = 0;
      record.name = QV_TRY(Unescaped(text.substr(i + 1), true, end));
      // `end` counts from just after the opening quote and includes the closing one: for "uboot"
      // in quotes it is 6, and `i` moves on by 7. Commas and "=" inside a name therefore never
      // reach ValueEnd.
      i += 1 + end;
    } else {
      const std::size_t end = ValueEnd(text, i);
      const std::string_view value = Trimmed(text.substr(i, end - i));
      if (key == "start") record.offset = QV_TRY(SectorsValue(key, value));
      else if (key == "size") record.size = value == "-" ? GROW_SIZE : QV_TRY(SectorsValue(key, value));
      else record.flags = QV_TRY(FlagsValue(value));
      i = end;
    }
    i = std::min(text.find_first_not_of(" \t", i), text.size());
    if (i == text.size()) break;
    // This can fail only after a name, as the other values stop at a comma or at the end of the
    // row.
    if (text[i] != ',') return qv::fail("a \",\" must come between two fields");
    ++i;
  }
  // Presence is tracked apart from the values, so name="" and start=0 count as given.
  if (!has_start) return qv::fail("the row has no start=");
  if (!has_size) return qv::fail("the row has no size=");
  if (!has_name) return qv::fail("the row has no name=");
  // The subtraction cannot overflow because SectorsValue yields no negative offset, while adding
  // offset and size could. A grow partition's negative size passes.
  if (record.size > INT64_LIMIT - record.offset) return qv::fail("the partition would end beyond the largest offset");
  return record;
}

bool IsRowKey(std::string_view key) {
  if (key == "hidden") return true;
  // At least one digit is required: "mtd" alone is no row key and ends up as an unknown header
  // with a warning.
  if (key.size() < 4 || key.substr(0, 3) != "mtd") return false;
  return key.substr(3).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string WithLine(std::size_t number, const std::string& message) {
  return "line " + std::to_string(number) + ": " + message;
}

}  // namespace

std::string LayoutScriptText(std::string_view device, const std::vector<PartitionRecord>& records) {
  std::string text = std::string(FIRST_LINE) + "\n";
  // The device is escaped too, so a control character in it cannot start another line; it stands
  // without quotes, so quotes in it stay as they are.
  text += "device: " + Escaped(device, false) + "\n";
  text += "unit: sectors\n";
  std::size_t mtd = 0;
  for (const auto& record : records) {
    // A hidden record takes no number: after mtd0 and a hidden one, the next shown record is mtd1.
    text += RowLine(record, record.hide ? std::nullopt : std::optional<std::size_t>(mtd));
    if (!record.hide) ++mtd;
  }
  return text;
}

qv::result<LayoutScript> ParseLayoutScript(std::string_view text) {
  LayoutScript script;
  bool first = true, has_unit = false;
  std::size_t number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    // A last line without a newline ends at the text's end; `begin` then lies past the end and the
    // loop stops.
    const std::size_t newline = std::min(text.find('\n', begin), text.size());
    std::string_view raw = text.substr(begin, newline - begin);
    begin = newline + 1;
    ++number;
    // Trimmed removes only spaces and tabs, so the carriage return of a CRLF line ending has to go
    // first.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = Trimmed(raw);
    // Skipped lines are still counted, so error messages match what an editor shows, and they may
    // stand before the required first line.
    if (line.empty() || line.front() == '#') continue;
    if (first) {
      if (line != FIRST_LINE)
        return qv::fail(WithLine(number, "this is no layout script of this version: its first line must be \"" +
                                             std::string(FIRST_LINE) + "\""));
      first = false;
      continue;
    }
    // Only the first colon splits the line; one inside a name, as in "userdata:grow", stays in the
    // value.
    const std::size_t colon = line.find(':');
    const std::string_view key = line.substr(0, colon);
    if (colon == std::string_view::npos || key.empty() ||
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string_view::npos)
      return qv::fail(WithLine(number, "\"" + Escaped(line.substr(0, 24), false) + "\" is neither a header nor a row"));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (IsRowKey(key)) {
      // Rows are stored in the order read. The N of "mtdN" is neither stored nor compared with the
      // row's place.
      script.records.push_back(QV_TRY_IN("line " + std::to_string(number), RowFields(value, key == "hidden")));
    } else if (key == "device") {
      std::size_t end = 0;
      script.device = QV_TRY_IN("line " + std::to_string(number), Unescaped(value, false, end));
    } else if (key == "unit") {
      if (value != "sectors") return qv::fail(WithLine(number, "the unit must be \"sectors\""));
      has_unit = true;
    } else {
      script.warnings.push_back(WithLine(number, "the header \"" + std::string(key) + "\" is not known and is ignored"));
    }
  }
  if (first) return qv::fail("the script is empty: its first line must be \"" + std::string(FIRST_LINE) + "\"");
  // Checked after the last line, so the unit may also follow the rows. A script without a device
  // is accepted and leaves `device` empty.
  if (!has_unit) return qv::fail("the script has no \"unit: sectors\" line");
  return script;
}

std::string DeviceOfCmdline(std::string_view line) {
  const auto match = MatchCmdline(line);
  if (!match) return {};
  // `list_begin` is just after the colon, so 1 is taken off to leave the colon out. In
  // "CMDLINE:mtdparts=qv-emmc:" the bounds are 16 and 25, which cuts the 8 characters "=qv-emmc".
  std::string_view device = line.substr(match->device_begin, match->list_begin - 1 - match->device_begin);
  if (!device.empty() && device.front() == '=') device.remove_prefix(1);
  std::string out;
  for (const char c : device) {
    if (c != '"') out += c;
  }
  return out;
}

}  // namespace zonewright
