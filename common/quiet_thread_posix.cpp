#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>

#include "quiet_thread.h"

namespace qv {

// A new thread starts with the signal mask of the thread that made it: blocked while it is made.
std::thread start_quiet_thread(std::function<void()> work) {
  sigset_t all;
  sigfillset(&all);
  for (const int sync_sig : {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV}) sigdelset(&all, sync_sig);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  struct restore {
    const sigset_t& mask;
    ~restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restored{previous};
  return std::thread(std::move(work));
}

// The affinity mask, not the machine's count: a container or `taskset` may allow fewer.
unsigned processor_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}

}  // namespace qv
