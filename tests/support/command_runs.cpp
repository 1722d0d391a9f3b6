/*
 * Hands run_ldrmux two string streams to write to and returns their text with the status; lines()
 * splits that output, adding no empty line after a final newline.
 */
#include "command_runs.h"

#include <sstream>

namespace ldr::test {

std::vector<std::string> run_result::lines() const {
  std::vector<std::string> result;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

run_result run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const auto status = run_ldrmux(args, {out, err});
  return {status, out.str(), err.str()};
}

}  // namespace ldr::test
