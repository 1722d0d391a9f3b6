#pragma once
// config.json: the version shown in the window's title, the language of its texts and, when the
// board's flash device is known, its size. It is read before the language is known, so what is
// wrong with it is said in English.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace zonewright {

enum class Language { English, Chinese };

struct Config {
  std::string app_version = "v1.0";  // APP_VERSION
  Language language = Language::English;  // LANGUAGE
  // DEVICE_SIZE, bytes: the partition that grows to the end takes the rest of the device, and a
  // partition that ends past it is a problem.
  std::optional<std::int64_t> device_size;
  // ERASE_SIZE, bytes: a partition that starts or ends inside an erase block is made read-only by
  // the kernel, which the check before a save says.
  std::optional<std::int64_t> erase_size;

  friend bool operator==(const Config&, const Config&) = default;
};

// The configuration in `text`, a JSON object with a text APP_VERSION, a LANGUAGE of any kind (only
// the text "cn" selects Chinese) and an optional DEVICE_SIZE and ERASE_SIZE, each either a JSON
// number or text as ParseDeviceSize reads it ("8G", "128K"); other members are ignored. A failure names `file` and what is
// wrong: the text is not JSON (where the parser stopped), not an object, or a member is missing or
// of the wrong kind.
qv::result<Config> ParseConfig(std::string_view text, const std::filesystem::path& file);

// The configuration in `file`, read through the file contract; a file that cannot be read fails
// with the contract's message.
qv::result<Config> ReadConfig(const std::filesystem::path& file);

// The JSON library that reads it, with its version ("nlohmann/json 3.11.2"), for the About box.
std::string JsonLibraryVersion();

}  // namespace zonewright
