#include "pack_release_time.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "messages.h"
#include "message_format.h"

namespace ldr {
namespace {

constexpr std::int64_t LAST_SECOND = 253402300799;  // 9999-12-31T23:59:59Z

std::optional<std::int64_t> epoch_seconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    if (seconds > LAST_SECOND) return std::nullopt;
  }
  return seconds;
}

release_time from_tm(const std::tm& t) {
  return {static_cast<std::uint16_t>(t.tm_year + 1900), static_cast<std::uint8_t>(t.tm_mon + 1),
          static_cast<std::uint8_t>(t.tm_mday),         static_cast<std::uint8_t>(t.tm_hour),
          static_cast<std::uint8_t>(t.tm_min),          static_cast<std::uint8_t>(t.tm_sec)};
}

}  // namespace

result<release_time> pack_release_time(const char* source_date_epoch, std::time_t now) {
  std::tm broken_down{};
  if (source_date_epoch == nullptr) {
    ::localtime_r(&now, &broken_down);
    return from_tm(broken_down);
  }
  const auto seconds = epoch_seconds(source_date_epoch);
  if (!seconds) return fail(format_message(msg::INVALID_SOURCE_DATE_EPOCH, escaped(source_date_epoch).c_str()));
  const auto instant = static_cast<std::time_t>(*seconds);
  ::gmtime_r(&instant, &broken_down);
  return from_tm(broken_down);
}

}  // namespace ldr
