#pragma once
// The options of zonewright's command line, parsed into a record before any work: what to do
// (check, dump, apply a layout script, edit), on which files, how to print the result, and what to
// check beyond the layout.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emmc_export.h"
#include "partition_row.h"
#include "result.h"

namespace zonewright {

enum class OutputForm { Text, Json, DeviceTree, Emmc };

// --fits NAME=IMAGE: the file IMAGE must fit partition NAME.
struct FitsArgument {
  std::string partition;
  std::string image;
};

struct CheckOptions {
  std::vector<std::string> files;  // --check: one or more; the other actions: one
  OutputForm form = OutputForm::Text;
  EmmcTarget emmc = EmmcTarget::Sfdisk;  // for OutputForm::Emmc
  std::optional<std::string> blkdev;     // --blkdev
  std::optional<std::int64_t> device_size;  // --device-size, bytes
  std::optional<std::int64_t> erase_size;   // --erase-size, bytes
  std::optional<std::size_t> cmdline_max;   // --cmdline-max, bytes
  std::vector<FitsArgument> fits;
};

// One operation of --edit; NAME is a partition's name or "mtdN".
enum class EditVerb { Resize, Rename, Delete, InsertBefore, InsertAfter, Hide, Show, Flags };
struct EditOperation {
  EditVerb verb = EditVerb::Delete;
  std::string word;      // as typed: "resize", ...
  std::string name;      // NAME
  std::string new_name;  // rename, insert-before, insert-after
  std::int64_t size = GROW_SIZE;  // resize, insert-*: bytes, GROW_SIZE for "-"
  PartitionFlags flags{};         // flags
};

// How --apply and --edit write.
struct WriteOptions {
  bool no_act = false;                // --no-act: write nothing, show what would be written
  bool force = false;                 // --force: write a list the kernel refuses
  std::optional<std::string> backup;  // --backup COPY: the old bytes go there first
};

enum class CommandLineAction { Check, Dump, Apply, Edit, Help, Version };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Check;
  CheckOptions check;  // the files, and the check of every action but Help and Version
  std::string script;  // --apply SCRIPT ("-": standard input)
  std::vector<EditOperation> operations;  // --edit
  WriteOptions write;
};

// Whether the arguments are for the command line rather than the window: an argument that starts
// with "-" (other than "-" alone) is an option, known or not, and the command line says what is
// wrong with an unknown one.
bool IsCommandLineOption(std::string_view argument);

// Parses the arguments after the program's name. --help and --version end the parse: what came
// before them counts only when it was wrong. A failure is the line that says what is wrong.
qv::result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments);

// The usage lines, and the whole help text.
std::string UsageText();
std::string HelpText();
// "zonewright v" and the project's version.
std::string VersionText();

}  // namespace zonewright
