#include <algorithm>

#include "quiet_thread.h"

namespace qv {

// Windows has no asynchronous signals to hold back from a thread.
std::thread start_quiet_thread(std::function<void()> work) { return std::thread(std::move(work)); }

unsigned processor_count() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace qv
