#include "config_file.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "file_io.h"
#include "message_text.h"

namespace {

// Where a parser stopped, as an editor shows it: "line 2, column 14", both counted from 1.
std::string LineAndColumn(const qv::byte_vector& text, std::size_t byte) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(byte, text.size()));
  const auto line_start = std::find(std::make_reverse_iterator(end), text.rend(), '\n').base();
  const auto line = 1 + std::count(text.begin(), line_start, '\n');
  return "line " + std::to_string(line) + ", column " + std::to_string(end - line_start + 1);
}

qv::result<nlohmann::json> ParseJson(const std::filesystem::path& path, const qv::byte_vector& text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The parser counts the byte it stopped at from 1.
    return qv::fail(qv::shown(path) + " is not JSON: " + LineAndColumn(text, error.byte == 0 ? 0 : error.byte - 1));
  }
}

}  // namespace

qv::result<AppConfig> ReadAppConfig(const wxString& path) {
  const std::filesystem::path file(std::string(path.fn_str()));
  const auto text = qv::read_file(file);
  if (!text) {
    return qv::fail(text.error());
  }
  const auto config = ParseJson(file, *text);
  if (!config) {
    return qv::fail(config.error());
  }
  if (!config->is_object()) {
    return qv::fail(qv::shown(file) + " is not a JSON object");
  }
  const auto version = config->find("APP_VERSION");
  if (version == config->end()) {
    return qv::fail(qv::shown(file) + " has no APP_VERSION");
  }
  if (!version->is_string()) {
    return qv::fail(qv::shown(file) + ": APP_VERSION is not text");
  }
  const auto language = config->find("LANGUAGE");
  if (language == config->end()) {
    return qv::fail(qv::shown(file) + " has no LANGUAGE");
  }
  // Only the text "cn" selects Chinese; a value of another kind is kept in its JSON form, which
  // never equals it.
  return AppConfig{wxString::FromUTF8(version->get_ref<const std::string&>()),
                   wxString::FromUTF8(language->is_string() ? language->get_ref<const std::string&>()
                                                            : language->dump())};
}
