#pragma once
// Reading the partition table from a parameter file and writing it back. The file is read as
// UTF-8 text whose lines end with LF, CR or CRLF, and written back with single line feeds.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mtdparts.h"
#include "partition_row.h"
#include "result.h"

namespace zonewright {

// A line that matches the CMDLINE pattern, stripped of blanks at both ends.
struct CmdlineLine {
  std::size_t number = 0;  // counted from 1 in the file
  std::string_view text;
  CmdlineMatch match;

  std::string_view List() const { return text.substr(match.list_begin, match.list_end - match.list_begin); }
};

// Every line that matches the CMDLINE pattern, in order (empty lines and lines starting with ";"
// or "#" skipped). The first one holds the partition list that is read.
std::vector<CmdlineLine> CmdlineLines(std::string_view text);

// The partition list of the first line that matches the CMDLINE pattern; nullopt when no line
// matches.
std::optional<std::string_view> PartitionListOf(std::string_view text);
// The partition table of that list. No records when no line matches or its list has no entry.
qv::result<PartitionTable> ParseParameterText(std::string_view text);
// Reads a parameter file; fails when it cannot be read or its partition list is unreadable.
qv::result<PartitionTable> LoadParameterFile(const std::filesystem::path& path);

// The new text of a parameter file: every line stripped and ended with one line feed, and every
// line that matches the CMDLINE pattern given `visible` as its partition list (its text up to the
// device part's ":" and its tail stay).
std::string RewriteParameterText(std::string_view text, const std::vector<PartitionRecord>& visible);

// Save: writes the visible rows into a work file beside the parameter file, of this save alone
// (the replacement's temporary file), which then takes the parameter file's place atomically (a
// symlink followed as the file contract allows; hard links, owner, permission bits, ACLs and
// extended attributes kept). The parameter file is locked from reading to replacing; while another
// program holds that lock the save fails at once ("X is being changed by another program").
// Returns the new snapshot: all rows as records, hidden ones included. A failure at any step (no
// parameter file loaded, a row that cannot be read back, the file unreadable, the replacement not
// written) leaves the parameter file as it was and no work file behind.
qv::result<std::vector<PartitionRecord>> SaveParameterFile(const std::filesystem::path& parameter,
                                                           const std::vector<PartitionRow>& rows);

}  // namespace zonewright
