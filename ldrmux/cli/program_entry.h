#pragma once
// What ldrmux needs from the system to start: its arguments as UTF-8 text, and standard output
// and error ready for UTF-8 lines that end in "\n" on every system. Whatever it changed in the
// console is put back when it goes out of scope.
#include <string>
#include <vector>

namespace ldr {

class program_entry {
 public:
  program_entry(int argc, char** argv);
  program_entry(const program_entry&) = delete;
  program_entry& operator=(const program_entry&) = delete;
  ~program_entry();

  // The arguments after the program name.
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
  [[maybe_unused]] unsigned console_code_page_ = 0;  // the Windows console's output code page before the run; 0: none
};

}  // namespace ldr
