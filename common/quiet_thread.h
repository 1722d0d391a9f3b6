#pragma once
// Threads for work beside the main one (the keystream of a stage computed ahead of its writer). They
// take no asynchronous signal: a signal that ends the process reaches a thread of the program, where
// the file contract removes its temporary files, and is held back there while a step must not be
// cut in half.
#include <functional>
#include <thread>

namespace qv {

// Starts `work` in a new thread with every asynchronous signal blocked. Throws as std::thread does
// when the system has no thread to give.
std::thread start_quiet_thread(std::function<void()> work);

// The processors this process may run on (at least 1): a second thread pays only where there are two.
unsigned processor_count();

}  // namespace qv
