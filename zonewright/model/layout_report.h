#pragma once
// What the check of a parameter file reports about its partition list: the partitions as the
// kernel creates them, every problem (of the layout, of the list's text, with the device's size and
// with the images that must fit), and the pieces that are not partitions; as text for a person and
// as one JSON object for a build pipeline. The caller reads the files; nothing here does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_partitions.h"
#include "line_check.h"
#include "mtdparts.h"
#include "result.h"

namespace zonewright {

// The problems the check finds beyond those of CheckLayout (layout_check.h).
enum class CheckProblemKind {
  BlankEndsList,        // white space after an entry and before a ",": the kernel's list and the
                        // one shown end there, and the text after it is no partition
  ImageTooLarge,        // an image is larger than the partition it must fit
  NoPartitionForImage,  // no partition has the name an image is to fit
};

// Whether the kernel refuses the whole list for a problem of this kind.
bool RefusedByKernel(CheckProblemKind kind);

// An image that must fit a partition.
struct ImageToFit {
  std::string partition;  // the partition's name, as the kernel names it
  std::string file;       // the image, as the user named it
  std::uint64_t size = 0;  // bytes
};

struct CheckInputs {
  std::optional<std::int64_t> device_size;  // bytes
  std::optional<std::int64_t> erase_size;   // bytes
  std::optional<std::size_t> cmdline_max;   // bytes
  std::vector<ImageToFit> images;
};

struct ReportedProblem {
  std::string kind;  // the name of its kind, as in the enumerations: "SizeZero", "PastDeviceEnd", ...
  bool fatal = false;  // the kernel refuses the whole list for it
  std::string text;  // one line

  friend bool operator==(const ReportedProblem&, const ReportedProblem&) = default;
};

struct LayoutReport {
  // The partitions the kernel creates from the line for the list's device (the list's own, as the
  // kernel would create them, when it creates none from the line).
  std::vector<KernelPartition> partitions;
  std::vector<OtherDevice> other_devices;  // the value's later devices
  std::vector<ReportedProblem> problems;  // the fatal ones first
  std::vector<std::string> dropped;       // pieces of the list that are not partitions

  bool Clean() const { return problems.empty() && dropped.empty(); }
};

// Checks a partition table read from the parameter text `text`, against what the kernel does with
// that text's CMDLINE line. Fails when an image is to fit the partition that
// grows to the end of the device while the device's size is not given. The texts name the
// command line's options where one would help.
qv::result<LayoutReport> ReportLayout(std::string_view text, const PartitionTable& table, const CheckInputs& inputs);

// A line per problem ("fatal: ..." or "problem: ...") and per dropped piece ("dropped: ...").
std::vector<std::string> ProblemLines(const LayoutReport& report);

// The report for a person: a table of the partitions (mtd number, offset, size, flags, name), the
// problem lines, and a last line that sums up.
std::string ReportText(const LayoutReport& report);

// The report as one JSON object: {"file", "partitions": [{"mtd", "name", "offset", "size" (null
// while a grow partition's size is unknown), "flags": ["ro", "lk", "slc"]}], "devices": [{"device",
// "partitions"}] (the value's later devices), "problems": [{"kind", "fatal", "text"}], "dropped":
// [pieces]}; sizes and offsets in bytes.
// `one_line`: the object on one line (a line of JSON Lines, for many files), else indented.
std::string ReportJson(const LayoutReport& report, std::string_view file, bool one_line = false);
// A file that could not be checked, as a line of JSON Lines: {"file", "error"}.
std::string ErrorJsonLine(std::string_view file, std::string_view error);

}  // namespace zonewright
