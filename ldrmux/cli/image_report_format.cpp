/*
 * Turns an image report into lines for people or JSON for scripts. In both forms the loader tag
 * decides whether the contents are described at all, and the header whether its own values can be
 * given. The lines are built by field() with names escaped, while the JSON keeps entry names raw
 * and leaves bad bytes to dump_json(). A report does not hold the path it came from, so the
 * outermost functions put the loader in front of it.
 */
#include "image_report_format.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>

#include "codes.h"
#include "messages.h"
#include "pack_release_time.h"
#include "report.h"
#include "unicode_text.h"

namespace ldr {
namespace {

using json = nlohmann::ordered_json;  // keys in the documented order

// Any kind but sha512 reads as sha256, so a third kind would need a case of its own.
const char* digest_text(digest_kind kind) { return kind == digest_kind::sha512 ? "sha512" : "sha256"; }

// Eight digits, zero-padded, without the 0x that the text lines show: 0x1a2b becomes "00001a2b".
std::string hex32(std::uint32_t value) { return format_message("%08x", value); }

// The header keeps the chip code signed; the unsigned copy serves both the hex format and the name
// lookup. A chip without a known name shows its code alone.
std::string chip_line_text(std::int32_t chip) {
  const auto code = static_cast<std::uint32_t>(chip);
  const auto name = chip_name(code);
  return format_message("0x%08x", code) + (name ? " (" + *name + ")" : "");
}

// Pads the label to 16 columns but does not cut it: "tag" gets 13 spaces, and the longest labels
// here, of 14 characters, still leave two before the value.
std::string field(const char* label, const std::string& value) { return format_message("%-16s", label) + value; }

void add_header_lines(const loader_header& h, std::vector<std::string>& lines) {
  lines.push_back(field("tag", "\"" + tag_text(h.tag) + "\""));
  lines.push_back(field("format version", format_message("0x%08x", h.format_version)));
  lines.push_back(field("chip", chip_line_text(h.chip)));
  lines.push_back(field("loader version", loader_version_text(h.version)));
  lines.push_back(field("release time", release_time_text(h.release).value_or("invalid")));
  lines.push_back(field("rc4_flag", std::to_string(h.rc4_flag)));
  lines.push_back(field("rc4_471_flag", std::to_string(h.rc4_471_flag)));
  lines.push_back(field("sign flag", format_message("0x%02x", h.sign_flag)));
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto byte : bytes) text += format_message("%02x", unsigned{byte});
  return text;
}

// With the stages' digests (info --digests) each entry line ends with its stage's SHA-256.
void add_entry_lines(const std::vector<entry_report>& entries, std::vector<std::string>& lines) {
  lines.push_back(field("entries", std::to_string(entries.size())));
  if (entries.empty()) return;
  // One stage with a digest gives the whole table the extra column; a stage without one then shows
  // "none" in it.
  const bool digests = std::any_of(entries.begin(), entries.end(), [](const entry_report& e) { return e.sha256.has_value(); });
  // Both formats take the same seven arguments, so the calls below serve either. Without digests
  // the last one is an empty string and "enciphered" is not padded, which leaves no trailing
  // spaces on the line.
  const char* row = digests ? "  %-7s %-20s %10s %10s %10s  %-10s  %s" : "  %-7s %-20s %10s %10s %10s  %s%s";
  lines.push_back(format_message(row, "kind", "name", "offset", "size", "delay", "enciphered", digests ? "sha256" : ""));
  for (const auto& e : entries) {
    // Names may hold wide characters: the column is padded by what a terminal shows, not by bytes
    // (a padded name has at least as many bytes as columns, so "%-20s" adds nothing more).
    const std::string digest = e.sha256 ? hex_text(*e.sha256) : digests ? "none" : "";
    lines.push_back(format_message(row, kind_text(e.kind), qv::padded_to_width(escaped(e.name), 20).c_str(),
                                   std::to_string(e.data_offset).c_str(), std::to_string(e.data_size).c_str(),
                                   std::to_string(e.data_delay).c_str(), e.enciphered ? "yes" : "no", digest.c_str()));
  }
}

std::string checksum_text(const checksum_report& checksum) {
  if (!checksum.stored || !checksum.computed) return "none";
  return format_message("stored 0x%08x, computed 0x%08x, %s", *checksum.stored, *checksum.computed,
                        checksum.ok ? "ok" : "mismatch");
}

std::string certificate_text(const std::optional<bool>& certificate) {
  // No value means there is no stage to look in for a certificate, which is told apart from a
  // stage that was looked at and has none.
  if (!certificate) return "no FlashHead stage";
  return *certificate ? "inserted" : "none";
}

std::string id_block_text(const id_block_report& block) {
  return escaped(block.name) + ": " + (block.kind ? digest_text(*block.kind) : "unknown digest") + ", " +
         (block.ok ? "ok" : "failed");
}

std::vector<std::string> entry_names(const image_report& report) {
  std::vector<std::string> names;
  names.reserve(report.entries.size());
  for (const auto& entry : report.entries) names.push_back(entry.name);
  return names;
}

std::string name_clash_text(const file_name_clash& clash, const std::vector<std::string>& names) {
  return escaped(clash.file_name) + ": " + clash_entries_text(clash, names) + "; unpack keeps the last";
}

void add_description_lines(const image_report& report, std::vector<std::string>& lines) {
  if (report.header) {
    add_header_lines(*report.header, lines);
    add_entry_lines(report.entries, lines);
  } else {
    lines.push_back(field("header", "unreadable"));
  }
  lines.push_back(field("checksum", checksum_text(report.checksum)));
  // The checksum line is given even when the header is unreadable; the lines after it are left out
  // then.
  if (!report.header) return;
  lines.push_back(field("certificate", certificate_text(report.certificate)));
  for (const auto& block : report.id_blocks) lines.push_back(field("id block", id_block_text(block)));
  const auto names = entry_names(report);
  for (const auto& clash : report.name_clashes) lines.push_back(field("name clash", name_clash_text(clash, names)));
}

template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

void add_header_json(const std::optional<loader_header>& h, json& object) {
  if (!h) {
    // These are the keys set below, in the same order. The JSON type keeps insertion order, so a
    // key added to one list belongs at the same place in the other, or consumers see two shapes.
    for (const char* key : {"tag", "format_version", "chip_code", "chip", "loader_version", "release_time", "rc4_flag",
                            "rc4_471_flag", "sign_flag"}) {
      object[key] = nullptr;
    }
    return;
  }
  object["tag"] = tag_text(h->tag);
  object["format_version"] = h->format_version;
  // Without the cast a code with its top bit set would come out as a negative number: -1 instead
  // of 4294967295.
  object["chip_code"] = static_cast<std::uint32_t>(h->chip);
  object["chip"] = optional_json(chip_name(static_cast<std::uint32_t>(h->chip)));
  object["loader_version"] = loader_version_text(h->version);
  object["release_time"] = optional_json(release_time_text(h->release));
  object["rc4_flag"] = h->rc4_flag;
  object["rc4_471_flag"] = h->rc4_471_flag;
  object["sign_flag"] = h->sign_flag;
}

// Of a file that is no loader image nothing is known but its problem: these keys are null rather
// than empty, which would claim that it holds no entries or blocks.
void add_contents_json(const image_report& report, json& object) {
  // The test is the tag, not the header: a tagged image whose header could not be read still gets
  // its checksum and whatever entries the report holds, beside header keys that are null.
  if (!report.loader_tag) {
    for (const char* key : {"entries", "checksum", "certificate", "id_blocks", "name_clashes"}) object[key] = nullptr;
    return;
  }
  object["entries"] = json::array();
  for (const auto& e : report.entries) {
    json entry = {{"kind", kind_text(e.kind)},     {"name", e.name},
                  {"data_offset", e.data_offset},  {"data_size", e.data_size},
                  {"data_delay", e.data_delay},    {"enciphered", e.enciphered}};
    // The key is left out, not set to null, for a stage that has no digest.
    if (e.sha256) entry["sha256"] = hex_text(*e.sha256);
    object["entries"].push_back(std::move(entry));
  }
  const auto& checksum = report.checksum;
  // Each sum is null on its own when missing, so one known sum is still given, where the text line
  // says "none" as soon as either is absent.
  object["checksum"] = {{"stored", checksum.stored ? json(hex32(*checksum.stored)) : json(nullptr)},
                        {"computed", checksum.computed ? json(hex32(*checksum.computed)) : json(nullptr)},
                        {"ok", checksum.ok}};
  object["certificate"] = optional_json(report.certificate);
  object["id_blocks"] = json::array();
  for (const auto& block : report.id_blocks) {
    object["id_blocks"].push_back({{"name", block.name},
                                   {"hash", block.kind ? json(digest_text(*block.kind)) : json(nullptr)},
                                   {"ok", block.ok}});
  }
  object["name_clashes"] = json::array();
  for (const auto& clash : report.name_clashes) {
    object["name_clashes"].push_back({{"file", clash.file_name}, {"entries", clash.entries}});
  }
}

json report_object(const image_report& report) {
  json object = json::object();
  add_header_json(report.header, object);
  add_contents_json(report, object);
  object["problems"] = report.problems;
  return object;
}

// Decodes one character at a time and steps on by its length, so the first bad sequence ends the
// walk. Empty text counts as UTF-8.
bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto character = qv::decode_utf8(text.substr(i));
    if (!character) return false;
    i += character->length;
  }
  return true;
}

// A path that is no UTF-8 (a Linux name may hold any bytes) would lose its bytes to U+FFFD, and
// different files would get one "loader": it is given as messages show it, and beside it in
// "loader_hex" as the bytes it is, which tell any two paths apart.
void add_loader_json(const std::string& loader, json& line) {
  if (is_utf8(loader)) {
    line["loader"] = loader;
    return;
  }
  line["loader"] = escaped(loader);
  std::string hex;
  // The cast to unsigned char comes first because char may be signed: the byte 0xe9 would
  // otherwise widen to ffffffe9 and print as eight digits.
  for (const char c : loader) hex += format_message("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
  line["loader_hex"] = hex;
}

// One image or many, a consumer reads one shape: the path first, then the report.
json loader_report_object(const std::string& loader, const image_report& report) {
  json object = json::object();
  add_loader_json(loader, object);
  // Appends the report's keys after the path. An equal key would be overwritten, so the report
  // must not set "loader" or "loader_hex" itself.
  object.update(report_object(report));
  return object;
}

// Names come from the image: bytes that are not UTF-8 are shown as U+FFFD rather than refused.
std::string dump_json(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace

const char* kind_text(stage_kind kind) {
  switch (kind) {
    case stage_kind::k471: return "471";
    case stage_kind::k472: return "472";
    case stage_kind::loader: return "loader";
  }
  return "";
}

std::string tag_text(std::uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // Takes the lowest byte first, the order a little-endian file stores them in: 0x01434241 gives
    // 0x41, 0x42, 0x43, 0x01 and reads "ABC\x01", the last byte being no printable ASCII.
    const auto byte = static_cast<unsigned char>(tag >> (8 * i));
    text += byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : format_message("\\x%02x", byte);
  }
  return text;
}

std::vector<std::string> report_lines(const image_report& report) {
  std::vector<std::string> lines;
  if (report.loader_tag) add_description_lines(report, lines);
  for (const auto& problem : report.problems) lines.push_back(field("problem", problem));
  lines.push_back(report.ok() ? std::string(msg::INFO_OK)
                              : format_message(msg::INFO_PROBLEMS, report.problems.size(),
                                               report.problems.size() == 1 ? "" : "s"));
  return lines;
}

std::vector<std::string> loader_lines(const std::string& loader, const image_report& report) {
  std::vector<std::string> lines{format_message(msg::LOADER_LINE, escaped(loader).c_str())};
  if (!report.loader_tag) lines.push_back(format_message(msg::INFO_NOT_A_LOADER, escaped(loader).c_str()));
  const auto described = report_lines(report);
  lines.insert(lines.end(), described.begin(), described.end());
  return lines;
}

std::string report_json(const std::string& loader, const image_report& report) {
  return dump_json(loader_report_object(loader, report), 2);
}

std::string report_json_line(const std::string& loader, const image_report& report) {
  // A negative indent makes the library write no line breaks, and those inside strings are
  // escaped, so the object stays on one line.
  return dump_json(loader_report_object(loader, report), -1);
}

}  // namespace ldr
