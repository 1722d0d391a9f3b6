#include "config.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <nlohmann/json.hpp>

#include "device_size.h"
#include "file_io.h"
#include "message_text.h"

namespace zonewright {
namespace {

// Where a parser stopped, as an editor shows it: "line 2, column 14", both counted from 1.
std::string LineAndColumn(std::string_view text, std::size_t byte) {
  const auto end = text.begin() + std::min(byte, text.size());
  const auto line_start = std::find(std::make_reverse_iterator(end), text.rend(), '\n').base();
  const auto line = 1 + std::count(text.begin(), line_start, '\n');
  return "line " + std::to_string(line) + ", column " + std::to_string(end - line_start + 1);
}

qv::result<nlohmann::json> ParseJson(std::string_view text, const std::filesystem::path& file) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The parser counts the byte it stopped at from 1.
    return qv::fail(qv::shown(file) + " is not JSON: " + LineAndColumn(text, error.byte == 0 ? 0 : error.byte - 1));
  }
}

// Only the text "cn" selects Chinese: a value of another kind, or another letter case, is English.
Language LanguageOf(const nlohmann::json& value) {
  return value.is_string() && value.get_ref<const std::string&>() == "cn" ? Language::Chinese : Language::English;
}

// A whole number of bytes above 0 that fits 64 bits, or text such as "8G".
std::optional<std::int64_t> DeviceSizeOf(const nlohmann::json& value) {
  if (value.is_string()) return ParseDeviceSize(value.get_ref<const std::string&>());
  if (value.is_number_unsigned()) {
    const auto size = value.get<std::uint64_t>();
    if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(size);
  }
  if (value.is_number_integer() && value.get<std::int64_t>() > 0) return value.get<std::int64_t>();
  return std::nullopt;
}

// A member that is a size in bytes when it is there.
qv::result<std::optional<std::int64_t>> OptionalSize(const nlohmann::json& json, const char* key,
                                                     const std::filesystem::path& file) {
  const auto member = json.find(key);
  if (member == json.end()) return std::optional<std::int64_t>();
  const auto size = DeviceSizeOf(*member);
  if (!size) return qv::fail(qv::shown(file) + ": " + key + " is not a size in bytes");
  return size;
}

}  // namespace

qv::result<Config> ParseConfig(std::string_view text, const std::filesystem::path& file) {
  const nlohmann::json json = QV_TRY(ParseJson(text, file));
  if (!json.is_object()) return qv::fail(qv::shown(file) + " is not a JSON object");
  const auto version = json.find("APP_VERSION");
  if (version == json.end()) return qv::fail(qv::shown(file) + " has no APP_VERSION");
  if (!version->is_string()) return qv::fail(qv::shown(file) + ": APP_VERSION is not text");
  const auto language = json.find("LANGUAGE");
  if (language == json.end()) return qv::fail(qv::shown(file) + " has no LANGUAGE");
  Config config{version->get<std::string>(), LanguageOf(*language), std::nullopt, std::nullopt};
  config.device_size = QV_TRY(OptionalSize(json, "DEVICE_SIZE", file));
  config.erase_size = QV_TRY(OptionalSize(json, "ERASE_SIZE", file));
  return config;
}

qv::result<Config> ReadConfig(const std::filesystem::path& file) {
  const auto text = QV_TRY(qv::read_file(file));
  return ParseConfig(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), file);
}

std::string JsonLibraryVersion() {
  return "nlohmann/json " + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." + std::to_string(NLOHMANN_JSON_VERSION_MINOR) +
         "." + std::to_string(NLOHMANN_JSON_VERSION_PATCH);
}

}  // namespace zonewright
