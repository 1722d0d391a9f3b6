/*
 * Renders the comparison of two images as text lines or as one JSON object. Both walk the same
 * record in the same order: header fields, stages, verdict. A failed comparison is output too, and
 * still names both loaders. The lines escape names and fit values into messages; the JSON keeps
 * names raw and gives each change a fixed word.
 */
#include "compare_format.h"

#include <nlohmann/json.hpp>

#include "image_report_format.h"
#include "message_format.h"
#include "messages.h"

namespace ldr {
namespace {

using json = nlohmann::ordered_json;

const char* change_word(stage_change change) {
  switch (change) {
    case stage_change::same: return "same";
    case stage_change::stored_differently: return "stored differently";
    case stage_change::content_differs: return "content differs";
    case stage_change::removed: return "removed";
    case stage_change::added: return "added";
  }
  return "";
}

std::string field_value(const std::optional<std::uint64_t>& value, std::size_t size) {
  if (!value) return format_message("(%zu bytes)", size);
  // Two hex digits per byte, zero-padded to the field's size: 0x102 in a 2-byte field prints as
  // 0x0102.
  return format_message("0x%0*llx", static_cast<int>(2 * size), static_cast<unsigned long long>(*value));
}

// A stage as a person tells it from the others: its name, and its place when the name repeats.
std::string stage_text(const stage_comparison& stage) {
  const std::string name = escaped(stage.name);
  // Positions count from 0 but are shown from 1: the first stage of a name stays bare, and
  // position 1 prints as "NAME (2)".
  return stage.position == 0 ? name : format_message("%s (%zu)", name.c_str(), stage.position + 1);
}

std::string change_text(const stage_comparison& stage) {
  switch (stage.change) {
    case stage_change::same: return msg::COMPARE_STAGE_SAME;
    case stage_change::stored_differently: return msg::COMPARE_STAGE_STORED;
    case stage_change::content_differs:
      return format_message(msg::COMPARE_STAGE_CONTENT, static_cast<unsigned long long>(stage.differs_at));
    case stage_change::removed: return msg::COMPARE_STAGE_REMOVED;
    case stage_change::added: return msg::COMPARE_STAGE_ADDED;
  }
  return "";
}

}  // namespace

std::vector<std::string> comparison_lines(const std::string& first, const std::string& second,
                                          const result<image_comparison>& comparison) {
  std::vector<std::string> lines{format_message(msg::LOADER_LINE, escaped(first).c_str()),
                                 format_message(msg::LOADER_LINE, escaped(second).c_str())};
  if (!comparison) {
    lines.push_back(comparison.error().message);
    return lines;
  }
  for (const auto& field : comparison->header) {
    lines.push_back(format_message(msg::COMPARE_HEADER, field.field, field_value(field.first, field.size).c_str(),
                                   field_value(field.second, field.size).c_str()));
  }
  for (const auto& stage : comparison->stages) {
    lines.push_back(format_message(msg::COMPARE_STAGE, kind_text(stage.kind), stage_text(stage).c_str(),
                                   change_text(stage).c_str()));
  }
  lines.emplace_back(comparison->same_content() ? msg::COMPARE_SAME : msg::COMPARE_DIFFERENT);
  return lines;
}

std::string comparison_json(const std::string& first, const std::string& second,
                            const result<image_comparison>& comparison) {
  json object = json::object();
  object["loaders"] = {first, second};
  if (!comparison) {
    // Null says that nothing was compared, where an empty array would say that nothing differs.
    // With same_content false, a script reading that key alone does not take the failure for a
    // match.
    object["header"] = nullptr;
    object["stages"] = nullptr;
    object["same_content"] = false;
    // The braces make a one-element array, so "problems" is a list here as it is after a
    // comparison that worked.
    object["problems"] = {comparison.error().message};
  } else {
    object["header"] = json::array();
    for (const auto& field : comparison->header) {
      object["header"].push_back({{"field", field.field},
                                  {"first", field.first ? json(*field.first) : json(nullptr)},
                                  {"second", field.second ? json(*field.second) : json(nullptr)}});
    }
    object["stages"] = json::array();
    for (const auto& stage : comparison->stages) {
      // The position stays 0-based here: the stage shown as "NAME (2)" in the lines has position
      // 1.
      json entry = {{"kind", kind_text(stage.kind)}, {"name", stage.name}, {"position", stage.position},
                    {"change", change_word(stage.change)}};
      if (stage.change == stage_change::content_differs) entry["at"] = stage.differs_at;
      object["stages"].push_back(std::move(entry));
    }
    object["same_content"] = comparison->same_content();
    object["problems"] = json::array();
  }
  // Paths and stage names went in raw. The library's default handler throws on bytes that are not
  // UTF-8; this one writes U+FFFD in their place.
  return object.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace ldr
