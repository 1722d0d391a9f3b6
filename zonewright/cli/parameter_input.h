#pragma once
// What every action of the command line reads before it works: a parameter file's bytes and
// partition list, the images to fit and the check's settings; and how it says an error.
#include <ostream>
#include <string>
#include <string_view>

#include "command_line_options.h"
#include "file_io.h"
#include "layout_report.h"
#include "mtdparts.h"
#include "result.h"

namespace zonewright {

enum class CommandStatus;

void SayError(std::ostream& err, const std::string& message);
void SayWarning(std::ostream& err, const std::string& message);

std::string_view AsText(const qv::byte_vector& bytes);

struct ReadList {
  qv::byte_vector text;
  PartitionTable table;
};

// Reads a parameter file and its partition list; fails when it has none.
qv::result<ReadList> ReadPartitionList(const std::string& file);

// The check's settings from the options, with the size of each image to fit as the file holds it now.
qv::result<CheckInputs> CheckInputsOf(const CheckOptions& options);

// The status a check's report ends with: Clean or Problems.
CommandStatus StatusOf(const LayoutReport& report);

}  // namespace zonewright
