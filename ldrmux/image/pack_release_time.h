#pragma once
// The release time that pack writes into the header, and its text.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

// The release time a pack writes: `given` (--release_time or the job's RELEASE_TIME) as written,
// with no zone conversion; else with `source_date_epoch` (the SOURCE_DATE_EPOCH variable, null when
// unset) the instant it names, in UTC, so that two packs of the same inputs give the same bytes;
// else `now` in local time. Fails with the message to print when `given` is no date and time, or
// the variable is not a non-negative integer that a four-digit year can hold.
result<release_time> pack_release_time(const std::optional<std::string>& given, const char* source_date_epoch,
                                       std::time_t now);

// The fields of "YYYY-MM-DDTHH:MM:SS", a date and time of a four-digit year; none for any other text.
std::optional<release_time> parse_release_time(std::string_view text);

// The release time as ISO 8601 without a zone: 2026-12-15T08:01:35; none when the fields are no
// date and time of a four-digit year (month 13, February 30, hour 24, ...). parse_release_time
// reads it back.
std::optional<std::string> release_time_text(const release_time& time);

}  // namespace ldr
