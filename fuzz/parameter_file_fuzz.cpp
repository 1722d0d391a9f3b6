// Parameter files from anywhere: reading the partition table, the row texts, reading rows back, the
// saved text, the check's reports and exports, and the layout script. Loading the saved text must
// give the same visible partitions, and so must reading back the rows' layout script; the bytes
// read as a layout script must be refused or read, never crash.
#include <string_view>
#include <vector>

#include "device_tree.h"
#include "emmc_export.h"
#include "fuzz_support.h"
#include "layout_report.h"
#include "layout_script.h"
#include "parameter_file.h"
#include "partition_row.h"

namespace {

std::vector<zonewright::PartitionRecord> visible_of(const std::vector<zonewright::PartitionRecord>& records) {
  std::vector<zonewright::PartitionRecord> visible;
  for (const auto& record : records) {
    if (!record.hide) visible.push_back(record);
  }
  return visible;
}

bool same_partitions(const std::vector<zonewright::PartitionRecord>& a, const std::vector<zonewright::PartitionRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].offset != b[i].offset || a[i].size != b[i].size || a[i].flags != b[i].flags)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zonewright::ParseLayoutScript(text);
  auto table = zonewright::ParseParameterText(text);
  if (!table) return 0;
  // The check reports on any table, whatever names and pieces it holds.
  if (auto report = zonewright::ReportLayout(text, *table, {std::int64_t{1} << 30, 1 << 17, 1024, {}})) {
    (void)zonewright::ReportText(*report);
    (void)zonewright::ReportJson(*report, "parameter.txt");
    (void)zonewright::FixedPartitionsNode(report->partitions);
    for (const auto target : {zonewright::EmmcTarget::Sfdisk, zonewright::EmmcTarget::UbootGpt,
                              zonewright::EmmcTarget::Blkdevparts}) {
      (void)zonewright::ExportForEmmc(target, report->partitions, std::int64_t{1} << 30, "mmcblk0");
    }
  }
  if (table->records.empty()) return 0;

  // What the window shows and what a save without edits reads back from it.
  const auto rows = zonewright::RecordsToRows(table->records);
  auto shown = zonewright::RowsToRecords(rows);
  fuzz::require(shown.has_value(), "rows made from a loaded table cannot be read back");
  const auto visible = visible_of(*shown);
  auto script = zonewright::ParseLayoutScript(zonewright::LayoutScriptText("device", *shown));
  fuzz::require(script.has_value(), "the rows' layout script cannot be read back");
  fuzz::require(visible_of(script->records) == visible, "the layout script changed the visible partitions");

  const std::string saved = zonewright::RewriteParameterText(text, visible);
  auto reloaded = zonewright::ParseParameterText(saved);
  fuzz::require(reloaded.has_value(), "the saved text cannot be loaded");
  if (visible.empty()) return 0;
  fuzz::require(same_partitions(visible_of(reloaded->records), visible), "saving changed the visible partitions");
  fuzz::require(zonewright::RewriteParameterText(saved, visible) == saved, "saving twice changed the text");
  return 0;
}
