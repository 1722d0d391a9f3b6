#pragma once
// The release time that pack writes into the header.
#include <ctime>

#include "image_format.h"
#include "ldr_types.h"

namespace ldr {

// With `source_date_epoch` (the SOURCE_DATE_EPOCH variable, null when unset) the instant it names,
// in UTC, so that two packs of the same inputs give the same bytes; without it `now` in local
// time. Fails with the message to print when the value is not a non-negative integer that a
// four-digit year can hold.
result<release_time> pack_release_time(const char* source_date_epoch, std::time_t now);

}  // namespace ldr
