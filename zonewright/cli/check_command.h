#pragma once
// zonewright's command line: checks parameter files' partition lists and prints the partitions
// and problems as text, as JSON, as a device-tree node or for an eMMC board; dumps a list as a
// layout script, and edits it (from a script or by operations) as the window does. Runs
// in-process: it takes the arguments and the streams and returns a status, which the program's
// main turns into its exit code.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zonewright {

enum class CommandStatus {
  Clean,     // done, and the layout has no problem (also --help and --version)
  Problems,  // done, and the layout has problems or pieces that are not partitions
  Unusable,  // the arguments are wrong, a file cannot be read or has no partition list, or the
             // output cannot be written
};

// Runs the command line on the arguments after the program's name: the result on `out`, errors on
// `err` as "zonewright: error: ..." lines (with the usage before them when the arguments are wrong).
// A layout script given as "-" is read from `in`; the other form reads standard input.
CommandStatus RunCommandLine(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                             std::ostream& err);
CommandStatus RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace zonewright
