/*
 * Turns the kernel's partition list into the text one of three targets reads, or into a refusal
 * with its reason. Place checks first: it tests names, converts bytes to sectors and refuses what
 * the target cannot hold. The writers then format the placed rows with no checks of their own, so
 * a new rule has to act before a writer runs. Placed rows point into the caller's list, which has
 * to outlive them.
 */
#include "emmc_export.h"

#include <algorithm>

#include "partition_row.h"
#include "unicode_text.h"

namespace zonewright {
namespace {

const char* TargetName(EmmcTarget target) {
  switch (target) {
    case EmmcTarget::Sfdisk: return "sfdisk";
    case EmmcTarget::UbootGpt: return "uboot-gpt";
    case EmmcTarget::Blkdevparts: return "blkdevparts";
  }
  return "";
}

bool IsGpt(EmmcTarget target) { return target != EmmcTarget::Blkdevparts; }

// The bytes of a name that its target reads as the end of the name or of the partition.
std::string_view BreakingBytes(EmmcTarget target) {
  // The writers put names out unescaped, so this check is what keeps a name from ending its field
  // early.
  switch (target) {
    case EmmcTarget::Sfdisk: return "\"\\";
    case EmmcTarget::UbootGpt: return ",;=";
    case EmmcTarget::Blkdevparts: return "(),;";
  }
  return "";
}

// The name's length in UTF-16 units, as a GUID partition table holds it; nullopt when it is not
// UTF-8 or holds a control character.
std::optional<std::size_t> Utf16Units(std::string_view name) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto character = qv::decode_utf8(name.substr(i));
    if (!character || character->code_point < 0x20 || character->code_point == 0x7F) return std::nullopt;
    // Units differ from bytes and from characters: U+1F600 takes four bytes of UTF-8 and counts 2
    // units, while U+00E9 takes two bytes and counts 1.
    units += character->code_point > 0xFFFF ? 2u : 1u;
    i += character->length;
  }
  return units;
}

// A partition that Place has checked. A growing one on a device of known size has both `size` and
// `rest` set, and each writer picks the one its format needs.
struct Placed {
  const KernelPartition* partition;
  std::int64_t start;  // sectors
  std::optional<std::int64_t> size;  // sectors; nullopt: the rest, with the device's size unknown
  bool rest = false;                 // grows to the end of the device
};

qv::result<void> CheckName(EmmcTarget target, const KernelPartition& partition) {
  const std::string who = NamedPartition(partition);
  if (partition.name.find_first_of(BreakingBytes(target)) != std::string::npos)
    return qv::fail(who + ": a name for " + TargetName(target) + " cannot contain any of " +
                    std::string(BreakingBytes(target)));
  if (target == EmmcTarget::UbootGpt && partition.name.empty())
    return qv::fail(who + " has no name, which U-Boot's gpt write needs");
  // For blkdevparts the checks stop here: a name has no length limit, need not be UTF-8 and may be
  // empty.
  if (!IsGpt(target)) return {};
  const auto units = Utf16Units(partition.name);
  if (!units) return qv::fail(who + ": its name is no UTF-8 text without control characters, as a GPT name must be");
  if (*units > GPT_NAME_UNITS)
    return qv::fail(who + ": its name takes " + std::to_string(*units) + " UTF-16 units, more than the " +
                    std::to_string(GPT_NAME_UNITS) + " of a GPT entry");
  return {};
}

// Where each partition lies in sectors, with what the GUID partition table cannot hold refused.
qv::result<std::vector<Placed>> Place(EmmcTarget target, const std::vector<KernelPartition>& partitions,
                                      std::optional<std::int64_t> device_size) {
  if (IsGpt(target) && partitions.size() > GPT_MAX_ENTRIES)
    return qv::fail(std::to_string(partitions.size()) + " partitions are more than the " +
                    std::to_string(GPT_MAX_ENTRIES) + " entries of a GUID partition table");
  // A GUID partition table keeps its backup at the device's end: the rest ends before it.
  std::optional<std::int64_t> usable_end;
  // This end is exclusive, and the division drops a partial last sector. For 1 MiB, 1048576 / 512
  // = 2048 sectors, which gives 2015 for a GPT target and 2048 for blkdevparts.
  if (device_size) usable_end = *device_size / SECTOR_SIZE - (IsGpt(target) ? GPT_BACKUP_SECTORS : 0);
  std::vector<Placed> placed;
  for (const auto& partition : partitions) {
    const std::string who = NamedPartition(partition);
    QV_TRY(CheckName(target, partition));
    if (partition.out_of_reach) return qv::fail(who + " starts past the end of the device");
    // Checked before the divisions below, which would otherwise round down without notice.
    if (partition.offset % SECTOR_SIZE != 0 || (partition.size && *partition.size % SECTOR_SIZE != 0))
      return qv::fail(who + " does not start and end on a 512-byte sector");
    const std::int64_t start = partition.offset / SECTOR_SIZE;
    std::optional<std::int64_t> size;
    if (partition.size) size = *partition.size / SECTOR_SIZE;
    const bool grows = !partition.size;
    // On a 1 MiB device, a growing GPT partition that starts at sector 1024 gets 2015 - 1024 = 991
    // sectors. Without a device size it stays nullopt.
    if (grows && usable_end) size = *usable_end - start;
    // Also catches a growing partition that starts at or past the usable end, where the
    // subtraction gives zero or less.
    if (size && *size <= 0) return qv::fail(who + " has no sectors left for " + std::string(TargetName(target)));
    if (IsGpt(target) && start < GPT_FIRST_USABLE_SECTOR)
      return qv::fail(who + " starts at sector " + std::to_string(start) + ", below the first usable sector " +
                      std::to_string(GPT_FIRST_USABLE_SECTOR) + " of a GUID partition table");
    if (usable_end && size && start + *size > *usable_end)
      return qv::fail(who + " ends at sector " + std::to_string(start + *size) + ", past the last usable sector " +
                      std::to_string(*usable_end - 1) + (IsGpt(target) ? " before the backup table" : ""));
    placed.push_back(Placed{&partition, start, size, grows});
  }
  if (IsGpt(target)) {
    // Sorts pointers, so `placed` keeps the caller's order for the writers. Comparing neighbours
    // is enough: known sizes are positive, so once each partition ends by the next start, no pair
    // further apart can meet. After 50 sectors from sector 100, a start at 150 passes and 149 does
    // not. An unknown size runs to the device's end, so it must come last.
    std::vector<const Placed*> by_start;
    for (const auto& p : placed) by_start.push_back(&p);
    std::stable_sort(by_start.begin(), by_start.end(), [](const Placed* a, const Placed* b) { return a->start < b->start; });
    for (std::size_t i = 1; i < by_start.size(); ++i) {
      const Placed& before = *by_start[i - 1];
      if (!before.size || before.start + *before.size > by_start[i]->start)
        return qv::fail(NamedPartition(*before.partition) + " and " + NamedPartition(*by_start[i]->partition) +
                        " overlap, which a GUID partition table cannot hold");
    }
  }
  return placed;
}

void WarnDroppedFlags(EmmcTarget target, const KernelPartition& partition, std::vector<std::string>& warnings) {
  for (const auto& word : FlagWords(partition.flags)) {
    // Has to match the flags BlkdevpartsText writes: a word kept here but not written there would
    // vanish without a warning.
    const bool kept = target == EmmcTarget::Blkdevparts && (word == "ro" || word == "lk");
    if (!kept)
      warnings.push_back(NamedPartition(partition) + ": " + TargetName(target) + " has no equivalent of the flag " +
                         word + ", which is dropped");
  }
}

// Needs a size in every row, growing ones included; ExportForEmmc refuses a row without one before
// calling this.
std::string SfdiskText(const std::vector<Placed>& placed, std::optional<std::int64_t> device_size) {
  std::string text = "label: gpt\nunit: sectors\nsector-size: 512\nfirst-lba: " +
                     std::to_string(GPT_FIRST_USABLE_SECTOR) + "\n";
  // The last sector is inclusive here: 2048 - 33 - 1 = 2014 for 1 MiB.
  if (device_size)
    text += "last-lba: " + std::to_string(*device_size / SECTOR_SIZE - GPT_BACKUP_SECTORS - 1) + "\n";
  text += "\n";
  for (const auto& p : placed) {
    text += "start=" + std::to_string(p.start) + ", size=" + std::to_string(*p.size) + ", name=\"" +
            p.partition->name + "\"\n";
  }
  return text;
}

std::string UbootText(const std::vector<Placed>& placed) {
  std::string text;
  for (const auto& p : placed) {
    // Rows are in sectors, this format in bytes: start 2048 becomes 1048576. A growing partition
    // is written "-" even when its size is known, so `size` is read only where it was fixed.
    text += "name=" + p.partition->name + ",start=" + HexText(p.start * SECTOR_SIZE) +
            ",size=" + (p.rest ? std::string("-") : HexText(*p.size * SECTOR_SIZE)) + ";";
  }
  return text + "\n";
}

std::string BlkdevpartsText(const std::vector<Placed>& placed, std::string_view blkdev) {
  std::string text = "blkdevparts=" + std::string(blkdev) + ":";
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Each entry carries its own offset, so gaps and overlaps in the list come through unchanged.
    const Placed& p = placed[i];
    // The rest of the device stays "-": the kernel gives it the rest itself.
    text += (i == 0 ? "" : ",") + (p.rest ? std::string("-") : HexText(*p.size * SECTOR_SIZE)) + "@" +
            HexText(p.start * SECTOR_SIZE) + "(" + p.partition->name + ")";
    if (p.partition->flags.read_only) text += "ro";
    if (p.partition->flags.locked) text += "lk";
  }
  return text + "\n";
}

}  // namespace

std::optional<EmmcTarget> EmmcTargetNamed(std::string_view name) {
  // Compares exactly, letter case included. A target added to the enum is found only once it is in
  // this list too.
  for (const auto target : {EmmcTarget::Sfdisk, EmmcTarget::UbootGpt, EmmcTarget::Blkdevparts}) {
    if (name == TargetName(target)) return target;
  }
  return std::nullopt;
}

qv::result<EmmcExport> ExportForEmmc(EmmcTarget target, const std::vector<KernelPartition>& partitions,
                                     std::optional<std::int64_t> device_size, std::string_view blkdev) {
  const auto placed = QV_TRY(Place(target, partitions, device_size));
  EmmcExport exported;
  for (const auto& p : placed) {
    if (target == EmmcTarget::Sfdisk && !p.size)
      return qv::fail(NamedPartition(*p.partition) +
                      " takes the rest of the device, which the sfdisk script can give it only with the device's "
                      "size (--device-size)");
    WarnDroppedFlags(target, *p.partition, exported.warnings);
  }
  switch (target) {
    case EmmcTarget::Sfdisk: exported.text = SfdiskText(placed, device_size); break;
    case EmmcTarget::UbootGpt: exported.text = UbootText(placed); break;
    case EmmcTarget::Blkdevparts: exported.text = BlkdevpartsText(placed, blkdev); break;
  }
  return exported;
}

}  // namespace zonewright
