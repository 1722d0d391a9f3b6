/*
 * Settles the release time from one of three sources and converts its fields to and from text. A
 * given text goes through parse_release_time; the variable's digits go through epoch_seconds and
 * gmtime_r, and the current time through localtime_r, both ending in from_tm. Parsing and printing
 * share is_date_and_time, so they accept the same dates.
 */
#include "pack_release_time.h"

#include <chrono>
#include <cstdint>

#include "messages.h"
#include "message_format.h"

namespace ldr {
namespace {

constexpr std::int64_t LAST_SECOND = 253402300799;  // 9999-12-31T23:59:59Z

// Digits only: an empty text, a sign or a space gives none, while leading zeros are accepted.
std::optional<std::int64_t> epoch_seconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    // Tested at each digit, so the value multiplied next is at most LAST_SECOND and cannot
    // overflow 64 bits, however long the text is.
    if (seconds > LAST_SECOND) return std::nullopt;
  }
  return seconds;
}

// A tm counts years from 1900 and months from 0: tm_year 126 and tm_mon 11 become 2026 and 12.
release_time from_tm(const std::tm& t) {
  return {static_cast<std::uint16_t>(t.tm_year + 1900), static_cast<std::uint8_t>(t.tm_mon + 1),
          static_cast<std::uint8_t>(t.tm_mday),         static_cast<std::uint8_t>(t.tm_hour),
          static_cast<std::uint8_t>(t.tm_min),          static_cast<std::uint8_t>(t.tm_sec)};
}

// The release time's fields need not be a date at all: a header from elsewhere may hold anything.
bool is_date_and_time(const release_time& t) {
  namespace chrono = std::chrono;
  const chrono::year_month_day date{chrono::year{t.year}, chrono::month{t.month}, chrono::day{t.day}};
  // The year is tested on the raw field because chrono::year cannot hold every 16-bit value; ok()
  // knows month lengths and leap years.
  return t.year <= 9999 && date.ok() && t.hour < 24 && t.minute < 60 && t.second < 60;
}

// The decimal number of `digits` digits at `at`; none when any of them is no digit.
std::optional<unsigned> digits_at(std::string_view text, std::size_t at, std::size_t digits) {
  unsigned value = 0;
  for (const char c : text.substr(at, digits)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<release_time> parse_release_time(std::string_view text) {
  constexpr std::string_view shape = "YYYY-MM-DDTHH:MM:SS";
  // The exact length comes first: the fixed positions read below exist only then.
  if (text.size() != shape.size()) return std::nullopt;
  for (const std::size_t at : {std::size_t{4}, std::size_t{7}, std::size_t{10}, std::size_t{13}, std::size_t{16}}) {
    if (text[at] != shape[at]) return std::nullopt;
  }
  const auto year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2),
             hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The casts lose nothing: four digits give at most 9999 and two at most 99.
  const release_time time{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month),
                          static_cast<std::uint8_t>(*day),   static_cast<std::uint8_t>(*hour),
                          static_cast<std::uint8_t>(*minute), static_cast<std::uint8_t>(*second)};
  // Digits in the right places can still spell 2026-02-30 or hour 24.
  if (!is_date_and_time(time)) return std::nullopt;
  return time;
}

std::optional<std::string> release_time_text(const release_time& t) {
  if (!is_date_and_time(t)) return std::nullopt;
  return format_message("%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day},
                        unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
}

result<release_time> pack_release_time(const std::optional<std::string>& given, const char* source_date_epoch,
                                       std::time_t now) {
  // A given text that does not parse fails here; it never falls back to the variable or the clock.
  if (given) {
    const auto written = parse_release_time(*given);
    if (!written) return fail(format_message(msg::INVALID_RELEASE_TIME, escaped(*given).c_str()));
    return *written;
  }
  std::tm broken_down{};
  // Only null counts as unset: a variable set to an empty text reaches epoch_seconds and fails.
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
